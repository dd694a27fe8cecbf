/*
 * Plans habit notifications for a week and brings the notification centre's pending requests in
 * line with that plan. Once started, a store observation delivers snapshots to reconcile(), which
 * builds the wanted list and compares it with what is pending by identifier. An observation is
 * tied to one day, so a repeating timer opens a new one when the date has changed. The planning
 * functions hold no state; the current day, the observation and the timer live in the class.
 */
#include "habits/habit_reminders.h"

#include "app/time_texts.h"
#include "habits/habit_day.h"
#include "habits/habit_text.h"
#include "scheduling/habit_plan.h"

#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace tavlin {

namespace HabitReminderPlan {

QString identifier(const EntityID& habitId, const LocalDate& day, ClockTime time) {
    // Hour and minute are padded to two digits, so 7:05 gives "0705". Equal inputs must give equal
    // strings, since reconcile() recognises a pending request by this text.
    return prefix + habitId.string() + u'.' + day.description() + u'.' +
           QStringLiteral("%1%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

NotificationContent content(const Habit& habit) {
    NotificationContent c;
    c.title = habit.title;
    c.body = HabitText::kindName(habit.kind);
    if (habit.minutes) c.body += QString::fromUtf16(HabitText::separator) + durationText(*habit.minutes);
    c.sound = true;
    c.threadIdentifier = QStringLiteral("habits");
    c.userInfo.insert(QStringLiteral("habit_id"), habit.id.string());
    return c;
}

std::vector<NotificationRequest> requests(const HabitData& data, const LocalDate& today, Instant now,
                                          const Calendar& calendar) {
    struct Candidate {
        Instant fire;
        NotificationRequest request;
    };
    std::vector<Candidate> candidates;
    for (const Habit& habit : data.habits) {
        // A habit to quit gets no reminders, even if it has times set.
        if (habit.archived || habit.kind == HabitKind::quit) continue;
        const auto times = HabitPlan::reminderTimes(habit);
        if (times.empty()) continue;
        // Built at the first reminder that is still ahead, then copied into the habit's other
        // requests; a habit with nothing to announce never builds it.
        std::optional<NotificationContent> content;
        for (int offset = 0; offset < days; ++offset) {
            const LocalDate date = today.adding(offset, calendar);
            if (!HabitPlan::isDue(habit, date)) continue;
            // Being done can silence today's reminders alone; later days are planned from the
            // schedule without looking at logs.
            if (offset == 0) {
                std::optional<HabitLog> log;
                if (const auto h = data.logs.find(habit.id); h != data.logs.end())
                    if (const auto l = h->second.find(date); l != h->second.end()) log = l->second;
                const auto tasks = HabitPlan::tasks(date, habit, data.stagesOf(habit.id), data.tasksOf(habit.id));
                if (HabitPlan::isDone(habit, log, tasks)) continue;
            }
            for (const ClockTime time : times) {
                // A time the clocks skip that day fires when they jump forward; a repeated one the first time.
                const Instant fire = time.on(date, calendar);
                // The comparison is strict, so a reminder due exactly now is left out.
                if (!(now < fire)) continue;
                if (!content) content = HabitReminderPlan::content(habit);
                const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(fire.unixSeconds() * 1000.0), Qt::UTC);
                candidates.push_back({fire,
                                      {identifier(habit.id, date, time), *content,
                                       NotificationTrigger::once(at, calendar.timeZoneIdentifier())}});
            }
        }
    }
    // Candidates arrive grouped by habit, so they must be sorted before the cut, or the last
    // habits would lose even their nearest reminders. Three daily habits with two times each give
    // up to 42, and the two latest are dropped. Equal instants keep the order of the habits.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.fire < b.fire; });
    if (candidates.size() > size_t(cap)) candidates.resize(cap);
    std::vector<NotificationRequest> out;
    for (auto& c : candidates) out.push_back(std::move(c.request));
    return out;
}

}  // namespace HabitReminderPlan

HabitReminders::HabitReminders(NotificationCentre& centre, Clock& clock, QObject* parent)
    : QObject(parent), centre_(centre), clock_(clock), day_(HabitDay::today(clock)) {}

void HabitReminders::start(const TavlinStore& store) {
    if (store_) return;
    // The pointer is kept and used again at each change of day, so the store has to outlive its
    // use here.
    store_ = &store;
    observe();
    ticker_ = clock_.repeating(dayCheck);
    connect(ticker_.get(), &ClockTimer::fired, this, &HabitReminders::checkDay);
}

void HabitReminders::checkDay() {
    // Tests for a different day, not a later one, so a clock set back across midnight also starts
    // a new observation.
    if (HabitDay::today(clock_) != day_) observe();
}

void HabitReminders::observe() {
    if (!store_) return;
    observation_ = Observation();
    day_ = HabitDay::today(clock_);
    // The callback captures this copy, so a snapshot is planned for the day it was requested for,
    // whatever day_ holds by then.
    const LocalDate day = day_;
    // A stream that fails ends quietly; the next day starts a new one.
    observation_ = store_->observeHabitData(
        day, day, qtExecutor(this), [this, day](const HabitData& data) { reconcile(data, day, HabitDay::now(clock_)); },
        [](std::exception_ptr) {});
}

void HabitReminders::reconcile(const HabitData& data, const LocalDate& today, Instant now) {
    // Returning here leaves pending requests untouched as well; the plan is tried again with the
    // next snapshot.
    if (centre_.authorizationStatus() != NotificationCentre::Authorization::authorized) return;
    const auto wanted = HabitReminderPlan::requests(data, today, now, HabitDay::calendar(clock_));
    QSet<QString> wantedIds;
    for (const auto& r : wanted) wantedIds.insert(r.identifier);
    QSet<QString> ours;
    QStringList stale;
    for (const auto& pending : centre_.pendingRequests()) {
        const QString& id = pending.request.identifier;
        if (!id.startsWith(HabitReminderPlan::prefix)) continue;
        ours.insert(id);
        if (!wantedIds.contains(id)) stale << id;
    }
    // Removing before adding keeps the habit requests within the cap during the pass. A changed
    // reminder time yields a new identifier, so the old request ends up here and the new one is
    // added below.
    if (!stale.isEmpty()) centre_.removePending(stale);
    for (const auto& request : wanted) {
        if (ours.contains(request.identifier)) continue;
        try {
            centre_.add(request);
        } catch (const NotificationError&) {
            // Not pending: the next pass adds it again.
        }
    }
}

}  // namespace tavlin
