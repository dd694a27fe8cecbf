// `velmora add` and `velmora --version` as a script or a desktop action runs them: each a fresh process, the
// add answered by a running instance (offscreen, on a private session bus and temporary XDG folders; nothing of
// the machine's own session is used). Measured with an empty store and with 10,000 entries:
//   add        the whole `velmora add PHRASE` process, from its start to its end
//   answer     the same message sent from this program over the instance's socket: the instance's own work
//   version    the whole `velmora --version` process
//   libraries  the shared libraries `velmora` loads
//   processor  the instance's processor time per plain `velmora add` (no time in the phrase), with its window
//              offscreen or, given --display, shown: all its threads, and its GUI thread alone; taken over batches
//              of adds, each until the instance is quiet again, so that what an add sets off after its answer counts
//              too
// Both stores' instances run at once, and every figure is taken alternately on the one and on the other (and on
// each build), so that their ratio holds on a loaded computer.
// The command's own cost is `add` less `answer`.
//
//   bench_shell_add_round_trip [--velmora PATH] [--before PATH] [--runs N] [--display :N]
//
// --display shows the instances' windows on that X display (Xvfb) rather than offscreen, as a person's desktop does.
//
// --before runs a second build's `velmora` (its own instance, its own folders) alternately with the first, so
// the two are compared on the same machine at the same moment; its figures are printed beside, not as rows.
// Needs dbus-daemon (scripts/install-deps).
#include "app/app_command.h"
#include "platform/instance_client.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/tavlin_list.h"
#include "store/item_writes.h"
#include "store/store_bench_support.h"
#include "store/tavlin_store.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavlin;
using tavlin::bench::createNumberedLists;
using tavlin::bench::idNumber;
using tavlin::bench::median;
using tavlin::bench::writePersonEntries;

namespace {

constexpr int entryCount = 10000;
const QString zone = QStringLiteral("Europe/Moscow");

void fail(const QString& why) {
    std::fprintf(stderr, "bench_shell_add_round_trip: %s\n", qPrintable(why));
    std::fflush(stderr);
}

double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool waitFor(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs) return false;
        QThread::msleep(10);
    }
    return true;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// 20 lists and 10,000 entries as a person has them: 200 timed today with a reminder, then 40 % notes in the inbox,
// 45 % on a later day with a reminder (some weekly), 13 % overdue, the rest done.
void fill(const QString& database) {
    const TavlinStore store(database);
    const Calendar calendar{QTimeZone(zone.toUtf8())};
    constexpr int listCount = 20;
    createNumberedLists(store, listCount);
    writePersonEntries(store, calendar, entryCount, listCount, [&](Item& item, int i, const LocalDate& today) {
        if (i >= 200) return false;
        item.kind = ItemKind::reminder;
        item.timing = ItemTiming::at(today.startOfDay(calendar) + 400.0 * i, zone);
        return true;
    });
}

// One build's `velmora` with a running instance of its own, on private folders and a private bus.
class Side {
public:
    explicit Side(QString velmora, const QString& display = {}) : velmora_(std::move(velmora)) {
        for (const char* folder : {"home", "config/velmora", "data/velmora", "runtime", "cache"})
            QDir(root_.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(root_.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings defaults(root_.path() + QStringLiteral("/config/velmora/defaults.conf"), QSettings::IniFormat);
        defaults.setValue(QStringLiteral("tavlin.notifications.decision"), QStringLiteral("allowed"));
        defaults.sync();
        QSettings configuration(root_.path() + QStringLiteral("/data/velmora/velmora.conf"), QSettings::IniFormat);
        configuration.setValue(QStringLiteral("TavlinServerURL"), QStringLiteral("http://127.0.0.1:9/"));
        configuration.sync();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_ID",
                                 "SESSION_MANAGER", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "LD_PRELOAD"})
            environment.remove(QLatin1String(name));
        const QString root = root_.path();
        environment.insert("HOME", root + "/home");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_DATA_HOME", root + "/data");
        environment.insert("XDG_CACHE_HOME", root + "/cache");
        environment.insert("XDG_STATE_HOME", root + "/state");
        environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
        environment.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
        if (!display.isEmpty()) environment.insert("DISPLAY", display);
        environment.insert("TZ", zone);
        environment.insert("LANGUAGE", "en");
        environment.insert("LANG", "en_US.UTF-8");
        environment_ = environment;
        for (const QString& entry : environment.toStringList()) native_.push_back(entry.toLocal8Bit());
        for (QByteArray& entry : native_) envp_.push_back(entry.data());
        envp_.push_back(nullptr);
    }
    ~Side() { stop(); }

