// How late the alarm panel shows (its first paint) after the ring's instant: the first alarm of a run and the later
// ones, on a quiet computer and beside one busy loop (`yes > /dev/null`) per core. The panel, the ringer and the
// theme's sound are the program's own, with the media module beside this program; the machine's real clocks.
//
//   bench_alarms_first_ring [--before PATH] [--runs N] [--far-runs N]
//
// Every run is a program of its own (this one, or the one at --before, with --child), so that its first alarm is
// the first of a process: planned 8 s after the start (closer than the ringer's lead of 120 s, so it is made ready
// at once), then five more, each 1.5 s after the one before was stopped. Then, on a quiet computer, --far-runs runs
// (default: --runs) plan their first alarm 125 s after the start: the ringer makes it ready by its own timer 120 s
// before the ring, the path of an alarm planned well ahead. --before runs another build of this program
// alternately with this one, and both sides are printed side by side.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include "median.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "alarms/alarm_panel.h"
#include "alarms/alarm_ringer.h"
#include "alarms/theme_ringer_sound.h"
#include "alternation.h"
#include "platform/media_module.h"
#include "ringer_bench_support.h"

using namespace tavlin;

namespace {

using bench::Here;
using bench::nowInstant;
constexpr int laterAlarms = 5;

// One run: prints "first <ms>" and "later <ms>" lines, the time from each ring's instant to the panel's first paint.
int child(int argc, char** argv, double firstLead) {
    selectAudioBackend();
    QApplication app(argc, argv);
    Here here;
    auto* sound = new ThemeRingerSound;
    DesktopAlarmRinger ringer(Clock::system(), here, sound, {});
    sound->setParent(&ringer);
    AlarmPanel panel(ringer);

    Instant due;
    std::vector<double> lateness;
    bool waiting = false;
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && painted) painted();
            return QObject::eventFilter(watched, event);
        }
    } watch;
    watch.painted = [&] {
        // Only a paint of the panel on the screen counts (a hidden one may be drawn off screen beforehand).
        if (!waiting || !panel.isVisible()) return;
        waiting = false;
        lateness.push_back((nowInstant() - due) * 1000);
        // Stopped on the next turn, after the paint.
        QTimer::singleShot(0, &ringer, [&] { ringer.stop(); });
    };
    panel.installEventFilter(&watch);

    for (int i = 0; i <= laterAlarms; ++i) {
        Item item;
        item.id = EntityID::generate(nowInstant());
        item.title = QStringLiteral("Созвон");
        due = nowInstant() + (i == 0 ? firstLead : 1.5);
        PlannedSignal signal;
        signal.id = EntityID::generate(due);
        signal.level = ReminderLevel::alarm;
        signal.schedule = SignalSchedule::once(due);
        signal.source = SignalSource::reminder({EntityID::generate(due), item.id, item.title, ItemTiming::none(), {}});
        const size_t before = lateness.size();
        waiting = true;
        ringer.update({signal}, {item}, nowInstant());
        QElapsedTimer waited;
        waited.start();
        while ((lateness.size() == before || panel.isVisible()) && waited.elapsed() < (firstLead + 30) * 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (lateness.size() == before) {
            std::printf("none\n");
            return 1;
        }
        std::printf("%s %.1f\n", i == 0 ? "first" : "later", lateness.back());
    }
    return 0;
}

struct Figures {
    std::vector<double> first;
    std::vector<double> later;
};

bool runOnce(const QString& program, Figures& into, double firstLead = 8) {
    QProcess run;
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.start(program, {QStringLiteral("--child"), QString::number(firstLead)});
    if (!run.waitForFinished(int(firstLead * 1000) + 120000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0) {
        run.kill();
        run.waitForFinished();
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), run.readAllStandardError().constData());
        return false;
    }
    for (const QByteArray& line : run.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 2) continue;
        (words[0] == "first" ? into.first : into.later).push_back(words[1].toDouble());
    }
    return true;
}

