// The real `velmora` started as a person starts it, with 10,000 entries in its store: under Xvfb, on a private
// session bus and temporary XDG folders (nothing of the machine's own session is used). Five starts after one
// to warm the disk cache; each reports, from the launch:
//   window         the first frame of the main window
//   first content  the first frame with today's rows
//   final layout   the frame from which the main window shows what it shows once settled: the last frame whose
//                  picture differs from the one before (a list pushed down by a banner counts, though nothing in
//                  it paints again)
//   unsettled      the frames the main window showed whose picture differs from the settled one (the last): what
//                  the person saw before the window was complete, such as the page without the day's rows
//   resident       the resident memory once the start has settled (1.5 s without a paint)
//   white frames   the pictures of the main window the screen showed white: its inside before the program painted
//                  it, as the window manager (openbox) shows it in front of a white screen, taken from the display
//                  server as often as it gives them
// The store is a person's (4,000 notes in the inbox, 1,300 overdue: the day's lists reach far below the window);
// the checks that read the lists' paints (the empty day, a label over rows) and a second final layout use the
// same store with a day that fits the window (10 entries), so every list of the day paints. The first content and the
// settled memory are also taken with the day of the store this benchmark used before (200 entries of the day), so a
// program measured on that store compares with the same day.
// Then, on one more start: the resident memory after visiting every screen (sidebar rows and settings, by keys
// through xdotool) and before, 15 s and 60 s after a burst of `velmora add` calls answered by the running instance.
// The private bus has a notification server, as a person's session has: what a start owes is handed over once, not
// owed again at every start.
// The frames come from the program's test probe (VELMORA_TEST_PROBE=1), which logs every paint and every new
// picture of a window with the monotonic clock this program also reads.
//
//   bench_shell_start [--velmora PATH] [--starts N] [--adds N] [--language en|ru] [--keep]
//
// Needs Xvfb, openbox, dbus-daemon and xdotool (scripts/install-deps).
#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/tavlin_list.h"
#include "store/item_writes.h"
#include "store/store_bench_support.h"
#include "store/tavlin_store.h"
#include "support/fake_notification_server.h"
#include "support/private_bus.h"
#include "support/window_frames.h"
#include "support/window_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <signal.h>

using namespace tavlin;
using tavlin::bench::createNumberedLists;
using tavlin::bench::idNumber;
using tavlin::bench::median;
using tavlin::bench::writePersonEntries;

