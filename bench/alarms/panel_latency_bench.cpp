// How late the alarm panel is asked for after a ring's instant, on the machine's real clocks (the sleep-proof
// timer of Clock::system()): 20 rings each due 300 ms after it is planned; the figure is the time from the instant
// to the panel request. (The panel widget itself shows within one event-loop turn of the request.)
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "alarms/alarm_ringer.h"
#include "median.h"
#include "ringer_bench_support.h"

using namespace tavlin;

namespace {
using bench::Here;
using bench::nowInstant;
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Here here;
    DesktopAlarmRinger ringer(Clock::system(), here, nullptr, {});
    std::vector<double> lateness;
    Instant due;
    QObject::connect(&ringer, &DesktopAlarmRinger::panelRequested, [&] {
        lateness.push_back((nowInstant() - due) * 1000);
        ringer.stop();
    });
    for (int i = 0; i < 20; ++i) {
        Item item;
        item.id = EntityID::generate(nowInstant());
        item.title = QStringLiteral("Созвон");
        due = nowInstant() + 0.3;
        PlannedSignal signal;
        signal.id = EntityID::generate(due);
        signal.level = ReminderLevel::alarm;
        signal.schedule = SignalSchedule::once(due);
        signal.source = SignalSource::reminder({EntityID::generate(due), item.id, item.title, ItemTiming::none(), {}});
        const size_t before = lateness.size();
        ringer.update({signal}, {item}, nowInstant());
        QElapsedTimer waited;
        waited.start();
        while (lateness.size() == before && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::sort(lateness.begin(), lateness.end());
    if (lateness.empty()) {
        std::printf("no ring came\n");
        return 1;
    }
    std::printf("panel request after the instant (ms), %zu rings: min %.1f  median %.1f  max %.1f\n", lateness.size(),
                lateness.front(), tavlin::bench::median(lateness), lateness.back());
    return 0;
}
