/*
 * Decides when the window takes up a waiting review or quick entry request. The constructor and
 * the setters try both after a change, the review first: one that opens sets reviewing_ and so
 * holds quick entry back.
 */
#include "shell/root_presentation.h"

namespace tavlin {

RootPresentation::RootPresentation(AppModel& model, QObject* parent)
    : QObject(parent), model_(model), presentedEmpty_(!model.presented()) {
    connect(&model, &AppModel::reviewRequestedChanged, this, &RootPresentation::showReviewIfFree);
    connect(&model, &AppModel::presentedChanged, this, [this] {
        const bool empty = !model_.presented();
        // One sheet replacing another frees nothing, so the requests are tried again just when
        // presented turns empty or stops being empty.
        if (empty == presentedEmpty_) return;
        presentedEmpty_ = empty;
        showReviewIfFree();
        showQuickEntryIfFree();
    });
    connect(&model, &AppModel::quickEntryRequestChanged, this, &RootPresentation::showQuickEntryIfFree);
    showReviewIfFree();
    showQuickEntryIfFree();
}

void RootPresentation::setReviewing(bool reviewing) {
    if (reviewing == reviewing_) return;
    reviewing_ = reviewing;
    Q_EMIT reviewingChanged();
    showReviewIfFree();
    showQuickEntryIfFree();
}

void RootPresentation::setWindowActive(bool active) {
    if (active == windowActive_) return;
    windowActive_ = active;
    showReviewIfFree();
    showQuickEntryIfFree();
}

void RootPresentation::showReviewIfFree() {
    if (!model_.reviewRequested()) return;
    if (reviewing_) {
        // A review is already open, so the request is dropped rather than kept to open another one
        // later.
        model_.setReviewRequested(false);
        return;
    }
    if (model_.presented() || !windowActive_) return;
    // Cleared before setReviewing, which calls this method again: the nested call finds no
    // request.
    model_.setReviewRequested(false);
    setReviewing(true);
}

void RootPresentation::showQuickEntryIfFree() {
    if (!model_.quickEntryRequest()) return;
    if (model_.presented() || reviewing_ || !windowActive_) return;
    // The sheet carries where the request came from: one asked for by a link never starts recording itself.
    model_.setPresented(model_.takeQuickEntryRequest());
}

}  // namespace tavlin
