/*
 * Works out from a habit and its logs, stages and tasks which days are due and done, how long a
 * streak runs, and where a challenge or programme stands. A day passes first through the habit's
 * own limits and then through its recurrence rule, asked singly by `isDue` and in cached stretches
 * by the streak's walk. Counters rest on day numbers, with far-off years rejected and synced
 * lengths clamped first. Reminder text is read piece by piece, dropping what does not parse, and
 * written back sorted.
 */
#include "scheduling/habit_plan.h"

#include <QSet>

#include <algorithm>
#include <limits>

#include "records/item.h"
#include "records/occurrence_start.h"
#include "scheduling/recurrence.h"

namespace tavlin {
namespace {

// Lengths and day counts are synced integers; day arithmetic holds them within this many days
// (some 270000 years), so that no sum leaves 64 bits.
constexpr int64_t kMaxDays = 100'000'000;

bool inDomain(const LocalDate& d) {
    return d.year > -1'000'000 && d.year < 1'000'000;
}

int64_t heldDays(int64_t days) {
    return std::clamp<int64_t>(days, -kMaxDays, kMaxDays);
}

// A count below 1 is read as 1; otherwise a log with a count of 0 would already be done.
int64_t target(const Habit& habit) {
    return habit.timesPerDay >= 1 ? habit.timesPerDay : 1;
}

bool countDone(const Habit& habit, const std::optional<HabitLog>& log) {
    return log && log->count >= target(habit);
}

std::optional<HabitLog> logOn(const HabitPlan::Logs& logs, const LocalDate& day) {
    const auto it = logs.find(day);
    if (it == logs.end()) return std::nullopt;
    return it->second;
}

// Breaks that `trimBlanks` leaves in place: a piece such as "8:00" followed by a newline keeps it,
// fails in `readInteger` and is skipped.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].isSpace() && !isLineBreak(text[begin])) ++begin;
    while (end > begin && text[end - 1].isSpace() && !isLineBreak(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Takes an optional sign and ASCII digits only, so an inner blank, as in "8 : 00", makes the
// number unreadable. A lone sign or empty text gives no value.
std::optional<int64_t> readInteger(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        // Tested before the multiplication, so the value stays at or below 10000009 however many
        // digits follow; leading zeros are harmless.
        if (value > 1'000'000) return std::nullopt;  // far beyond any hour or minute
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

void sortTimes(std::vector<ClockTime>& times) {
    std::stable_sort(times.begin(), times.end());
}

template <class T>
void sortBySortThenId(std::vector<T>& list) {
    // The identifier's text breaks ties, so records sharing a sort value come out in the same
    // order whatever order they arrived in.
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
        if (a.sort != b.sort) return a.sort < b.sort;
        return a.id.string() < b.id.string();
    });
}

// The habit's own limits on due days: not deleted or archived, not before the start, not after a
// challenge's last day.
bool withinHabit(const Habit& habit, const LocalDate& day) {
    if (habit.deleted || habit.archived) return false;
    if (day < habit.startDate) return false;
    if (habit.kind == HabitKind::challenge) {
        // A challenge without a usable length has no last day and stays open-ended.
        if (const auto last = HabitPlan::lastDay(habit); last && *last < day) return false;
    }
    return true;
}

// A transient all-day series from the start date; its identifier and stamps take no part.
Item seriesOf(const Habit& habit) {
    Item series;
    series.kind = ItemKind::note;
    series.timing = ItemTiming::allDay(habit.startDate);
    series.rrule = habit.rrule;
    return series;
}

// Whether a habit is due, asked day after day going back in time (a streak's walk): the rule is read once,
// and its occurrences are listed a stretch of days at a time instead of day by day.
class DueDays {
public:
    // An unreadable rule leaves `rule_` empty, which makes each day within the habit's limits due,
    // as in `isDue`.
    explicit DueDays(const Habit& habit) : habit_(habit), series_(seriesOf(habit)) {
        if (habit.rrule) rule_ = RRule::fromString(*habit.rrule);
    }

    bool operator()(const LocalDate& day) {
        if (!withinHabit(habit_, day)) return false;
        if (!rule_) return true;
        // Walking back from day 1000 lists 601 to 1000 once, answers those 400 days from the set,
        // and lists again at day 600.
        if (!listed_ || day < from_ || to_ < day) list(day);
        return dates_.contains(day);
    }

private:
    static constexpr int64_t kStretch = 400;

    void list(const LocalDate& day) {
        to_ = day;
        // `day` is not before the start date here, since `withinHabit` ran first, so the clipped
        // range is never reversed.
        from_ = std::max(habit_.startDate, day.plus(-(kStretch - 1)));
        dates_.clear();
        const Calendar calendar = Recurrence::seriesCalendar(series_, Calendar::system());
        for (const auto& original :
             Recurrence::originals(series_, *rule_, from_, to_, calendar, std::numeric_limits<int64_t>::max())) {
            if (const LocalDate* date = original.start.asDate()) dates_.insert(*date);
        }
        listed_ = true;
    }

    // Held by reference: the habit must outlive this object.
    const Habit& habit_;
    Item series_;
    std::optional<RRule> rule_;
    bool listed_ = false;
    LocalDate from_, to_;
    QSet<LocalDate> dates_;
};

}  // namespace

// Signed: negative when `to` comes before `from`. A date outside the domain gives 0, which callers
// cannot tell from the same day.
int64_t HabitPlan::days(const LocalDate& from, const LocalDate& to) {
    if (!inDomain(from) || !inDomain(to)) return 0;
    return to.dayNumber() - from.dayNumber();
}

std::optional<LocalDate> HabitPlan::lastDay(const Habit& habit) {
    if (!habit.lengthDays || *habit.lengthDays < 1 || habit.kind != HabitKind::challenge) return std::nullopt;
    if (!inDomain(habit.startDate)) return std::nullopt;
    // The start date is day 1, hence the minus one: 7 days from 1 March end on 7 March.
    return habit.startDate.plus(heldDays(*habit.lengthDays) - 1);
}

bool HabitPlan::isDue(const Habit& habit, const LocalDate& day) {
    if (!withinHabit(habit, day)) return false;
    if (!habit.rrule) return true;
    const auto rule = RRule::fromString(*habit.rrule);
    if (!rule) return true;
    return Recurrence::isOccurrence(OccurrenceStart::date(day), seriesOf(habit), *rule);
}

// A habit to quit is done unless its log records a relapse, so a day without a log counts as done.
// A programme is done when all the given tasks are ticked or, failing that, when its count reaches
// the target.
bool HabitPlan::isDone(const Habit& habit, const std::optional<HabitLog>& log, const std::vector<HabitTask>& tasks) {
    switch (habit.kind) {
        case HabitKind::quit:
            return !log || !log->relapse;
        case HabitKind::program: {
            // `all_of` is true for an empty list, so without this test a programme without tasks
            // would be done each day.
            if (!tasks.empty()) {
                const QSet<EntityID> ticked = log ? log->doneTaskIds() : QSet<EntityID>();
                if (std::all_of(tasks.begin(), tasks.end(), [&](const HabitTask& t) { return ticked.contains(t.id); }))
                    return true;
            }
            return countDone(habit, log);
        }
        case HabitKind::habit:
        case HabitKind::challenge:
            return countDone(habit, log);
    }
    return false;
}

int64_t HabitPlan::streak(const Habit& habit, const Logs& logs, const LocalDate& today) {
    if (habit.kind == HabitKind::quit) return quitDays(habit, logs, today);
    if (!inDomain(today) || !inDomain(habit.startDate)) return 0;
    // Today not yet done does not break the streak: with the three days before it done, the walk
    // starts yesterday and gives 3.
    LocalDate day = isDone(habit, logOn(logs, today), {}) ? today : today.plus(-1);
    int64_t count = 0;
    DueDays due(habit);
    for (; !(day < habit.startDate); day = day.plus(-1)) {
        // Days that are not due neither add nor break. A challenge past its last day therefore
        // keeps the streak it ended with.
        if (!due(day)) continue;
        if (!isDone(habit, logOn(logs, day), {})) return count;
        ++count;
    }
    return count;
}

int64_t HabitPlan::quitDays(const Habit& habit, const Logs& logs, const LocalDate& today) {
    std::optional<LocalDate> latest;
    for (const auto& [date, log] : logs)
        if (log.relapse && !(today < log.date) && !log.deleted && (!latest || *latest < log.date)) latest = log.date;
    // Counting starts the day after the latest relapse: relapse on the 10th, today the 13th, gives
    // 3. A relapse today gives 0, and so does a start date in the future.
    const LocalDate first = latest ? latest->plus(1) : habit.startDate;
    if (!inDomain(first) || !inDomain(today)) return 0;
    return std::max<int64_t>(0, today.dayNumber() - first.dayNumber() + 1);
}

std::optional<DayCounter> HabitPlan::challengeDay(const Habit& habit, const LocalDate& today) {
    if (!habit.lengthDays || *habit.lengthDays < 1) return std::nullopt;
    if (habit.kind != HabitKind::challenge && habit.kind != HabitKind::quit) return std::nullopt;
    const int64_t length = *habit.lengthDays;
    // Before the start this shows day 1, after the end the full length. Four days after the start
    // of a 30-day challenge it shows 5 of 30. The length check above keeps the clamp's bounds in
    // order.
    const int64_t day = std::clamp<int64_t>(heldDays(days(habit.startDate, today)) + 1, 1, length);
    return DayCounter{day, length};
}

std::optional<StagePosition> HabitPlan::stage(const LocalDate& day, const Habit& habit,
                                              const std::vector<HabitStage>& stages) {
    std::vector<HabitStage> live;
    for (const auto& s : stages)
        if (!s.deleted) live.push_back(s);
    sortBySortThenId(live);
    if (live.empty()) return std::nullopt;
    // Counted from 0 on the start date. The loop takes off each finished stage's length, leaving
    // the offset within the current one.
    int64_t offset = days(habit.startDate, day);
    if (offset < 0) return std::nullopt;
    for (const auto& s : live) {
        // A stage without a positive length takes in the remaining days, so stages sorted after it
        // are never reached. With stages of 7 and 14 days, offset 9 becomes 2, day 3 of the
        // second; offset 25 runs past both and becomes day 19 of the second.
        if (!s.days || *s.days < 1 || offset < *s.days) return StagePosition{s, offset + 1};
        offset -= *s.days;
    }
    // Past the last stage it goes on: days since it began.
    return StagePosition{live.back(), offset + std::min(*live.back().days, kMaxDays) + 1};
}

std::vector<HabitTask> HabitPlan::tasks(const LocalDate& day, const Habit& habit, const std::vector<HabitStage>& stages,
                                        const std::vector<HabitTask>& tasks) {
    const auto current = stage(day, habit, stages);
    std::vector<HabitTask> undated, dated;
    for (const auto& t : tasks) {
        if (t.habitId != habit.id || t.deleted) continue;
        if (!t.date) {
            // Tasks tied to a stage show only while that stage is current; those without one show
            // on any day. Dated tasks are matched by date alone, whatever their stage.
            if (!t.stageId || (current && *t.stageId == current->stage.id)) undated.push_back(t);
        } else if (*t.date == day) {
            dated.push_back(t);
        }
    }
    undated.insert(undated.end(), dated.begin(), dated.end());
    sortBySortThenId(undated);
    return undated;
}

std::vector<ClockTime> HabitPlan::reminderTimes(const Habit& habit) {
    std::vector<ClockTime> times;
    for (const QString& piece : habit.remindAt.split(u',', Qt::SkipEmptyParts)) {
        // Empty parts are dropped, so "8::30" reads as 8:30, while "8" and "8:30:00" fail the
        // count of two. Repeated times are kept.
        const QStringList parts = trimBlanks(piece).split(u':', Qt::SkipEmptyParts);
        if (parts.size() != 2) continue;
        const auto hour = readInteger(parts[0]), minute = readInteger(parts[1]);
        if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) continue;
        times.emplace_back(*hour, *minute);
    }
    sortTimes(times);
    return times;
}

QString HabitPlan::remindAtString(const std::vector<ClockTime>& input) {
    std::vector<ClockTime> times = input;
    sortTimes(times);
    QStringList texts;
    for (const auto& t : times) texts << t.toString();
    return texts.join(u',');
}

}  // namespace tavlin