using tavlin::bench::median;
double loadAverage() {
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}
double least(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}
double maximum(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// One busy loop per core, for as long as it lives.
class BusyLoops {
public:
    BusyLoops() {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->setStandardOutputFile(QProcess::nullDevice());
            loop->start(QStringLiteral("yes"), {});
            loop->waitForStarted();
            loops_.push_back(std::move(loop));
        }
    }
    ~BusyLoops() {
        for (auto& loop : loops_) {
            loop->kill();
            loop->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--child") return child(argc, argv, i + 1 < argc ? std::atof(argv[i + 1]) : 8.0);

    QCoreApplication app(argc, argv);
    QString before;
    int runs = 4;
    int farRuns = -1;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--before") && i + 1 < arguments.size())
            before = arguments[++i];
        else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--far-runs") && i + 1 < arguments.size())
            farRuns = arguments[++i].toInt();
    }
    if (farRuns < 0) farRuns = runs;
    std::vector<QString> programs{QCoreApplication::applicationFilePath()};
    if (!before.isEmpty()) {
        before = QFileInfo(before).canonicalFilePath();
        if (before.isEmpty()) {
            std::fprintf(stderr, "no program at --before\n");
            return 1;
        }
        programs.push_back(before);
    }
    const char* sides[] = {"this", "before"};
    bool failed = false;
    std::map<std::pair<int, size_t>, Figures> figures;  // (quiet 0 / busy 1, side)
    std::vector<double> loads[2];                       // the load average as each round began
    for (int busy = 0; busy < 2; ++busy) {
        std::unique_ptr<BusyLoops> loops;
        if (busy) loops = std::make_unique<BusyLoops>();
        for (int round = 0; round < runs; ++round) {
            loads[busy].push_back(loadAverage());
            if (programs.size() == 1) {
                failed |= !runOnce(programs[0], figures[{busy, 0}]);
            } else {
                bench::runAlternated(round, {[&] {
                                                 failed |= !runOnce(programs[0], figures[{busy, 0}]);
                                             },
                                             [&] {
                                                 failed |= !runOnce(programs[1], figures[{busy, 1}]);
                                             }});
            }
        }
    }

    // The first alarm planned beyond the ringer's lead: made ready by the ringer's own timer, quiet.
    const double farLead = DesktopAlarmRinger::prepareLead + 5;
    std::map<size_t, Figures> far;
    std::vector<double> farLoads;
    for (int round = 0; round < farRuns; ++round) {
        farLoads.push_back(loadAverage());
        if (programs.size() == 1) {
            failed |= !runOnce(programs[0], far[0], farLead);
        } else {
            bench::runAlternated(round, {[&] { failed |= !runOnce(programs[0], far[0], farLead); },
                                         [&] { failed |= !runOnce(programs[1], far[1], farLead); }});
        }
    }

    std::printf("alarm panel's first paint after the ring's instant (ms), %d runs per side, %d later alarms each\n",
                runs, laterAlarms);
    std::printf("%-7s %-6s %14s %14s %14s %14s %14s\n", "side", "load", "first median", "first max", "later median",
                "later max", "load average");
    for (size_t side = 0; side < programs.size(); ++side)
        for (int busy = 0; busy < 2; ++busy) {
            const Figures& f = figures[{busy, side}];
            std::printf("%-7s %-6s %14.1f %14.1f %14.1f %14.1f %7.2f-%.2f\n", sides[side], busy ? "busy" : "quiet",
                        median(f.first), maximum(f.first), median(f.later), maximum(f.later), least(loads[busy]),
                        maximum(loads[busy]));
        }
    if (farRuns > 0) {
        std::printf(
            "first alarm planned %.0f s ahead (made ready %.0f s before it), %d runs per side, quiet, load "
            "average %.2f-%.2f:\n",
            farLead, DesktopAlarmRinger::prepareLead, farRuns, least(farLoads), maximum(farLoads));
        for (size_t side = 0; side < programs.size(); ++side)
            std::printf("%-7s %14.1f median %14.1f max\n", sides[side], median(far[side].first),
                        maximum(far[side].first));
        std::printf(
            "row: first alarm panel after its instant, planned %.0f s ahead, quiet (median of %d) | %.1f | - "
            "| ms | < 100\n",
            farLead, farRuns, median(far[0].first));
    }
    for (int busy = 0; busy < 2; ++busy) {
        const Figures& f = figures[{busy, 0}];
        const char* load = busy ? "beside busy loops" : "quiet";
        std::printf("row: first alarm panel after its instant, planned 8 s ahead, %s | %.1f | - | ms | %s\n", load,
                    median(f.first), busy ? "-" : "< 100");
        std::printf("row: later alarm panel after its instant, %s | %.1f | - | ms | %s\n", load, median(f.later),
                    busy ? "-" : "< 100");
    }
    return failed ? 1 : 0;
}
