// The habit screens at scale: 50 habits with 401 days of logs each. Prints, in milliseconds (medians of several
// rounds): the snapshot read from the store, applying it on the GUI thread (sections and every row worked out,
// then the list's widgets built and painted), a tick until the list has drawn its result, and the streak of one
// row for a habit six years old whose rule is due once a year.
#include "habits/habit_row_state.h"
#include "habits/habit_widgets.h"
#include "habits/habits_page_model.h"
#include "habits/habits_view.h"
#include "platform/manual_clock.h"
#include "scheduling/habit_plan.h"
#include "store/store_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavlin;
using tavlin::bench::idNumber;
using tavlin::bench::median;
using tavlin::bench::timed;

namespace {

// Fills a temporary on-disk store with generated habits, then times the path from that store to
// painted widgets. One snapshot is read from the store and applied by hand to pages and views that
// have no model, so reading and drawing are timed apart; a last view is connected to the model, so
// a tick goes through the store and comes back as a data change. The store's clock and the
// screens' clock both stand at noon of the same fixed day, so both sides agree on what today is.
// The streak is measured on a habit held only in memory.
const LocalDate today{2026, 3, 6};

QDateTime noon() {
    return QDateTime(QDate(2026, 3, 6), QTime(12, 0), QTimeZone("Europe/Berlin"));
}

// Kind, times per day and rule follow from the index with periods 4, 3 and 5, so the combinations
// vary and repeat exactly from run to run. Habit 6, for example, has kind 2, three times a day and
// the weekly rule.
Habit habitNumber(int i) {
    Habit habit;
    habit.id = idNumber(i + 1);
    habit.title = QStringLiteral("Привычка номер %1").arg(i);
    habit.kind = static_cast<HabitKind>(i % 4);
    habit.startDate = today.plus(-800);
    habit.timesPerDay = i % 3 == 0 ? 3 : 1;
    if (i % 5 == 1) habit.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR");
    // The habit began 800 days before today, so a length of 1000 days keeps a challenge running
    // through the whole logged range.
    if (habit.kind == HabitKind::challenge) habit.lengthDays = 1000;
    habit.sort = i;
    return habit;
}

void fill(const TavlinStore& store) {
    for (int i = 0; i < 50; ++i) {
        const Habit habit = habitNumber(i);
        store.saveHabit(habit);
        // Skipping shifts by one day with each habit: habit 0 misses 5, 16 and 27 days back, habit
        // 5 misses today itself. Over the 50 habits 1,825 of 20,050 days are skipped, which leaves
        // 18,225 logs.
        for (int back = 0; back <= 400; ++back) {
            if ((back + i) % 11 == 5) continue;  // a missed day now and then
            store.updateHabitLog(habit.id, today.plus(-back), [&](HabitLog& log) {
                log.count = habit.timesPerDay;
                log.relapse = habit.kind == HabitKind::quit && back % 97 == 3;
            });
        }
    }
}

void render(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
}

void screens() {
    QTemporaryDir folder;
    const Instant base = Instant::fromUnixSeconds(noon().toSecsSinceEpoch());
    // The folder is declared before the model and so is removed after it, once the database file
    // is no longer in use.
    AppModel model(
        AppModel::Opened{TavlinStore(folder.filePath(QStringLiteral("tavlin.sqlite")), [base] { return base; }),
                         AttachmentFiles(folder.filePath(QStringLiteral("attachments"))), std::nullopt});
    fill(*model.store());
    ManualClock clock(noon(), QTimeZone("Europe/Berlin"));

    std::vector<double> reads;
    HabitData data;
    for (int round = 0; round < 9; ++round)
        reads.push_back(timed(1, [&] { data = model.store()->habitData(today.plus(-400), today); }));
    size_t logs = 0;
    for (const auto& [id, days] : data.logs) logs += days.size();

    // A later snapshot: one habit's log of today changed, the sections as they were.
    HabitData later = data;
    {
        // A reference into the copy, so the first snapshot stays as it was. The index operator
        // adds an empty log if the habit has none for today, and the count then turns from zero to
        // one.
        auto& log = later.logs[later.habits.front().id][today];
        log.count = log.count > 0 ? 0 : 1;
    }
    std::vector<double> applies, views, updates;
    for (int round = 0; round < 7; ++round) {
        HabitsPageModel page(nullptr, clock);
        applies.push_back(timed(1, [&] {
            page.apply(data);
            for (const auto& habit : page.due()) (void)HabitRowState::of(habit, page.data(), page.today());
            for (const auto& habit : page.other()) (void)HabitRowState::of(habit, page.data(), page.today());
            for (const auto& habit : page.archived()) (void)HabitRowState::of(habit, page.data(), page.today());
        }));
        // Without a model nothing reaches the view except the two snapshots applied below. The
        // second goes to the same view, so it measures an update of existing rows.
        HabitsView view(nullptr, clock);
        view.resize(700, 900);
        view.show();
        QCoreApplication::processEvents();
        views.push_back(timed(1, [&] {
            view.page()->apply(data);
            render(&view);
        }));
        updates.push_back(timed(1, [&] {
            view.page()->apply(later);
            render(&view);
        }));
    }

    std::vector<double> ticks;
    {
        HabitsView view(&model, clock);
        view.resize(700, 900);
        view.show();
        QElapsedTimer wait;
        wait.start();
        while (view.page()->data().habits.size() < 50 && wait.elapsed() < 10000) QCoreApplication::processEvents();
        for (int round = 0; round < 9; ++round) {
            // A copy, because the list it comes from may be replaced when the tick's result
            // arrives while the habit is still needed.
            const Habit habit = view.page()->due().front();
            const int64_t before = view.page()->row(habit).tick->count;
            bool drawn = false;
            // Connected before the tick, so that a change signalled at once is not missed. Only a
            // changed count ends the wait; other data changes are ignored.
            auto connection = QObject::connect(view.page(), &HabitsPageModel::dataChanged,
                                               [&] { drawn = view.page()->row(habit).tick->count != before; });
            QElapsedTimer timer;
            timer.start();
            view.page()->tick(habit.id);
            while (!drawn && timer.elapsed() < 5000) QCoreApplication::processEvents();
            QCoreApplication::processEvents();  // the rebuilt rows are laid out
            render(&view);
            ticks.push_back(double(timer.nsecsElapsed()) / 1e9);
            // The slot refers to locals of this round and must not outlive them.
            QObject::disconnect(connection);
        }
    }
    std::printf("habit data read (50 habits, %zu logs):   %.2f ms\n", logs, median(reads) * 1000);
    std::printf("apply on the GUI thread (rows worked out): %.2f ms\n", median(applies) * 1000);
    std::printf("apply and draw the list (widgets built):   %.2f ms\n", median(views) * 1000);
    std::printf("a later snapshot applied and drawn:        %.2f ms\n", median(updates) * 1000);
    std::printf("tick until the list has drawn it:          %.2f ms\n", median(ticks) * 1000);
}

void streak() {
    Habit habit;
    habit.id = idNumber(1);
    habit.title = QStringLiteral("Раз в год");
    habit.startDate = today.plus(-6 * 365);
    habit.rrule = QStringLiteral("FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=15");
    HabitPlan::Logs logs;
    const LocalDate due{2026, 1, 15};
    logs[due] = HabitLog(habit.id, due, 1, false, {}, {}, Instant{}, false);
    // The walk as it was: every day asks isDue, which reads the rule and looks for that one day again.
    auto dayByDay = [&] {
        // Starts yesterday, so today never counts. The walk passes the logged 15 January 2026,
        // counts 1, and stops at 15 January 2025, which is due but has no log: 415 days asked for
        // a streak of 1.
        LocalDate day = today.plus(-1);
        int64_t count = 0;
        for (; !(day < habit.startDate); day = day.plus(-1)) {
            if (!HabitPlan::isDue(habit, day)) continue;
            if (!logs.count(day)) return count;
            ++count;
        }
        return count;
    };
    int64_t result = 0, before = 0;
    std::vector<double> rows, old;
    for (int round = 0; round < 9; ++round) {
        old.push_back(timed(5, [&] { before = dayByDay(); }));
        rows.push_back(timed(20, [&] { result = HabitPlan::streak(habit, logs, today); }));
    }
    std::printf(
        "streak of a six-year-old yearly habit:     %.3f ms per row day by day (streak %lld), %.3f ms per row "
        "with the rule read once (streak %lld)\n",
        median(old) * 1000, static_cast<long long>(before), median(rows) * 1000, static_cast<long long>(result));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    streak();
    screens();
    return 0;
}