    QString velmora() const { return velmora_; }
    QString socket() const { return root_.path() + QStringLiteral("/runtime/velmora/instance.sock"); }
    QString database() const {
        QDirIterator found(root_.path() + QStringLiteral("/data"), {QStringLiteral("tavlin.sqlite")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }

    bool start() {
        stop();
        instance_ = std::make_unique<QProcess>();
        instance_->setProcessEnvironment(environment_);
        instance_->setStandardOutputFile(root_.path() + QStringLiteral("/velmora.log"), QIODevice::Append);
        instance_->setStandardErrorFile(root_.path() + QStringLiteral("/velmora.log"), QIODevice::Append);
        instance_->start(velmora_, {});
        if (!instance_->waitForStarted(10000)) return false;
        return waitFor([&] { return InstanceClient::isListening(socket()); }, 60000);
    }
    void stop() {
        if (!instance_) return;
        if (instance_->state() != QProcess::NotRunning) {
            instance_->terminate();
            if (!instance_->waitForFinished(10000)) {
                instance_->kill();
                instance_->waitForFinished(5000);
            }
        }
        instance_.reset();
    }
    bool running() const { return instance_ && instance_->state() == QProcess::Running; }
    QString log() const { return root_.path() + QStringLiteral("/velmora.log"); }

    // The instance's processor time so far in milliseconds: all its threads (the kernel's ticks) and its GUI
    // thread (the scheduler's nanoseconds); none when it cannot be read.
    struct Processor {
        double all = 0;
        double gui = 0;
    };
    std::optional<Processor> processor() const {
        if (!running()) return std::nullopt;
        const qint64 pid = instance_->processId();
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) return std::nullopt;
        // After the command's name in parentheses: state is field 3, utime 14 and stime 15.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return std::nullopt;
        const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
        Processor used;
        used.all = (fields[11].toDouble() + fields[12].toDouble()) * tick;
        used.gui = schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
        return used;
    }
    // Waits until the instance used no processor time for `quietMs` (its work after the answers is done); its
    // time then.
    std::optional<Processor> quiet(int quietMs = 600) {
        std::optional<Processor> last = processor();
        double since = now();
        waitFor(
            [&] {
                const std::optional<Processor> current = processor();
                if (!current || !last) return true;
                if (current->gui - last->gui > 0.2 || current->all > last->all) {
                    last = current;
                    since = now();
                }
                return now() - since >= quietMs;
            },
            20000);
        return processor();
    }

    // The wall time of `velmora ARGUMENTS…` in milliseconds, its output thrown away; none when it failed.
    std::optional<double> run(const QStringList& arguments) {
        const QByteArray program = QFile::encodeName(velmora_);
        std::vector<QByteArray> texts{program};
        for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const double started = now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp_.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return std::nullopt;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
        const double took = now() - started;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return took;
    }

    // The same add sent from here over the socket: the instance's share of the round trip.
    std::optional<double> answer(const QString& phrase) {
        AppCommand command;
        command.kind = AppCommand::Kind::add;
        command.phrase = phrase;
        const double started = now();
        const InstanceClient::Result result = InstanceClient::send(socket(), command.toMessage(), 30000);
        const double took = now() - started;
        if (result.status != InstanceClient::Result::Status::answered ||
            result.answer.value(QStringLiteral("exit")).toInt() != 0)
            return std::nullopt;
        return took;
    }

    // The shared libraries `velmora` loads as the dynamic loader lists them (the loader itself and the
    // kernel's vDSO left out).
    int libraries() {
        QProcess listing;
        QProcessEnvironment environment = environment_;
        environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        listing.setProcessEnvironment(environment);
        listing.start(velmora_, {QStringLiteral("--version")});
        if (!listing.waitForFinished(10000)) return -1;
        int count = 0;
        for (const QByteArray& line : listing.readAllStandardOutput().split('\n'))
            if (line.contains("=>")) ++count;
        return count;
    }

private:
    QString velmora_;
    QTemporaryDir root_;
    testsupport::PrivateBus bus_;
    QProcessEnvironment environment_;
    std::vector<QByteArray> native_;
    std::vector<char*> envp_;
    std::unique_ptr<QProcess> instance_;
};

struct Figures {
    std::vector<double> add, answer, version;
    std::vector<double> processorAll, processorGui;  // per plain add, each the mean of one batch
    int failed = 0;
    void take(std::optional<double> value, std::vector<double>& into) {
        if (value)
            into.push_back(*value);
        else
            ++failed;
    }
};

// Makes the store (one start), fills it when asked and starts the instance; false (said why) when it fails.
bool prepare(Side& side, bool filled) {
    if (filled) {
        // An add answered: the store is made, open and migrated before it is filled from here.
        if (!side.start() || !side.answer(QStringLiteral("first")) || side.database().isEmpty()) {
            fail(QStringLiteral("%1 made no store (log in %2)").arg(side.velmora(), side.log()));
            return false;
        }
        side.stop();
        fill(side.database());
    }
    if (!side.start()) {
        fail(QStringLiteral("%1 never listened (log in %2)").arg(side.velmora(), side.log()));
        return false;
    }
    // The first answers wait for the store to open; then the start's own reads settle.
    for (int i = 0; i < 3; ++i)
        if (!side.answer(QStringLiteral("warm %1").arg(i))) {
            fail(QStringLiteral("%1 did not answer an add (log in %2)").arg(side.velmora(), side.log()));
            return false;
        }
    QThread::msleep(1500);
    for (int i = 0; i < 3; ++i) side.run({QStringLiteral("add"), QStringLiteral("warm command %1").arg(i)});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString velmora = qEnvironmentVariable("VELMORA_BUILD_DIR");
    velmora = velmora.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/shell/velmora")
                                : velmora + QStringLiteral("/src/shell/velmora");
    QString before;
    QString display;
    int runs = 30;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--velmora") && i + 1 < arguments.size())
            velmora = arguments[++i];
        else if (arguments[i] == QLatin1String("--before") && i + 1 < arguments.size())
            before = arguments[++i];
        else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--display") && i + 1 < arguments.size())
            display = arguments[++i];
    }
    velmora = QFileInfo(velmora).canonicalFilePath();
    if (velmora.isEmpty()) {
        fail(QStringLiteral("no velmora binary (give --velmora PATH)"));
        return 1;
    }
    if (!before.isEmpty() && (before = QFileInfo(before).canonicalFilePath()).isEmpty()) {
        fail(QStringLiteral("no binary at --before"));
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        fail(QStringLiteral("dbus-daemon missing (scripts/install-deps)"));
        return 1;
    }