namespace {

constexpr int entryCount = 10000;
constexpr int listCount = 20;
const QString zone = QStringLiteral("Europe/Moscow");

// The monotonic clock the probe stamps paints with.
double now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void fail(const QString& why) {
    std::fprintf(stderr, "bench_shell_start: %s\n", qPrintable(why));
    std::fflush(stderr);
}

bool waitFor(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Today's 200, as in the store this benchmark used before a person's: 40 overdue, 120 at times of the day (each with a
// reminder here), 40 for the whole day.
bool dayOf200(Item& item, int i, const LocalDate& today, const Calendar& calendar) {
    if (i < 40) {
        item.kind = ItemKind::task;
        item.timing = ItemTiming::allDay(today.adding(-1 - i % 7, calendar));
    } else if (i < 160) {
        item.kind = ItemKind::reminder;
        item.timing = ItemTiming::at(today.startOfDay(calendar) + 600.0 * (i - 40), zone);
    } else if (i < 200) {
        item.kind = ItemKind::task;
        item.timing = ItemTiming::allDay(today);
    } else {
        return false;
    }
    return true;
}

// The entries a person's store leaves overdue (13 %), done: the same store with fewer entries on the day.
bool overdueDone(Item& item, int i, const LocalDate& today, const Calendar& calendar) {
    const int share = i % 100;
    if (share < 85 || share >= 98) return false;
    item.listId = idNumber(900000 + i % listCount);
    item.timing = ItemTiming::allDay(today.adding(-1 - i % 60, calendar));
    item.status = ItemStatus::done;
    return true;
}

// 20 lists and 10,000 entries as a person has them, the first ones (as far as `early` takes them) as it sets them.
void writeStore(const QString& database,
                const std::function<bool(Item&, int, const LocalDate&, const Calendar&)>& early) {
    const TavlinStore store(database);
    const Calendar calendar{QTimeZone(zone.toUtf8())};
    createNumberedLists(store, listCount);
    writePersonEntries(store, calendar, entryCount, listCount,
                       [&](Item& item, int i, const LocalDate& today) { return early(item, i, today, calendar); });
}

// A person's store: today's 200 (the timed ones with a reminder), then 40 % notes in the inbox, 45 % on a later day
// with a reminder (some weekly), 13 % overdue, the rest done.
void fill(const QString& database) {
    writeStore(database, dayOf200);
}

// The entries of the day that fits the window: 2 overdue, 6 at times of the day, 2 for the whole day.
constexpr int fittingDayRows = 10;

// The same 10,000 entries with a day that fits the window: the day's 10, and the entries `fill` leaves overdue done.
void fillFittingDay(const QString& database) {
    writeStore(database, [](Item& item, int i, const LocalDate& today, const Calendar& calendar) {
        if (i < 2) {
            item.timing = ItemTiming::allDay(today.adding(-1 - i, calendar));
        } else if (i < 8) {
            item.kind = ItemKind::reminder;
            item.timing = ItemTiming::at(today.startOfDay(calendar) + 3600.0 * (9 + i), zone);
        } else if (i < fittingDayRows) {
            item.timing = ItemTiming::allDay(today);
        } else {
            return overdueDone(item, i, today, calendar);
        }
        return true;
    });
}

// The same 10,000 entries and reminders with the day of the store this benchmark used before a person's (today's
// 200), the entries `fill` leaves overdue done. Compared with a program measured on that earlier store, what differs
// is the reminders, the inbox and the weekly series, not the day.
void fillEarlierDay(const QString& database) {
    writeStore(database, [](Item& item, int i, const LocalDate& today, const Calendar& calendar) {
        return dayOf200(item, i, today, calendar) || overdueDone(item, i, today, calendar);
    });
}

class Xvfb {
public:
    Xvfb() {
        for (int n = 150; n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            display_ = QStringLiteral(":%1").arg(n);
            // A person's display server stays up from one program's start to the next: without -noreset it
            // would start over whenever its last client left, and every start would wait for it to compile its
            // keyboard map again.
            // A white screen behind the windows (-wr): an inside the program has not painted shows white, as it
            // does in front of a white page.
            server_.start(QStringLiteral("Xvfb"),
                          {display_, "-screen", "0", "1400x900x24", "-nolisten", "tcp", "-noreset", "-wr"});
            if (!server_.waitForStarted(5000)) return;
            if (waitFor([&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000)) {
                if (startWindowManager()) return;
                fail(QStringLiteral("openbox did not start"));
            }
            server_.kill();
            server_.waitForFinished(5000);
        }
        display_.clear();
    }
    ~Xvfb() {
        for (QProcess* process : {&windowManager_, &server_}) {
            if (process->processId() > 0) ::kill(pid_t(process->processId()), SIGTERM);
            process->waitForFinished(5000);
        }
    }
    QString display() const { return display_; }

private:
    // A window manager as a person's desktop has one (openbox, as it comes, with a home of its own), running once it
    // announces itself on the root window.
    bool startWindowManager() {
        const QProcessEnvironment environment =
            testsupport::windowManagerEnvironment(display_, windowManagerHome_.path());
        windowManager_.setProcessEnvironment(environment);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager_.waitForStarted(10000)) return false;
        return waitFor(
            [&] {
                QProcess property;
                property.setProcessEnvironment(environment);
                property.start(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                property.waitForFinished(10000);
                return windowManager_.state() == QProcess::Running &&
                       property.readAllStandardOutput().contains("window id");
            },
            30000);
    }

    QProcess server_;
    QProcess windowManager_;
    QTemporaryDir windowManagerHome_;
    QString display_;
};

// The session's notification server, answering on a thread of its own so that it never waits for this program.
class NotificationServer : public QThread {
public:
    explicit NotificationServer(QString address) : address_(std::move(address)) {
        if (address_.isEmpty()) return;
        start();
        registered_.acquire();
    }
    ~NotificationServer() override {
        quit();
        wait();
    }
    // Notifications shown so far.
    int shown() const { return shown_.load(); }

private:
    class Counting : public testsupport::FakeNotificationServer {
    public:
        Counting(QDBusConnection bus, std::atomic<int>& count)
            : FakeNotificationServer(std::move(bus)), count_(count) {}
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            const bool handled = FakeNotificationServer::handleMessage(message, connection);
            count_.store(int(shown.size()));
            return handled;
        }

    private:
        std::atomic<int>& count_;
    };

    void run() override {
        // A name of its own: a connection's name is shared across the process, and each desktop has its bus.
        const QString name = QStringLiteral("notifications %1").arg(quintptr(this));
        {
            Counting server(QDBusConnection::connectToBus(address_, name), shown_);
            registered_.release();
            exec();
        }
        QDBusConnection::disconnectFromBus(name);
    }

    QString address_;
    QSemaphore registered_;
    std::atomic<int> shown_{0};
};

struct Start {
    int emptyDayFrames = 0;   // paints of the empty-day line
    int labelsOverRows = 0;   // paints of a label over a list's rows
    int unsettledFrames = 0;  // frames whose picture differs from the settled one
    int whiteFrames = 0;      // pictures the screen showed of the main window, white before its first paint
    double window = -1;
    double content = -1;
    double layout = -1;
    double residentMiB = -1;
};

double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

class Desktop {
public:
    Desktop(QString velmora, const QString& display, const QString& language) : velmora_(std::move(velmora)) {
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
        environment_ = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_ID", "SESSION_MANAGER",
                                 "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "LD_PRELOAD"})
            environment_.remove(QLatin1String(name));
        const QString root = root_.path();
        environment_.insert("HOME", root + "/home");
        environment_.insert("XDG_CONFIG_HOME", root + "/config");
        environment_.insert("XDG_DATA_HOME", root + "/data");
        environment_.insert("XDG_CACHE_HOME", root + "/cache");
        environment_.insert("XDG_STATE_HOME", root + "/state");
        environment_.insert("XDG_RUNTIME_DIR", root + "/runtime");
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment_.insert("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
        environment_.insert("DISPLAY", display);
        environment_.insert("QT_QPA_PLATFORM", "xcb");
        environment_.insert("TZ", zone);
        environment_.insert("LANGUAGE", language);
        environment_.insert("LANG", language == QLatin1String("ru") ? "ru_RU.UTF-8" : "en_US.UTF-8");
        environment_.insert("VELMORA_TEST_PROBE", "1");
    }
    ~Desktop() { stop(); }

    bool ready() const { return !bus_.address().isEmpty(); }
    void keep() { root_.setAutoRemove(false); }
    QString root() const { return root_.path(); }
    QString database() const {
        QDirIterator found(root_.path() + QStringLiteral("/data"), {QStringLiteral("tavlin.sqlite")}, QDir::Files,
                           QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }

    // Launches velmora; the launch instant on the monotonic clock.
    double launch() {
        stop();
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(environment_);
        process_->setStandardOutputFile(root_.path() + QStringLiteral("/velmora.log"), QIODevice::Append);
        process_->setStandardErrorFile(root_.path() + QStringLiteral("/velmora.log"), QIODevice::Append);
        const double at = now();
        process_->start(velmora_, {});
        process_->waitForStarted(10000);
        return at;
    }
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    bool running() const { return process_ && process_->state() == QProcess::Running; }
    void stop() {
        if (!process_) return;
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(10000)) {
                process_->kill();
                process_->waitForFinished(5000);
            }
        }
        process_.reset();
    }

    QJsonArray paints() {
        if (!connection_) connection_ = bus_.connect(QStringLiteral("bench"));
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.velmora.TestProbe"), QStringLiteral("/probe"),
                                           QStringLiteral("org.velmora.TestProbe"), QStringLiteral("paints"));
        const QDBusMessage reply = connection_->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8())
            .object()
            .value(QStringLiteral("paints"))
            .toArray();
    }

    // `velmora ARGS…` as a later start: handed to the running instance.
    int later(const QStringList& arguments) {
        QProcess call;
        call.setProcessEnvironment(environment_);
        call.start(velmora_, arguments);
        if (!call.waitForFinished(30000)) {
            call.kill();
            call.waitForFinished(5000);
            return -1;
        }
        return call.exitCode();
    }
    QProcessEnvironment environment() const { return environment_; }
    QString velmora() const { return velmora_; }
    int notificationsShown() const { return notifications_.shown(); }

private:
    QString velmora_;
    QTemporaryDir root_;
    testsupport::PrivateBus bus_;
    NotificationServer notifications_{bus_.address()};
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> process_;
    std::optional<QDBusConnection> connection_;
};

bool isTodayList(const QJsonObject& paint) {
    return paint[QStringLiteral("kind")] == QStringLiteral("list") &&
           paint[QStringLiteral("class")].toString().endsWith(QStringLiteral("ItemListView"));
}

// Rows of the today lists as last painted.
int paintedTodayRows(const QJsonArray& paints) {
    QHash<QString, int> rows;
    for (const QJsonValue& value : paints) {
        const QJsonObject paint = value.toObject();
        if (paint[QStringLiteral("window")] == QStringLiteral("Velmora") && isTodayList(paint))
            rows.insert(paint[QStringLiteral("widget")].toString(), paint[QStringLiteral("rows")].toInt());
    }
    int total = 0;
    for (const int count : rows) total += count;
    return total;
}

// Waits until the today lists painted `rows` rows in all and nothing painted for `quietMs`.
std::optional<QJsonArray> settled(Desktop& desktop, int quietMs, int rows) {
    QJsonArray paints;
    double lastChange = now();
    int lastCount = -1;
    const bool done = waitFor(
        [&] {
            if (!desktop.running()) return true;
            paints = desktop.paints();
            if (paints.size() != lastCount) {
                lastCount = int(paints.size());
                lastChange = now();
            }
            return paintedTodayRows(paints) >= rows && now() - lastChange >= quietMs;
        },
        60000);
    if (!done || !desktop.running()) return std::nullopt;
    return paints;
}

Start measure(const QJsonArray& paints, double launched) {
    Start start;
    QString settled;
    for (const QJsonValue& value : paints)
        if (value[QStringLiteral("window")] == QStringLiteral("Velmora") &&
            value[QStringLiteral("kind")] == QStringLiteral("frame"))
            settled = value[QStringLiteral("picture")].toString();
    for (const QJsonValue& value : paints) {
        const QJsonObject paint = value.toObject();
        if (paint[QStringLiteral("window")] != QStringLiteral("Velmora")) continue;
        const double at = paint[QStringLiteral("at")].toDouble() - launched;
        const QString kind = paint[QStringLiteral("kind")].toString();
        if (start.window < 0) start.window = at;
        // Each frame is a new picture of the window: the last one is the final layout.
        if (kind == QStringLiteral("frame")) {
            start.layout = std::max(start.layout, at);
            if (paint[QStringLiteral("picture")].toString() != settled) ++start.unsettledFrames;
        }
        if (kind == QStringLiteral("label")) {
            const QString text = paint[QStringLiteral("text")].toString();
            if (text == QStringLiteral("Nothing planned for today") ||
                text == QStringLiteral("На сегодня ничего не запланировано"))
                ++start.emptyDayFrames;
            if (paint[QStringLiteral("overlaps")].toInt() > 0) ++start.labelsOverRows;
        }
        if (start.content < 0 && isTodayList(paint) && paint[QStringLiteral("rows")].toInt() > 0) start.content = at;
    }
    return start;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// Keys to the main window through xdotool.
void keys(const QProcessEnvironment& environment, const QStringList& keys) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    tool.start(QStringLiteral("xdotool"), arguments + keys);
    tool.waitForFinished(30000);
}

void click(const QProcessEnvironment& environment, int x, int y) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("w=$(xdotool search --onlyvisible --name '^Velmora$' | head -1) && "
                                              "xdotool windowactivate --sync $w mousemove --window $w %1 %2 click 1")
                                   .arg(x)
                                   .arg(y)});
    tool.waitForFinished(30000);
}

