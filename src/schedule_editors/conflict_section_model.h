#pragma once

#include "app/app_model.h"
#include "app/busy_observation.h"
#include "app/time_texts.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "schedule_editors/conflict_info.h"
#include "schedule_editors/schedule_draft.h"
#include "scheduling/occurrence.h"
#include "scheduling/rescheduler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The conflict warning of an editor that places a task in time: it keeps the busy picture the editor observes
// around the task (see `observedRange`), recomputes the conflicts whenever the task interval, the excluded
// occurrence or the picture changes, and gives the warning's texts and the move to the free slot. Each
// computation runs on a worker (over a full 23-day picture the free-slot search can take tens of milliseconds)
// and is keyed: a result arrives through `changed` only while no later change has been made, so results of
// superseded inputs are dropped. GUI thread; the clock and calendar are the device's in the app, fixed ones in
// tests.
class ConflictSectionModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;

    ConflictSectionModel(Clock clock, Calendar calendar, QObject* parent = nullptr);

    // The editor's inputs: the task interval of its draft (ScheduleDraft::taskInterval) and, when an existing
    // entry is edited, the identifier of the edited occurrence.
    void setTask(const std::optional<Interval>& interval, const std::optional<QString>& excluding);
    // Keeps the picture of `observedRange` observed on the model's store from now on, following the task; without
    // a task interval nothing is observed and the picture keeps what it had.
    void observeBusy(AppModel* model);
    // The busy picture as the observation delivers it (also what tests feed). Before the first delivery it is
    // empty: no conflict shows.
    void setBusy(const BusyData& busy);
    void setOccurrences(std::vector<Occurrence> occurrences);
    void setDaysOff(std::set<LocalDate> daysOff);

    // The days to observe: the day before through 21 days after the later of the task's start and now; none
    // without a task interval (the picture then keeps what it had).
    std::optional<DayOffRange> observedRange() const;

    const ConflictInfo& info() const { return info_; }
    // Whether a computation for the current inputs is still running.
    bool computing() const { return computing_; }
    bool isShown() const { return !info_.conflicts.empty(); }
    // "Время занято: «A» и «B»" in the chosen language; empty when nothing conflicts.
    QString warningText() const;
    // "Поставить на …" for the free slot (the time alone on the task's own day); none without a slot.
    std::optional<QString> moveText() const;
    static QString footerText();
    // Moves the draft to the free slot (date and time only); false without a slot.
    bool moveToFreeWindow(ScheduleDraft& draft) const;

Q_SIGNALS:
    void changed();

private:
    void recompute();
    TextContext context() const;

    Clock clock_;
    Calendar calendar_;
    std::optional<Interval> interval_;
    std::optional<QString> excluding_;
    void follow();

    std::shared_ptr<const BusyData> busy_ = std::make_shared<const BusyData>();
    std::unique_ptr<BusyObservation> observation_;
    ConflictInfo info_;
    uint64_t generation_ = 0;
    bool computing_ = false;
};

}  // namespace tavlin
