// The reminder engine of the running application after one change, with 10,000 entries as a person has them
// (40 % inbox notes, 45 % on a later day with a reminder, some weekly, 13 % overdue: about 4,500 reminders) in a
// store on disk. Each round makes one change a person makes (a new entry with a reminder, an entry ticked done, a
// weekly series renamed, a reminder moved) and reports the processor time of every thread from the change until
// the engine's run has finished, the change's own write included. The anchor is the work of a full planning run
// at the same size: the alert inputs read, every reminder planned, the statuses read and replaced. One more row
// makes a plain note that touches no reminder: its anchor is the same change on an empty store, where the engine's
// run has nothing to go over.
//
// Then, with a phone registered, the alarm-delivery monitor as the application has it, judging the engine's week:
// each round adds a new dated entry with an important reminder and reports the processor time of every thread from
// the end of its write until the monitor has published it (the engine's run that plans it included). The anchor
// is what the monitor did for every change before it kept its inputs: the whole inputs and every acknowledgement
// read, compared with the last ones (as its observation did), and the week planned whole.
//
//   bench_alerts_replanning [--rounds N]
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "alarms/alarm_delivery_monitor.h"
#include "alerts/reminder_engine.h"
#include "alerts/signal_tavlin.h"
#include "alternation.h"
#include "app/notification_scheduler.h"
#include "median.h"
#include "platform/manual_clock.h"
#include "process_usage.h"
#include "store/store_bench_support.h"
#include "support/fake_notification_centre.h"

using namespace tavlin;
using tavlin::bench::idNumber;

namespace {

constexpr int entryCount = 10000;
constexpr int listCount = 20;
const Calendar kCalendar = *Calendar::named(QStringLiteral("Europe/Berlin"));

Instant wallNow() {
    return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000);
}

double cpuMs() {
    return tavlin::bench::processUsage().cpuSeconds * 1000;
}