void idle(int ms) {
    waitFor([] { return false; }, ms);
}

// Makes the store (one start) and fills it while velmora is not running; false (said why) when it fails.
bool prepare(Desktop& desktop, void (*filling)(const QString&)) {
    if (!desktop.ready()) {
        fail(QStringLiteral("dbus-daemon did not start"));
        return false;
    }
    desktop.launch();
    if (!waitFor([&] { return !desktop.database().isEmpty() && !desktop.paints().isEmpty(); }, 30000)) {
        fail(QStringLiteral("velmora made no store (log in %1)").arg(desktop.root()));
        return false;
    }
    desktop.stop();
    filling(desktop.database());
    return true;
}

// One start to warm the disk cache, then `starts` measured ones, each until the day's lists painted `rows` rows.
bool startRepeatedly(Desktop& desktop, int starts, int rows, std::vector<Start>& into) {
    std::printf("%-6s %10s %14s %13s %14s %16s %16s %16s %13s\n", "start", "window ms", "content ms", "layout ms",
                "resident MiB", "empty-day paints", "labels over rows", "unsettled frames", "white frames");
    int warming = 0;
    for (int round = 0; round <= starts; ++round) {
        // What the screen shows of the window, from before it is there.
        testsupport::WindowFrames screen(desktop.environment().value(QStringLiteral("DISPLAY")),
                                         QStringLiteral("Velmora"));
        const double launched = desktop.launch();
        const std::optional<QJsonArray> paints = settled(desktop, 1500, rows);
        screen.stop();
        if (!screen.failure().isEmpty() || screen.frames().empty()) {
            fail(QStringLiteral("start %1: the screen showed no picture of the window (%2)")
                     .arg(round)
                     .arg(screen.failure()));
            return false;
        }
        if (!paints) {
            fail(QStringLiteral("start %1 never showed the day's rows (log in %2)").arg(round).arg(desktop.root()));
            return false;
        }
        Start start = measure(*paints, launched);
        start.residentMiB = residentMiB(desktop.pid());
        start.whiteFrames = screen.unpaintedFrames();
        desktop.stop();
        if (round == 0) {
            warming = desktop.notificationsShown();
            continue;
        }
        std::printf("%-6d %10.0f %14.0f %13.0f %14.1f %16d %16d %16d %13d\n", round, start.window, start.content,
                    start.layout, start.residentMiB, start.emptyDayFrames, start.labelsOverRows, start.unsettledFrames,
                    start.whiteFrames);
        into.push_back(start);
    }
    std::printf("notifications shown: %d by the warming start, %d by the measured ones\n", warming,
                desktop.notificationsShown() - warming);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString velmora = qEnvironmentVariable("VELMORA_BUILD_DIR");
    velmora = velmora.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/shell/velmora")
                                : velmora + QStringLiteral("/src/shell/velmora");
    int starts = 5;
    int adds = 1000;
    bool keep = false;
    // English by default: the speech model installed with the system is the English one.
    QString language = QStringLiteral("en");
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--velmora") && i + 1 < arguments.size())
            velmora = arguments[++i];
        else if (arguments[i] == QLatin1String("--starts") && i + 1 < arguments.size())
            starts = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--adds") && i + 1 < arguments.size())
            adds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--keep"))
            keep = true;
        else if (arguments[i] == QLatin1String("--language") && i + 1 < arguments.size())
            language = arguments[++i];
    }
    velmora = QFileInfo(velmora).canonicalFilePath();
    if (velmora.isEmpty()) {
        fail(QStringLiteral("no velmora binary (give --velmora PATH)"));
        return 1;
    }
    for (const char* tool : {"Xvfb", "openbox", "xprop", "dbus-daemon", "xdotool"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            fail(QStringLiteral("%1 missing (scripts/install-deps)").arg(QLatin1String(tool)));
            return 1;
        }
    Xvfb xvfb;
    if (xvfb.display().isEmpty()) {
        fail(QStringLiteral("Xvfb did not start"));
        return 1;
    }
    std::printf("velmora %s, %d entries, interface language %s, load average %.2f\n", qPrintable(velmora), entryCount,
                qPrintable(language), loadAverage());
    Desktop desktop(velmora, xvfb.display(), language);
    if (keep) desktop.keep();
    std::vector<Start> person, fitting;
    {
        // The day that fits the window first, in a desktop of its own.
        Desktop fits(velmora, xvfb.display(), language);
        if (keep) fits.keep();
        if (!prepare(fits, fillFittingDay)) return 1;
        std::printf("\na day that fits the window (%d entries of the day)\n", fittingDayRows);
        if (!startRepeatedly(fits, starts, fittingDayRows, fitting)) return 1;
    }
    std::vector<Start> earlier;
    {
        Desktop day(velmora, xvfb.display(), language);
        if (keep) day.keep();
        if (!prepare(day, fillEarlierDay)) return 1;
        std::printf("\nthe earlier store's day (40 overdue, 160 of the day)\n");
        if (!startRepeatedly(day, starts, 40, earlier)) return 1;
    }
    if (!prepare(desktop, fill)) return 1;
    std::printf("\na person's day (about 1,300 overdue, 200 of the day)\n");
    // Lists below the fold never paint: the first list's rows and a quiet spell mark the end.
    if (!startRepeatedly(desktop, starts, 40, person)) return 1;
    std::printf("load average after the starts %.2f\n", loadAverage());

    const auto figures = [](const std::vector<Start>& starts, double Start::*field) {
        std::vector<double> values;
        for (const Start& start : starts) values.push_back(start.*field);
        return median(values);
    };
    const auto count = [](const std::vector<Start>& starts, int Start::*field) {
        return int(std::count_if(starts.begin(), starts.end(), [&](const Start& start) { return start.*field > 0; }));
    };
    // One row of the report: the figure over the starts, with its unit and goal.
    const auto row = [starts](const char* what, const char* over, double figure, int decimals, const char* unit,
                              const char* goal) {
        std::printf("row: %s (%s %d) | %.*f | - | %s | %s\n", what, over, starts, decimals, figure, unit, goal);
    };
    const char* median = "median of";
    row("start with 10,000 entries, launch to window", median, figures(person, &Start::window), 0, "ms", "-");
    row("start with 10,000 entries, launch to first content", median, figures(person, &Start::content), 0, "ms",
        "< 300");
    row("start with 10,000 entries, launch to final layout as shown", median, figures(person, &Start::layout), 0, "ms",
        "-");
    row("start with 10,000 entries and a day that fits the window, launch to first content", median,
        figures(fitting, &Start::content), 0, "ms", "< 300");
    row("start with 10,000 entries and a day that fits the window, launch to final layout as shown", median,
        figures(fitting, &Start::layout), 0, "ms", "-");
    row("starts whose frames showed the empty day, a day that fits the window", "of",
        count(fitting, &Start::emptyDayFrames), 0, "starts", "< 1");
    row("starts whose frames showed a label over rows, a day that fits the window", "of",
        count(fitting, &Start::labelsOverRows), 0, "starts", "< 1");
    const auto total = [](const std::vector<Start>& starts, int Start::*field) {
        int sum = 0;
        for (const Start& start : starts) sum += start.*field;
        return sum;
    };
    row("frames shown unlike the settled one, a day that fits the window", "over",
        total(fitting, &Start::unsettledFrames), 0, "frames", "< 1");
    row("frames shown unlike the settled one, a person's day", "over", total(person, &Start::unsettledFrames), 0,
        "frames", "< 1");
    row("starts whose window showed white before its first paint, a day that fits the window", "of",
        count(fitting, &Start::whiteFrames), 0, "starts", "< 1");
    row("white frames of the window before its first paint, a day that fits the window", "over",
        total(fitting, &Start::whiteFrames), 0, "frames", "< 1");
    row("white frames of the window before its first paint, a person's day", "over", total(person, &Start::whiteFrames),
        0, "frames", "< 1");
    row("start with 10,000 entries, resident memory once settled", median, figures(person, &Start::residentMiB), 1,
        "MiB", "-");
    row("start with 10,000 entries and the earlier store's day, launch to first content", median,
        figures(earlier, &Start::content), 0, "ms", "< 300");
    row("start with 10,000 entries and the earlier store's day, resident memory once settled", median,
        figures(earlier, &Start::residentMiB), 1, "MiB", "-");
    // The same entries and reminders without the day's 1,300 overdue rows: what the reminders leave in memory.
    row("start with 10,000 entries and a day that fits the window, resident memory once settled", median,
        figures(fitting, &Start::residentMiB), 1, "MiB", "-");

    // Every screen, then a burst of adds.
    desktop.launch();
    if (!settled(desktop, 1000, 40)) {
        fail(QStringLiteral("the visiting start never showed today's rows"));
        return 1;
    }
    const double startResident = residentMiB(desktop.pid());
    click(desktop.environment(), 90, 60);  // the sidebar's first row
    idle(500);
    for (int row = 0; row < 6 + 1 + listCount; ++row) {
        keys(desktop.environment(), {QStringLiteral("Down")});
        idle(400);
    }
    keys(desktop.environment(), {QStringLiteral("ctrl+comma")});
    idle(800);
    keys(desktop.environment(), {QStringLiteral("Escape")});
    click(desktop.environment(), 90, 60);
    idle(3000);
    const double visited = residentMiB(desktop.pid());
    std::printf("resident at the start %.1f MiB, after visiting every screen and 3 s idle %.1f MiB\n", startResident,
                visited);
    std::printf("row: resident memory idle after visiting every screen, 10,000 entries | %.1f | - | MiB | < 120\n",
                visited);

    if (adds > 0) {
        const double before = residentMiB(desktop.pid());
        double peak = before;
        int failed = 0;
        std::vector<std::unique_ptr<QProcess>> running;
        int next = 0;
        QElapsedTimer took;
        took.start();
        while (next < adds || !running.empty()) {
            while (next < adds && running.size() < 8) {
                auto call = std::make_unique<QProcess>();
                call->setProcessEnvironment(desktop.environment());
                call->start(desktop.velmora(),
                            {QStringLiteral("add"), QStringLiteral("Купить молоко %1 завтра в 10:00").arg(next)});
                running.push_back(std::move(call));
                ++next;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->state() == QProcess::NotRunning) {
                    if ((*it)->exitStatus() != QProcess::NormalExit || (*it)->exitCode() != 0) ++failed;
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            peak = std::max(peak, residentMiB(desktop.pid()));
        }
        const double burst = double(took.elapsed()) / 1000.0;
        // The instance hands freed memory back once the adds have been quiet for a while.
        idle(15000);
        const double after15 = residentMiB(desktop.pid());
        idle(45000);
        const double after60 = residentMiB(desktop.pid());
        std::printf(
            "%d adds (8 at a time) in %.1f s, %d failed: resident before %.1f MiB, peak %.1f MiB, 15 s after "
            "%.1f MiB, 60 s after %.1f MiB\n",
            adds, burst, failed, before, peak, after15, after60);
        std::printf("row: resident memory rise 15 s after a burst of %d adds | %.1f | - | MiB | -\n", adds,
                    after15 - before);
        std::printf("row: resident memory 15 s after a burst of %d adds (anchor: before it) | %.1f | %.1f | MiB | -\n",
                    adds, after15, before);
        std::printf("row: resident memory 60 s after a burst of %d adds (anchor: before it) | %.1f | %.1f | MiB | -\n",
                    adds, after60, before);
        std::printf("row: resident memory rise 60 s after a burst of %d adds | %.1f | - | MiB | < 5\n", adds,
                    after60 - before);
        std::printf("row: resident memory peak during a burst of %d adds | %.1f | - | MiB | -\n", adds, peak);
    }
    desktop.stop();
    return 0;
}
