#pragma once

#include "app/app_model.h"
#include "app/busy_observation.h"
#include "app/time_texts.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "schedule_editors/schedule_draft.h"
#include "scheduling/free_time.h"
#include "scheduling/occurrence.h"
#include "scheduling/rescheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The sheet that moves one occurrence to another time: a non-repeating item as a whole, or one occurrence of a
// repeating item. It proposes up to three suggestions from the busy picture (computed once both of its streams
// have delivered), offers a form to choose a day and time by hand (opened by itself once when nothing is
// found), writes the chosen move through the application model and, for a non-repeating item, offers an undo.
// GUI thread; the clock and the calendar are the device's in the app and fixed ones in tests.
class RescheduleSheetModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;
    static constexpr int64_t suggestionCount = 3;

    // `beforeApply` (may be empty) runs in the move's operation just before it (the item editor's unsaved edits);
    // `onApplied` is called after a successful move, after `dismissed`.
    RescheduleSheetModel(AppModel* model, Occurrence occurrence, StoreOperation beforeApply,
                         std::function<void()> onApplied, Clock clock, Calendar calendar, QObject* parent = nullptr);

    const Occurrence& occurrence() const { return occurrence_; }
    Instant now() const { return now_; }

    // The days whose busy time the suggestions need: from today through the last day any suggestion may look at
    // (whole-day suggestions scan count + 21 days from tomorrow), so no unobserved day off is ever proposed.
    DayOffRange observedRange() const;
    // Observes `observedRange` on the model's store (the sheet is shown); stops when the model goes away.
    void observeBusy();
    // The busy picture as the observation delivers it (also what tests feed).
    void setBusy(const BusyData& busy);
    void setOccurrences(std::vector<Occurrence> occurrences);
    void setDaysOff(std::set<LocalDate> daysOff);

    // Absent until both streams have delivered; then recomputed whenever either delivers.
    const std::optional<std::vector<RescheduleSuggestion>>& suggestions() const { return suggestions_; }
    // Takes a fresh instant and recomputes the suggestions (the window became active again).
    void refresh();

    // The hand-made form: shown while `choosing`; opened by itself once when the suggestions come back empty.
    bool choosing() const { return choosing_; }
    void setChoosing(bool choosing);
    const ScheduleDraft& custom() const { return custom_; }
    void setCustom(const ScheduleDraft& draft);
    bool canApplyCustom() const { return custom_.hasDate && !saving_; }

    bool saving() const { return saving_; }

    // Applies a pressed suggestion. The suggestions are recomputed with a fresh instant first: a suggestion still
    // offered is applied; a relative one ("in an hour", "tonight", "tomorrow morning") is applied in its fresh
    // form; a free window or a day that is no longer offered is not applied (the fresh list is shown instead).
    // True when a move was written.
    QCoro::Task<bool> apply(RescheduleSuggestion pressed);
    // Applies the hand-made form: its timing, and its duration for a task with a time.
    QCoro::Task<bool> applyCustom();

    // Texts.
    QString title() const { return occurrence_.stored().title; }
    static QString emptyText();
    QStringList footerTexts() const;
    QString suggestionTitle(const RescheduleSuggestion& suggestion) const;
    std::optional<QString> suggestionSubtitle(const RescheduleSuggestion& suggestion) const;

Q_SIGNALS:
    void changed();
    void dismissed();

private:
    QCoro::Task<bool> write(Reschedule reschedule);
    void recompute();
    TextContext context() const;

    QPointer<AppModel> model_;
    Occurrence occurrence_;
    StoreOperation beforeApply_;
    std::function<void()> onApplied_;
    Clock clock_;
    Calendar calendar_;

    Instant now_;
    BusyData busy_;
    std::unique_ptr<BusyObservation> observation_;
    std::optional<std::vector<RescheduleSuggestion>> suggestions_;
    bool choosing_ = false;
    bool autoOpened_ = false;
    ScheduleDraft custom_;
    bool saving_ = false;
};

}  // namespace tavlin
