#pragma once

#include "app/app_model.h"
#include "app/busy_observation.h"
#include "app/time_texts.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "records/item.h"
#include "records/local_date.h"
#include "schedule_editors/schedule_draft.h"
#include "scheduling/occurrence.h"
#include "scheduling/rescheduler.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The choice of one day-off move made by hand: the entry (absent when its row is gone) and the draft being
// edited. Confirming needs a date; the result is the draft's timing and, for a task with a time, its duration.
struct MoveEdit {
    std::optional<Item> item;
    ScheduleDraft draft;

    bool canConfirm() const { return draft.hasDate; }
    ItemKind kind() const { return item ? item->kind : ItemKind::reminder; }
    ItemTiming timing(const Calendar& calendar) const { return draft.timing(calendar); }
    std::optional<int64_t> durationMin() const {
        if (item && item->kind == ItemKind::task && draft.hasTime) return draft.durationMin;
        return std::nullopt;
    }
};

// The sheet that makes a day a day off and moves its open entries elsewhere: the plan is made once, from the
// first complete busy picture of `range()`, and never recomputed; each row can be kept or dropped and given
// another target; applying stores every kept move and the day off in one write (nothing at all when it fails).
// No undo is offered. GUI thread.
class DayOffSheetModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;

    struct Row {
        Item item;  // for an occurrence of a series, the occurrence's copy
        std::optional<OccurrenceStart> original;
        std::optional<ItemTiming> timing;  // absent: no place found, the entry stays
        std::optional<int64_t> durationMin;
        bool keep = false;

        QString id() const { return Occurrence(item, original).id(); }
        bool operator==(const Row&) const = default;
    };

    DayOffSheetModel(AppModel* model, LocalDate day, Clock clock, Calendar calendar, QObject* parent = nullptr);

    const LocalDate& day() const { return day_; }
    // The observed days, fixed when the sheet is made: the day itself through 21 days after the later of the next
    // day and today.
    const DayOffRange& range() const { return range_; }
    // Observes `range` on the model's store (the sheet is shown); stops when the model goes away.
    void observeBusy();
    // The busy picture as the observation delivers it (also what tests feed).
    void setBusy(const BusyData& busy);
    void setOccurrences(std::vector<Occurrence> occurrences);
    void setDaysOff(std::set<LocalDate> daysOff);

    // Absent until the plan is made (on a worker, once both streams delivered; `changed` tells when); then only
    // changed by the user.
    const std::optional<std::vector<Row>>& rows() const { return rows_; }
    // Inverts the keep flag of the first row with this identifier; anything else changes nothing.
    void toggle(const QString& id);
    // The move editor for a row: its target (or the entry's own timing) and its duration (or the entry's own).
    MoveEdit editFor(const QString& id) const;
    // The editor's result: the row takes the timing and duration and is kept; an unknown identifier is ignored.
    void finishEdit(const QString& id, const ItemTiming& timing, std::optional<int64_t> durationMin);

    bool saving() const { return saving_; }
    // The kept moves with a target, in row order.
    std::vector<Reschedule> keptMoves() const;
    // Stores the kept moves and the day off in one write; dismisses on success. True when stored.
    QCoro::Task<bool> apply();

    // Texts.
    QString title() const;
    QString targetText(const Row& row) const;
    static QString emptyText();
    static QString footerText();
    QString applyTitle() const;

Q_SIGNALS:
    void changed();
    void dismissed();

private:
    void planOnce();
    TextContext context() const;

    QPointer<AppModel> model_;
    LocalDate day_;
    Clock clock_;
    Calendar calendar_;
    DayOffRange range_;
    BusyData busy_;
    std::unique_ptr<BusyObservation> observation_;
    std::optional<std::vector<Row>> rows_;
    bool planning_ = false;
    bool saving_ = false;
};

}  // namespace tavlin
