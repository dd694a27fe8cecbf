#pragma once

#include "records/attachment.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace tavlin {

class AppModel;

// What the inbox review card shows of its entry's attachments when the media screens provide it: the voice
// notes as rows with playback and transcript, the photos as thumbnails (fetching those another device
// uploaded) and the files by name and size, each group in the order given. Without a provider the card shows
// the photos found on this device and the files' names itself.
class ReviewCardAttachments : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The current entry's attachments, as the attachment stream delivers them (identifier order).
    virtual void setAttachments(const std::vector<Attachment>& attachments) = 0;

    using Maker = std::function<ReviewCardAttachments*(AppModel& model, QWidget* parent)>;
    // Registered once at start-up (before a review opens); an empty maker takes the card's own again.
    static void provide(Maker maker);
    static const Maker& maker();
};

}  // namespace tavlin
