#pragma once

#include "records/item.h"
#include "store/attachment_records.h"

#include <QObject>
#include <QString>

#include <list>
#include <optional>
#include <utility>
#include <vector>

namespace tavlin {

class WindowContext;

// The items the last few sections of a window showed, kept when a section is left: a section built again
// shows them at once (the layout it was left with) while its store stream reads afresh, and the fresh value
// then updates the rows in place. Keyed by the section's stream ("notes", "inbox", a list's id); the least
// recently kept goes first. GUI thread only.
class RecentItems : public QObject {
    Q_OBJECT
public:
    static constexpr int capacity = 3;

    // The memory of `window`, made with it on first use.
    static RecentItems& of(WindowContext& window);

    explicit RecentItems(QObject* parent = nullptr) : QObject(parent) {}

    // What a section showed: its items and, for the inbox, their attachments.
    struct Kept {
        std::vector<Item> items;
        InboxAttachments attachments;
    };

    // What was last kept for `key`, if anything.
    const Kept* recall(const QString& key) const;
    void keep(const QString& key, Kept kept);

private:
    std::list<std::pair<QString, Kept>> kept_;  // most recent first
};

}  // namespace tavlin
