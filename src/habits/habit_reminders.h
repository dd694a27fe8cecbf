#pragma once

#include "platform/clock.h"
#include "platform/notification_centre.h"
#include "records/calendar.h"
#include "records/clock_time.h"
#include "store/habit_data.h"
#include "store/tavlin_store.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace tavlin {

// The habit notifications of today and the next six days, as requests for the notification centre: one for
// each reminder time of each habit due that day (today only while not done), not yet past, the 40 earliest.
// Identifier "tavlin.habit.<habit id>.<yyyy-MM-dd>.<HHmm>" (the reminder time as set, also on a day when the
// clock skips it), thread "habits", user info "habit_id". Pure: texts in the chosen language.
namespace HabitReminderPlan {

inline constexpr int cap = 40;
inline constexpr int days = 7;
inline const QString prefix = QStringLiteral("tavlin.habit.");

QString identifier(const EntityID& habitId, const LocalDate& day, ClockTime time);
// Title as stored; body the kind's name, then " · " and the duration when the habit has one.
NotificationContent content(const Habit& habit);
std::vector<NotificationRequest> requests(const HabitData& data, const LocalDate& today, Instant now,
                                          const Calendar& calendar);

}  // namespace HabitReminderPlan

// Keeps the pending habit notifications in line with the stored habits: it follows the habits with today's
// logs through a store observation, plans again on every snapshot and when the day changes (checked every
// 300 s), and touches only requests under its own prefix. It schedules only while notifications are allowed
// and never asks. One per run, started once with the opened store. GUI thread.
class HabitReminders : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds dayCheck{300};

    HabitReminders(NotificationCentre& centre, Clock& clock, QObject* parent = nullptr);

    // Starts following the store; a second call, even with another store, is ignored.
    void start(const TavlinStore& store);
    bool isStarted() const { return store_ != nullptr; }
    const LocalDate& day() const { return day_; }

    // Brings the centre's habit requests in line with the plan for the snapshot (one pass, synchronous).
    void reconcile(const HabitData& data, const LocalDate& today, Instant now);

private:
    void observe();
    void checkDay();

    NotificationCentre& centre_;
    Clock& clock_;
    const TavlinStore* store_ = nullptr;
    LocalDate day_;
    Observation observation_;
    std::unique_ptr<ClockTimer> ticker_;
};

}  // namespace tavlin
