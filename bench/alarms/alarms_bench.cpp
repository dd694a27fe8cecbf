// Figures of the alarms folder:
//  - the status chosen per reminder: 50 reminders of one repeating item with 500 status rows between them;
//  - the delivery monitor's minute: a recompute of a week with 200 important reminders and a phone's
//    acknowledgements, when nothing changed (nothing is published) — the plan runs on the calling thread here;
//  - the map: one frame of panning (the pan, the centre's pixel and the visible corners' coordinates).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <vector>

#include "alarms/alarm_delivery_monitor.h"
#include "alarms/map_view_model.h"
#include "alarms/reminders_section_model.h"
#include "records/calendar.h"

using namespace tavlin;

namespace {

// Each benchmark builds its input before its timed loop, from this one fixed instant, so that loop
// measures only the call under test. Statuses and alarms are placed relative to it, and the
// monitor receives it both as its clock and as the argument of each recompute. The map benchmark
// uses no time at all and keeps its state in the view it pans. The program's own main creates the
// Qt application object before the benchmarks run.
const Instant kNow = Instant::fromUnixSeconds(1773050400);  // 2026-03-09 10:00 UTC

void ShownStatuses(benchmark::State& state) {
    std::vector<ReminderAlertStatus> rows;
    std::vector<EntityID> reminders;
    for (int r = 0; r < 50; ++r) reminders.push_back(EntityID::generate(kNow));
    // Row i belongs to reminder i % 50 and occurrence i / 50, so each reminder gets ten rows on
    // ten consecutive dates. Row 97, for example, is reminder 47 on its second date, 2 March, four
    // days before kNow.
    for (int i = 0; i < 500; ++i) {
        ReminderAlertStatus status;
        status.reminderId = reminders[size_t(i % 50)];
        status.occurrence = OccurrenceStart::date(LocalDate{2026, 3, 1}.plus(i / 50));
        // Multiples of 97 fail, which gives six failed rows (0, 97, 194, 291, 388, 485) on both
        // sides of kNow. Of the others, occurrences 0 to 4 lie in the past and have fired;
        // occurrence 5 falls exactly on kNow and is still armed.
        status.state = i % 97 == 0 ? AlertState::failed : (i / 50 < 5 ? AlertState::fired : AlertState::armed);
        status.fireAt = kNow + double(i / 50 - 5) * 86400;
        status.channel = QStringLiteral("notification");
        rows.push_back(status);
    }
    for (auto _ : state) benchmark::DoNotOptimize(RemindersSectionModel::shownStatuses(rows, std::nullopt, kNow));
}
BENCHMARK(ShownStatuses)->Unit(benchmark::kMicrosecond);

AlarmDeliveryInputs weekOfAlarms(int count) {
    AlarmDeliveryInputs inputs;
    for (int i = 0; i < count; ++i) {
        Item item;
        item.id = EntityID::generate(kNow);
        item.title = QStringLiteral("Дело %1").arg(i);
        // Alarms start an hour after kNow and stand 40 minutes apart: with 200 of them the last
        // comes 481,200 s ahead, about five and a half days.
        item.timing = ItemTiming::at(kNow + 3600 + i * 2400, QStringLiteral("Europe/Berlin"));
        item.createdAt = kNow - 86400;
        Reminder reminder;
        reminder.id = EntityID::generate(kNow);
        reminder.itemId = item.id;
        reminder.level = ReminderLevel::alarm;
        inputs.alerts.items.push_back(item);
        inputs.alerts.reminders.push_back(reminder);
        // Only even alarms are acknowledged, 100 of 200, each for the same instant as its item's
        // start. That expression is repeated from the timing above, so change both together.
        if (i % 2 == 0) {
            inputs.acks.emplace_back(QStringLiteral("phone"), item.id, reminder.id, std::nullopt,
                                     kNow + 3600 + i * 2400, AlertAckStatus::armed, QString(), kNow, kNow, false);
        }
    }
    const QString seen = AlarmDelivery::iso(kNow);
    inputs.alerts.settings.emplace(
        QStringLiteral("alarm_device.phone"),
        JSONValue::Object{{"platform", "ios"}, {"name", "Phone"}, {"created", seen}, {"last_seen", seen}});
    return inputs;
}

void MonitorMinuteWithoutChange(benchmark::State& state) {
    AlarmDeliveryMonitor monitor([] { return kNow; },
                                 [] { return *Calendar::named(QStringLiteral("Europe/Berlin"), 2); });
    monitor.setPlanner([](std::function<SignalPlan()> plan) { return QtFuture::makeReadyFuture(plan()); });
    monitor.receive(weekOfAlarms(int(state.range(0))), kNow);
    int published = 0;
    // Connected only after receive(), so signals emitted during that call are not counted. Both
    // signals feed one counter, which is reported as a plain total.
    QObject::connect(&monitor, &AlarmDeliveryMonitor::problemsChanged, [&] { ++published; });
    QObject::connect(&monitor, &AlarmDeliveryMonitor::armedChanged, [&] { ++published; });
    for (auto _ : state) monitor.recompute(kNow);
    state.counters["published"] = published;
    state.counters["problems"] = double(monitor.problems().size());
}
BENCHMARK(MonitorMinuteWithoutChange)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);

void MapPanFrame(benchmark::State& state) {
    MapViewModel view({55.7558, 37.6173}, 15);
    const QSizeF size(480, 280);
    double step = 1;
    for (auto _ : state) {
        view.pan({step, -step});
        // The direction flips every frame, so the view swings around its starting centre and does
        // not drift away however many iterations run.
        step = -step;
        benchmark::DoNotOptimize(view.pixelOf(view.centre(), size));
        benchmark::DoNotOptimize(view.coordinateAt({0, 0}, size));
        // This corner repeats the width and height of size and has to change with it.
        benchmark::DoNotOptimize(view.coordinateAt({480, 280}, size));
        benchmark::DoNotOptimize(view.metresPerPixel());
    }
}
BENCHMARK(MapPanFrame)->Unit(benchmark::kNanosecond);

}  // namespace

// Written out because BENCHMARK_MAIN would not create a QCoreApplication.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