    std::printf("velmora %s%s%s, windows %s, load average %.2f\n", qPrintable(velmora),
                before.isEmpty() ? "" : ", before ", qPrintable(before),
                display.isEmpty() ? "offscreen" : qPrintable(QStringLiteral("on X display ") + display), loadAverage());
    std::vector<QString> programs{velmora};
    if (!before.isEmpty()) programs.push_back(before);
    std::vector<int> libraries;
    for (const QString& program : programs) libraries.push_back(Side(program).libraries());

    // [store size][side]. Both stores' instances run at once and every figure is taken alternately on the empty
    // store and on the full one (and on each build), so that a loaded computer weighs on both sides of the
    // ratio alike.
    std::vector<std::vector<Figures>> figures(2, std::vector<Figures>(programs.size()));
    const char* sizes[] = {"empty store", "10,000 entries"};
    std::vector<std::unique_ptr<Side>> sides;  // [size * programs + program]
    std::vector<std::pair<int, size_t>> slots;
    for (int size = 0; size < 2; ++size)
        for (size_t s = 0; s < programs.size(); ++s) {
            sides.push_back(std::make_unique<Side>(programs[s], display));
            slots.emplace_back(size, s);
            if (!prepare(*sides.back(), size == 1)) return 1;
        }
    // Each round visits every instance once, the one that goes first taking turns.
    const auto alternated = [&](int round, const std::function<void(Side&, Figures&, int size)>& body) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (k + size_t(round)) % sides.size();
            body(*sides[i], figures[slots[i].first][slots[i].second], slots[i].first);
        }
    };
    // The processor per plain add, in batches.
    constexpr int batches = 5;
    constexpr int batch = 10;
    for (int round = 0; round < batches; ++round)
        alternated(round, [&](Side& side, Figures& into, int) {
            const std::optional<Side::Processor> before = side.quiet();
            int added = 0;
            for (int i = 0; i < batch; ++i)
                if (side.run({QStringLiteral("add"), QStringLiteral("Позвонить маме %1-%2").arg(round).arg(i)}))
                    ++added;
            const std::optional<Side::Processor> after = side.quiet();
            if (!before || !after || added != batch) {
                ++into.failed;
                return;
            }
            into.processorAll.push_back((after->all - before->all) / batch);
            into.processorGui.push_back((after->gui - before->gui) / batch);
        });
    for (int round = 0; round < runs; ++round)
        alternated(round, [&](Side& side, Figures& into, int) {
            // In five minutes: one of the coming signals in either store at any hour (the full store's
            // 200 reminders of the day would leave a later one out for most of the day), so the instance
            // arms it and records it as handed over.
            const QString phrase = QStringLiteral("Купить молоко %1 через 5 минут").arg(round);
            into.take(side.run({QStringLiteral("add"), phrase}), into.add);
            into.take(side.answer(phrase + QStringLiteral(" снова")), into.answer);
            into.take(side.run({QStringLiteral("--version")}), into.version);
        });
    for (auto& side : sides)
        if (!side->running()) {
            fail(QStringLiteral("%1's instance ended during the runs (log in %2)").arg(side->velmora(), side->log()));
            return 1;
        }
    std::printf("load average after the runs %.2f\n", loadAverage());

    std::printf("\n%-16s %-7s %10s %10s %12s %10s %10s %7s\n", "store", "side", "add ms", "answer ms", "command ms",
                "version ms", "libraries", "failed");
    for (int size = 0; size < 2; ++size)
        for (size_t s = 0; s < programs.size(); ++s) {
            const Figures& f = figures[size][s];
            std::printf("%-16s %-7s %10.1f %10.1f %12.1f %10.1f %10d %7d\n", sizes[size], s == 0 ? "this" : "before",
                        median(f.add), median(f.answer), median(f.add) - median(f.answer), median(f.version),
                        libraries[s], f.failed);
        }
    std::printf("(medians of %d runs each; command = add less answer: the command's own cost)\n", runs);
    for (int size = 0; size < 2; ++size)
        for (size_t s = 0; s < programs.size(); ++s) {
            const Figures& f = figures[size][s];
            std::printf("%-7s instance processor per plain add, %s: %.1f ms (GUI thread %.1f ms); batches:",
                        s == 0 ? "this" : "before", sizes[size], median(f.processorAll), median(f.processorGui));
            for (size_t b = 0; b < f.processorAll.size(); ++b)
                std::printf(" %.1f/%.1f", f.processorAll[b], f.processorGui[b]);
            std::printf("\n");
        }
    std::printf("\n");

    const Figures& empty = figures[0][0];
    const Figures& full = figures[1][0];
    std::printf("row: velmora add round trip, empty store (median of %d) | %.1f | %.1f | ms | -\n", runs,
                median(empty.add), median(empty.answer));
    std::printf("row: velmora add round trip, 10,000 entries (median of %d) | %.1f | %.1f | ms | -\n", runs,
                median(full.add), median(full.answer));
    std::printf(
        "row: velmora add, the command's own time beyond the instance's answer, empty store | %.1f | - | ms | "
        "< 30\n",
        median(empty.add) - median(empty.answer));
    std::printf(
        "row: velmora add, the command's own time beyond the instance's answer, 10,000 entries | %.1f | - | "
        "ms | < 30\n",
        median(full.add) - median(full.answer));
    std::printf("row: velmora add round trip, 10,000 entries vs empty store | %.1f | %.1f | ms | <= 1.5x anchor\n",
                median(full.add), median(empty.add));
    // Where the instances' windows were: a row says so, for only a window on a display is painted.
    const QString where =
        display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("window shown on X display ") + display;
    std::printf(
        "row: velmora add, the instance's processor time per plain add, empty store, %s (median of %d "
        "batches of %d) | %.1f | - | ms | < 5\n",
        qPrintable(where), batches, batch, median(empty.processorAll));
    std::printf(
        "row: velmora add, the instance's GUI thread time per plain add, empty store, %s (median of %d "
        "batches of %d) | %.1f | - | ms | -\n",
        qPrintable(where), batches, batch, median(empty.processorGui));
    std::printf(
        "row: velmora add, the instance's processor time per plain add, 10,000 entries vs empty store, %s (median "
        "of %d batches of %d each) | %.1f | %.1f | ms | <= 1.5x anchor\n",
        qPrintable(where), batches, batch, median(full.processorAll), median(empty.processorAll));
    std::printf("row: velmora --version (median of %d) | %.1f | - | ms | < 30\n", runs, median(empty.version));
    std::printf("row: shared libraries velmora loads | %d | - | libraries | -\n", libraries[0]);
    int failed = 0;
    for (const auto& size : figures)
        for (const Figures& f : size) failed += f.failed;
    if (failed > 0) {
        fail(QStringLiteral("%1 runs failed").arg(failed));
        return 1;
    }
    return 0;
}