// Runs the event loop until the engine has finished `count` runs in all (a bound of 30 s; false when not reached).
bool waitForRuns(ReminderEngine& engine, const int& runs, int count) {
    if (runs >= count) return true;
    QEventLoop loop;
    const auto finished = QObject::connect(&engine, &ReminderEngine::runFinished, &loop, [&] {
        if (runs >= count) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(finished);
    return runs >= count;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds") rounds = QByteArray(argv[i + 1]).toInt();

    QTemporaryDir dir;
    const TavlinStore store(dir.filePath(QStringLiteral("velmora.sqlite")));
    tavlin::bench::createNumberedLists(store, listCount);
    tavlin::bench::writePersonEntries(store, kCalendar, entryCount, listCount,
                                      [](Item&, int, const LocalDate&) { return false; });

    QSettings defaults(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    defaults.setValue(ReminderEngine::signalsLanguageKey, QStringLiteral("ru"));
    testsupport::FakeNotificationCentre centre;
    NotificationScheduler scheduler(centre, defaults, [] { return kCalendar; });
    ManualClock clock(QDateTime::currentDateTimeUtc(), kCalendar.timeZone());
    ReminderEngineEnvironment env;
    env.now = wallNow;
    env.clock = &clock;
    env.calendar = [] { return kCalendar; };
    env.languageCode = [] { return QStringLiteral("ru"); };
    env.defaults = &defaults;
    auto owned = std::make_unique<ReminderEngine>(store, scheduler, env);
    ReminderEngine& engine = *owned;
    int runs = 0;
    QObject::connect(&engine, &ReminderEngine::runFinished, [&] { ++runs; });
    engine.start();
    if (!waitForRuns(engine, runs, 1)) {
        std::fprintf(stderr, "bench_alerts_replanning: the first run did not finish\n");
        return 1;
    }

    // The changes, taken in turn; entry n (1-based) of the seed is idNumber(n), its reminder idNumber(500000 + n - 1).
    const LocalDate today = LocalDate::fromInstant(wallNow(), kCalendar);
    int added = 0;
    // A new entry in three days with a reminder, as `velmora add` makes it.
    const auto addEntry = [&](int round, ReminderLevel level) {
        Item item;
        item.id = idNumber(700000 + added++);
        item.kind = ItemKind::task;
        item.title = QStringLiteral("Позвонить в банк %1").arg(round);
        item.listId = idNumber(900000);
        item.timing = ItemTiming::at(today.adding(3, kCalendar).startOfDay(kCalendar) + 3600.0 * 15,
                                     kCalendar.timeZoneIdentifier());
        Reminder reminder;
        reminder.id = idNumber(800000 + added);
        reminder.trigger = ReminderTrigger::offset(-10);
        reminder.level = level;
        store.createItem(item, {reminder}, {});
    };
    const std::vector<std::function<void(int)>> changes{
        [&](int round) { addEntry(round, ReminderLevel::notify); },
        [&](int round) { store.setDone(idNumber(42 + 100 * round), true); },  // a dated entry ticked
        [&](int round) {  // a weekly series renamed (entries 41, 61, 141, ... repeat weekly)
            Item item = *store.item(idNumber(41 + 100 * round));
            item.title += QStringLiteral(" (перенесено)");
            store.updateItem(item, {});
        },
        [&](int round) {  // a reminder moved to an hour before
            const EntityID reminderId = idNumber(500000 + 50 + 100 * round);
            store.write([&](Database& db) {
                Reminder reminder = WriteForms::live<Reminder>(db, reminderId.string());
                reminder.trigger = ReminderTrigger::offset(-60);
                WriteForms::update(db, store.clock(), reminder);
            });
        },
    };

    // The anchor: a full planning run's work at the same size, as the engine did it for every change.
    const auto fullRun = [&] {
        const Instant now = wallNow();
        const AlertInputs inputs = store.alertInputs(LocalDate::fromInstant(now, kCalendar), kCalendar);
        const SignalPlan plan = SignalTavlin::plan(inputs.items, inputs.reminders, inputs.exceptions, inputs.daysOff,
                                                   AlertSettings::fromValues(inputs.settings), now, kCalendar,
                                                   ReminderEngine::window, SignalBudget{60, 30}, false);
        const auto previous = store.alertStatuses();
        store.replaceAlertStatuses(previous);
        return plan.plannedSignals.size();
    };

    std::vector<std::vector<double>> ours(changes.size());
    std::vector<double> anchor;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        for (size_t kind = 0; kind < changes.size(); ++kind) {
            tavlin::bench::runAlternated(round, {
                                                    [&] {
                                                        const int before = runs;
                                                        const double start = cpuMs();
                                                        changes[kind](round);
                                                        if (!waitForRuns(engine, runs, before + 1)) failed = true;
                                                        ours[kind].push_back(cpuMs() - start);
                                                    },
                                                    [&] {
                                                        const double start = cpuMs();
                                                        fullRun();
                                                        anchor.push_back(cpuMs() - start);
                                                    },
                                                });
        }
    }
    if (failed || engine.lastError()) {
        std::fprintf(stderr, "bench_alerts_replanning: a run did not finish or failed: %s\n",
                     engine.lastError() ? qPrintable(*engine.lastError()) : "no run");
        return 1;
    }
    const char* names[] = {"new dated entry with a reminder", "entry ticked done", "weekly series renamed",
                           "reminder moved"};
    const double full = tavlin::bench::median(anchor);
    for (size_t kind = 0; kind < changes.size(); ++kind)
        std::printf(
            "row: reminder planning after one change: %s (10,000 entries, processor; anchor: a full run) | "
            "%.2f | %.2f | ms | < 20\n",
            names[kind], tavlin::bench::median(ours[kind]), full);

    // A plain note without a reminder, as `velmora add` makes it (the add asks the engine for a run, which the note's
    // own write does not start), here and in an empty store with an engine of its own.
    QTemporaryDir emptyDir;
    const TavlinStore emptyStore(emptyDir.filePath(QStringLiteral("velmora.sqlite")));
    QSettings emptyDefaults(emptyDir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    emptyDefaults.setValue(ReminderEngine::signalsLanguageKey, QStringLiteral("ru"));
    testsupport::FakeNotificationCentre emptyCentre;
    NotificationScheduler emptyScheduler(emptyCentre, emptyDefaults, [] { return kCalendar; });
    ReminderEngineEnvironment emptyEnv = env;
    emptyEnv.defaults = &emptyDefaults;
    ReminderEngine emptyEngine(emptyStore, emptyScheduler, emptyEnv);
    int emptyRuns = 0;
    QObject::connect(&emptyEngine, &ReminderEngine::runFinished, [&] { ++emptyRuns; });
    emptyEngine.start();
    if (!waitForRuns(emptyEngine, emptyRuns, 1)) {
        std::fprintf(stderr, "bench_alerts_replanning: the empty store's first run did not finish\n");
        return 1;
    }
    int notes = 0;
    const auto addNote = [&](const TavlinStore& target, ReminderEngine& planner) {
        Item item;
        item.id = idNumber(750000 + notes++);
        item.kind = ItemKind::note;
        item.title = QStringLiteral("Идея для подарка %1").arg(notes);
        target.createItem(item, {}, {});
        planner.reconcile();
    };
    std::vector<double> noteOurs;
    std::vector<double> noteAnchor;
    for (int round = 0; round < rounds && !failed; ++round) {
        tavlin::bench::runAlternated(round, {
                                                [&] {
                                                    const int before = runs;
                                                    const double start = cpuMs();
                                                    addNote(store, engine);
                                                    if (!waitForRuns(engine, runs, before + 1)) failed = true;
                                                    noteOurs.push_back(cpuMs() - start);
                                                },
                                                [&] {
                                                    const int before = emptyRuns;
                                                    const double start = cpuMs();
                                                    addNote(emptyStore, emptyEngine);
                                                    if (!waitForRuns(emptyEngine, emptyRuns, before + 1)) failed = true;
                                                    noteAnchor.push_back(cpuMs() - start);
                                                },
                                            });
    }
    if (failed || engine.lastError() || emptyEngine.lastError()) {
        std::fprintf(stderr, "bench_alerts_replanning: a run after a note did not finish or failed: %s\n",
                     engine.lastError()        ? qPrintable(*engine.lastError())
                     : emptyEngine.lastError() ? qPrintable(*emptyEngine.lastError())
                                               : "no run");
        return 1;
    }
    std::printf(
        "row: reminder planning after one change: a note that touches no reminder (10,000 entries, processor; "
        "anchor: the same change on an empty store) | %.2f | %.2f | ms | < 2x anchor\n",
        tavlin::bench::median(noteOurs), tavlin::bench::median(noteAnchor));

    // The alarm-delivery monitor, with this device registered as a phone so that it judges.
    store.writeAlertAcks({}, QStringLiteral("Phone"), wallNow());
    AlarmDeliveryMonitor monitor(wallNow, [] { return kCalendar; });
    // Published: the phone, once, and then the items of the important reminders after each change.
    int published = 0;
    QObject::connect(&monitor, &AlarmDeliveryMonitor::hasPhoneChanged, [&] { ++published; });
    QObject::connect(&monitor, &AlarmDeliveryMonitor::itemsChanged, [&] { ++published; });
    const auto waitForPublished = [&](int count) {
        QEventLoop loop;
        const auto quitAt = [&] {
            if (published >= count) loop.quit();
        };
        const auto phone = QObject::connect(&monitor, &AlarmDeliveryMonitor::hasPhoneChanged, &loop, quitAt);
        const auto items = QObject::connect(&monitor, &AlarmDeliveryMonitor::itemsChanged, &loop, quitAt);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (published < count) loop.exec();
        QObject::disconnect(phone);
        QObject::disconnect(items);
        return published >= count;
    };
    monitor.follow(engine, store, clock);
    // The first judgement waits for the engine's next week.
    engine.reconcile();
    if (!waitForPublished(1) || !monitor.hasPhone()) {
        std::fprintf(stderr, "bench_alerts_replanning: the delivery monitor published nothing\n");
        return 1;
    }
    AlarmDeliveryInputs last{store.alertInputs(LocalDate::fromInstant(wallNow(), kCalendar), kCalendar),
                             store.alertAcks()};
    const auto wholeRead = [&] {
        const Instant now = wallNow();
        AlarmDeliveryInputs inputs{store.alertInputs(LocalDate::fromInstant(now, kCalendar), kCalendar),
                                   store.alertAcks()};
        const bool same = inputs == last;
        last = std::move(inputs);
        const AlertInputs& alerts = last.alerts;
        const SignalPlan plan = SignalTavlin::plan(alerts.items, alerts.reminders, alerts.exceptions, alerts.daysOff,
                                                   AlertSettings::fromValues(alerts.settings), now, kCalendar,
                                                   AlarmDeliveryMonitor::plannedWindow, SignalBudget{}, false);
        return plan.plannedSignals.size() + size_t(same);
    };
    std::vector<double> monitorOurs;
    std::vector<double> monitorAnchor;
    for (int round = 0; round < rounds && !failed; ++round) {
        tavlin::bench::runAlternated(round, {
                                                [&] {
                                                    const int before = published;
                                                    // The monitor judges the important reminders only: one of them is
                                                    // what it publishes.
                                                    addEntry(round, ReminderLevel::alarm);
                                                    // From the commit on: the write is the same either way, the anchor
                                                    // has none.
                                                    const double start = cpuMs();
                                                    if (!waitForPublished(before + 1)) failed = true;
                                                    monitorOurs.push_back(cpuMs() - start);
                                                },
                                                [&] {
                                                    const double start = cpuMs();
                                                    wholeRead();
                                                    monitorAnchor.push_back(cpuMs() - start);
                                                },
                                            });
    }
    if (failed) {
        std::fprintf(stderr, "bench_alerts_replanning: the delivery monitor did not publish a change\n");
        return 1;
    }
    std::printf(
        "row: delivery monitor after one change: new dated entry with an important reminder (10,000 entries, processor; "
        "anchor: a whole read and plan) | %.2f | %.2f | ms | < 20\n",
        tavlin::bench::median(monitorOurs), tavlin::bench::median(monitorAnchor));
    return 0;
}
