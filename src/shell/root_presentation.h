#pragma once

#include "app/app_model.h"

#include <QObject>

namespace tavlin {

// When one main window serves the model's requests: the inbox review (AppModel::reviewRequested) and quick
// entry (AppModel::quickEntryRequest) are served only while the window is free (no sheet presented, no
// review shown, the window active), the review first. A request that cannot be served yet stays in the
// model and is tried again on every change that could free the window. GUI thread.
class RootPresentation : public QObject {
    Q_OBJECT
public:
    explicit RootPresentation(AppModel& model, QObject* parent = nullptr);

    bool reviewing() const { return reviewing_; }
    // The review sheet opened (true) or closed (false) in this window.
    void setReviewing(bool reviewing);
    bool windowActive() const { return windowActive_; }
    void setWindowActive(bool active);

Q_SIGNALS:
    void reviewingChanged();

private:
    void showReviewIfFree();
    void showQuickEntryIfFree();

    AppModel& model_;
    bool reviewing_ = false;
    bool windowActive_ = false;
    bool presentedEmpty_ = true;
};

}  // namespace tavlin
