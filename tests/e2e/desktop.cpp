/*
 * Gives end-to-end tests a desktop of their own and drives the real program on it. Desktop holds a
 * temporary folder, private session and system buses and the settings from which environment()
 * builds a process environment; since that is built at each launch, clock offset, screens and
 * display have to be set before the program starts. Velmora runs the binary in that environment
 * and reads and operates its windows through a D-Bus probe inside the program. XDisplay supplies a
 * virtual X server, with a window manager if wanted, for tests that need real windows. The free
 * functions at the end search the JSON the probe returns and compute wall times.
 */
#include "e2e/desktop.h"

#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/desktop_notification_centre.h"
#include "platform/instance_channel.h"
#include "support/helper_start.h"
#include "support/preload.h"
#include "support/wait_until.h"
#include "support/window_manager.h"

#include <signal.h>
#include <sys/stat.h>

namespace tavlin::e2e {
namespace {

// Used both as the bus name the program takes and as the interface of its probe; its having an
// owner is also the sign that the probe can be called.
const QString probeService = QStringLiteral("org.velmora.TestProbe");

// Asks the bus daemon itself, which does not start a service for this question. A failed call
// counts as no owner, so callers can simply poll.
bool hasOwner(QDBusConnection connection, const QString& name) {
    const QDBusMessage reply = connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
        << name);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

}  // namespace

Desktop::Desktop() {
    // Without the folder no test could run apart from the user's own files, so the whole test
    // process ends here.
    if (!root_.isValid()) qFatal("e2e: no temporary folder");
    ::chmod(QFile::encodeName(root()).constData(), 0700);
    for (const char* folder : {"home", "config", "data", "runtime", "cache"})
        QDir(root()).mkpath(QLatin1String(folder));
    ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
    // The person allowed notifications before: no question blocks the run.
    setDefault(DesktopNotificationCentre::decisionKey, QStringLiteral("allowed"));
    // Nothing reaches the product's real server: a loopback port nobody listens on.
    setServer(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    // Qt keeps connections by name for the whole process, so the object's address goes into the
    // name to keep two desktops from sharing one.
    connectionName_ = QStringLiteral("e2e-test-%1").arg(quintptr(this));
}

// The logs lie in this desktop's folder, so they are read in the destructor's body, while the
// members still exist.
Desktop::~Desktop() {
    // A test that failed shows what the program wrote on this desktop: its own log and, for each of its runs here,
    // its standard error (the test's messages quote only some of it), so that the failure can be explained from the
    // test's output alone.
    if (::testing::Test::HasFailure()) printLogs();
}

void Desktop::printLogs() const {
    const auto print = [](const QString& what, const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("=== %s (%s): none\n", qPrintable(what), qPrintable(path));
            return;
        }
        // The end of a long log: what led up to the failure.
        constexpr qint64 kept = 256 * 1024;
        // A log of 300 KiB is read from offset 45056 (307200 - 262144), while the heading still
        // gives its full size.
        const qint64 size = file.size();
        if (size > kept) file.seek(size - kept);
        const QByteArray text = file.readAll();
        std::printf("=== %s (%s, %lld bytes%s):\n%s%s=== end of %s\n", qPrintable(what), qPrintable(path),
                    static_cast<long long>(size), size > kept ? ", its last 256 KiB" : "", text.constData(),
                    text.endsWith('\n') || text.isEmpty() ? "" : "\n", qPrintable(what));
    };
    print(QStringLiteral("the program's log"), logFile());
    QDir folder(root());
    // In the order of the runs ("velmora-<run>.log").
    QStringList runs = folder.entryList({QStringLiteral("velmora-*.log")}, QDir::Files);
    // "velmora-12.log" gives 12. Sorted as text, run 10 would come before run 2.
    const auto number = [](const QString& name) {
        return name.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
    };
    std::sort(runs.begin(), runs.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
    for (const QString& run : runs)
        print(QStringLiteral("the standard error of a run of the program"), folder.filePath(run));
    if (runs.isEmpty()) std::printf("=== no run of the program on the desktop %s\n", qPrintable(root()));
    if (folder.exists(QStringLiteral("keyring.log")))
        print(QStringLiteral("the keyring's output"), folder.filePath(QStringLiteral("keyring.log")));
    std::fflush(stdout);
}

// The first call opens the connection on the private bus; later calls fetch the same one from Qt
// by its name.
QDBusConnection Desktop::connection() {
    if (connections_++ == 0) return bus_.connect(connectionName_);
    return QDBusConnection(connectionName_);
}

// Plays the login manager on the private system bus: takes its name and sends PrepareForSleep with
// true, then with false, as for a sleep followed by a wake. False means that the name could not be
// taken or a signal could not be sent.
bool Desktop::sleepAndWake() {
    const QString login = QStringLiteral("org.freedesktop.login1");
    const QString name = QStringLiteral("e2e-logind-%1").arg(quintptr(this));
    QDBusConnection logind = logind_ ? QDBusConnection(name) : systemBus_.connect(name);
    // The name is registered on the first call only; the connection keeps it, and later calls find
    // that connection by its name.
    if (!logind_ && !logind.registerService(login)) return false;
    logind_ = true;
    for (const bool sleeping : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        if (!logind.send(signal)) return false;
    }
    testsupport::roundTrip(logind);
    return true;
}

// Searches the data folder at any depth and gives an empty string until the program has created
// its database, so ask for the path after the program has run.
QString Desktop::databasePath() const {
    QDirIterator found(dataHome(), {QStringLiteral("tavlin.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
    return found.hasNext() ? found.next() : QString();
}

namespace {

// The raw bytes of the stored requests, empty when there is no such file or it can't be opened.
QByteArray notificationFile(const QString& dataHome) {
    QDirIterator found(dataHome, {QStringLiteral("pending-notifications.json")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (!found.hasNext()) return {};
    QFile file(found.next());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace

QString Desktop::logText() const {
    QFile file(logFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Empty bytes parse to a null document, whose object and array are empty, so a missing file and a
// file without requests look the same.
QJsonArray Desktop::pendingRequests() const {
    return QJsonDocument::fromJson(notificationFile(dataHome())).object().value(QStringLiteral("requests")).toArray();
}

// Searches the file as raw text, so a match in any field or key counts. Text with a quote or a
// line break is escaped in JSON and would not be found.
bool Desktop::notificationsMention(const QString& text) const {
    return QString::fromUtf8(notificationFile(dataHome())).contains(text);
}

// The seconds from now until the clock next shows the given second, 0 to 59. The remainder keeps
// its sign in C++, hence the added 60: for second 5 at second 50, -45 becomes 15. On the second
// itself the result is 0.
qint64 Desktop::offsetToSecond(int second) const {
    const int now = QDateTime::currentDateTimeUtc().time().second();
    return ((second - now) % 60 + 60) % 60;
}

void Desktop::setServer(const QUrl& url) {
    QDir(dataHome()).mkpath(QStringLiteral("velmora"));
    QSettings configuration(dataHome() + QStringLiteral("/velmora/velmora.conf"), QSettings::IniFormat);
    configuration.setValue(QStringLiteral("TavlinServerURL"), url.toString());
    // Writes the file at once, so that a program started next reads this address.
    configuration.sync();
}

void Desktop::setDefault(const QString& key, const QVariant& value) {
    QSettings defaults(defaultsFile(), QSettings::IniFormat);
    defaults.setValue(key, value);
    defaults.sync();
}

// Describes the screens for Qt's offscreen platform. The file takes effect only for programs
// launched later and only without an X display, since environment() passes it on just in that
// case. The names count from screen-0, because the size is taken before the entry is added.
void Desktop::setScreens(const std::vector<QRect>& screens) {
    QJsonArray list;
    for (const QRect& screen : screens)
        list.append(QJsonObject{{"name", QStringLiteral("screen-%1").arg(list.size())},
                                {"x", screen.x()},
                                {"y", screen.y()},
                                {"width", screen.width()},
                                {"height", screen.height()},
                                {"logicalDpi", 96},
                                {"logicalBaseDpi", 96},
                                {"dpr", 1}});
    screensFile_ = root() + QStringLiteral("/screens.json");
    QFile file(screensFile_);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QJsonDocument(QJsonObject{{"screens", list}}).toJson());
}

// Opens the file anew for each question, so that what the program wrote meanwhile is seen. An
// absent key gives an invalid QVariant.
QVariant Desktop::defaultValue(const QString& key) const {
    return QSettings(defaultsFile(), QSettings::IniFormat).value(key);
}

QStringList Desktop::defaultKeys() const {
    return QSettings(defaultsFile(), QSettings::IniFormat).allKeys();
}

QProcessEnvironment Desktop::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What would tie the program to the session the tests run in: its display, its desktop's
    // folders, and a preload or clock shift set outside. The last two come back below only when
    // this desktop has an offset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_ID", "XDG_DATA_DIRS",
                             "XDG_CONFIG_DIRS", "SESSION_MANAGER", "LD_PRELOAD", "FAKETIME"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome());
    // Both buses are replaced; otherwise the program would talk to the machine's own session and
    // to its real login manager.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus_.address());
    if (display_.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           screensFile_.isEmpty() ? QStringLiteral("offscreen")
                                                  : QStringLiteral("offscreen:configfile=") + screensFile_);
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), display_);
    }
    environment.insert(QStringLiteral("TZ"), zone_);
    // The tests find buttons and write phrases in Russian, so the language must not depend on the
    // machine.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    environment.insert(QStringLiteral("VELMORA_TEST_PROBE"), QStringLiteral("1"));
    // With no offset the clock library is not loaded at all and the program runs on the real
    // clock.
    if (offset_ != 0) {
        testsupport::preload(environment, QStringLiteral(VELMORA_FAKETIME_LIBRARY));
        // The sign marks the value as relative: 3600 becomes "+3600", while -60 brings its own
        // minus.
        environment.insert(QStringLiteral("FAKETIME"), QStringLiteral("%1%2").arg(offset_ < 0 ? "" : "+").arg(offset_));
        // Timers that count intervals stay on the machine's clock; only the wall clock moves.
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    }
    // Inserted last, so a variable set for this desktop wins over every value above.
    environment.insert(variables_);
    return environment;
}

// Keeps only a reference, so the Desktop must outlive this object; each launch reads its
// environment afresh.
Velmora::Velmora(Desktop& desktop) : desktop_(desktop) {}

Velmora::~Velmora() {
    kill();
}

// Returns true once the program both listens on its instance socket and owns the probe's name, so
// that commands and probe calls can follow at once. The wait also stops when the process ends,
// which saves the full time limit after a crash at the start; the final isRunning() turns that
// case into false.
bool Velmora::start() {
    if (!launch()) return false;
    QDBusConnection bus = desktop_.connection();
    return testsupport::waitUntil(
               [&] {
                   return !isRunning() ||
                          (InstanceClient::isListening(desktop_.instanceSocket()) && hasOwner(bus, probeService));
               },
               programBoundMs) &&
           isRunning();
}

// Starts the program without waiting until it is ready; start() adds that. An earlier process of
// this object is killed first, so at most one is held.
bool Velmora::launch() {
    kill();
    // The number grows with each launch, so a restart does not overwrite the earlier output.
    // printLogs() relies on this form of name to find the runs and sort them.
    logFile_ = desktop_.root() + QStringLiteral("/velmora-%1.log").arg(++runs_);
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(desktop_.environment());
    // Both output streams go to the one file, which log() reads back while the program still runs.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(logFile_);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->start(QStringLiteral(VELMORA_BINARY), {});
    return process_->waitForStarted(testsupport::helperStartMs);
}

// The link in /proc names the file the process executes at this moment, so the answer stays right
// if the started binary replaced itself by exec.
bool Velmora::isTheApplication() const {
    const qint64 id = pid();
    if (id == 0) return false;
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(id)).symLinkTarget().endsWith(QLatin1String("/velmora-app"));
}

// Takes charge of a copy of the program that this object did not start as its child. Its own child
// is killed first, as that could be the owner of the probe's name. The bus then tells which
// process owns the name, and isRunning(), pid() and kill() refer to that process from here on.
bool Velmora::adoptBackground() {
    kill();
    QDBusConnection bus = desktop_.connection();
    if (!testsupport::waitUntil([&] { return hasOwner(bus, probeService); }, programBoundMs)) return false;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
                 << probeService);
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    adopted_ = reply.arguments().value(0).toLongLong();
    return isRunning();
}

namespace {

// Whether a process runs (not ended, not a zombie waiting for its parent).
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    // Files in /proc report a size of 0, so the whole content is read without asking for it.
    const QByteArray line = stat.readAll();
    // The line has the form "42 (a) b) S 1 ...": the name in parentheses may itself hold spaces
    // and parentheses, so the last one is searched for, and the state letter stands two characters
    // after it.
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line[end + 2] != 'Z';
}

}  // namespace

// An adopted process is looked up in /proc, because QProcess knows only its own children.
bool Velmora::isRunning() const {
    if (adopted_ != 0) return processRuns(adopted_);
    return process_ && process_->state() == QProcess::Running;
}

// The adopted process comes first, then the child; 0 means that there is none.
qint64 Velmora::pid() const {
    return adopted_ != 0 ? adopted_ : process_ ? process_->processId() : 0;
}

// May be called at any time, also with nothing running. Afterwards pid() is 0 and waitForEnd() has
// no process to ask, so an exit code has to be fetched before.
void Velmora::kill() {
    if (adopted_ != 0) {
        ::kill(pid_t(adopted_), SIGKILL);
        // An adopted process is not a child and can't be waited for, so /proc is polled for up to
        // 10 s. A zombie counts as ended, since only its own parent can remove it.
        testsupport::waitUntil([&] { return !processRuns(adopted_); }, 10000);
        adopted_ = 0;
    }
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(10000);
    }
    process_.reset();
}

// Asks the program to quit with SIGTERM and tells whether it did so within 15 s. Either way kill()
// then drops the process, by force if it still runs. With no child there is nothing to end, and
// the answer is true.
bool Velmora::terminate() {
    if (!process_) return true;
    process_->terminate();
    const bool ended = testsupport::waitUntil([&] { return process_->state() == QProcess::NotRunning; }, 15000);
    kill();
    return ended;
}

// The exit code after the signal. Absent if the program was not running, did not end in time, or
// was ended by the signal itself rather than by its own exit.
std::optional<int> Velmora::endWith(int signal, int timeoutMs) {
    if (!sendSignal(signal)) return std::nullopt;
    return waitForEnd(timeoutMs);
}

bool Velmora::sendSignal(int signal) {
    // Without a running child the process id would be 0, and kill() with 0 signals the whole
    // process group, the test included.
    if (!process_ || process_->state() != QProcess::Running) return false;
    return ::kill(pid_t(process_->processId()), signal) == 0;
}

// Unlike terminate(), leaves the process object in place, also after a timeout, so the caller can
// wait again or kill it.
std::optional<int> Velmora::waitForEnd(int timeoutMs) {
    if (!process_) return std::nullopt;
    if (!testsupport::waitUntil([&] { return process_->state() == QProcess::NotRunning; }, timeoutMs))
        return std::nullopt;
    if (process_->exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_->exitCode();
}

// Runs the binary a second time in the same environment, as a command typed beside the running
// program, and collects its output.
Velmora::Answer Velmora::run(const QStringList& arguments, int timeoutMs) {
    QProcess later;
    later.setProcessEnvironment(desktop_.environment());
    later.setStandardInputFile(QProcess::nullDevice());
    later.start(QStringLiteral(VELMORA_BINARY), arguments);
    Answer answer;
    if (!later.waitForStarted(10000)) return answer;
    // The event loop keeps turning meanwhile, so servers of the test's own answer the program.
    if (!testsupport::waitUntil([&] { return later.state() == QProcess::NotRunning; }, timeoutMs)) {
        // Killed and waited for, because a QProcess must not be destroyed while its process runs.
        // Output written so far is not returned, and exitCode keeps its initial value.
        later.kill();
        later.waitForFinished(10000);
        answer.err = QStringLiteral("(did not end)");
        return answer;
    }
    // A crash gives -1, so that it can't be mistaken for an exit with code 0.
    answer.exitCode = later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    answer.out = QString::fromUtf8(later.readAllStandardOutput()).trimmed();
    answer.err = QString::fromUtf8(later.readAllStandardError()).trimmed();
    return answer;
}

// Runs the commands with at most parallel of them at once; the answer at index i belongs to
// command i, in whatever order they end. parallel must be at least 1, or nothing starts and the
// call lasts until its timeout. With no commands it is done on the first check.
std::vector<Velmora::Answer> Velmora::runAll(const std::vector<QStringList>& commands, int parallel, int timeoutMs) {
    std::vector<Answer> answers(commands.size());
    std::vector<std::unique_ptr<QProcess>> running(commands.size());
    size_t next = 0;
    size_t ended = 0;
    const QProcessEnvironment environment = desktop_.environment();
    const auto startNext = [&] {
        auto later = std::make_unique<QProcess>();
        later->setProcessEnvironment(environment);
        later->setStandardInputFile(QProcess::nullDevice());
        later->start(QStringLiteral(VELMORA_BINARY), commands[next]);
        running[next++] = std::move(later);
    };
    testsupport::waitUntil(
        [&] {
            // The condition of the wait does the work on each check: it first collects the ended
            // processes, then fills the places they freed. next - ended is the number in flight:
            // with 5 started, 3 ended and parallel 4, two more start.
            for (size_t i = 0; i < next; ++i) {
                QProcess* later = running[i].get();
                // A null entry was collected on an earlier check and must not be counted again.
                if (!later || later->state() != QProcess::NotRunning) continue;
                Answer& answer = answers[i];
                // A process that failed to start is also NotRunning, with a normal exit status and
                // code 0, so its error is checked too; otherwise it would pass for a success.
                answer.exitCode =
                    later->exitStatus() == QProcess::NormalExit && later->error() != QProcess::FailedToStart
                        ? later->exitCode()
                        : -1;
                answer.out = QString::fromUtf8(later->readAllStandardOutput()).trimmed();
                answer.err = QString::fromUtf8(later->readAllStandardError()).trimmed();
                running[i].reset();
                ++ended;
            }
            while (next < commands.size() && int(next - ended) < parallel) startNext();
            return ended == commands.size();
        },
        timeoutMs);
    for (auto& later : running)
        if (later) {
            // Only processes cut off by the timeout are left here. Their answers, like those of
            // commands not yet started, keep their initial values.
            later->kill();
            later->waitForFinished(10000);
        }
    return answers;
}

// Calls a method of the probe and returns its first result. On failure the result is an invalid
// QVariant, which the callers turn into false or an empty array, and probeFailure_ holds the
// reason until the next successful call.
QVariant Velmora::probe(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(probeService, QStringLiteral("/probe"), probeService, method);
    call.setArguments(arguments);
    // Sent without blocking, so that the test's event loop turns while the program works and
    // servers in the test can answer it. The call's own limit of 10 s is shorter than the wait of
    // 15 s, so a silent program normally shows up as a D-Bus error with a name.
    QDBusPendingCall pending = desktop_.connection().asyncCall(call, 10000);
    testsupport::waitUntil([&] { return pending.isFinished(); }, 15000);
    if (!pending.isFinished()) {
        probeFailure_ = QStringLiteral("%1: no answer within 15 s").arg(method);
        return {};
    }
    if (pending.isError()) {
        probeFailure_ = QStringLiteral("%1: %2 (%3)").arg(method, pending.error().name(), pending.error().message());
        return {};
    }
    probeFailure_.clear();
    return pending.reply().arguments().value(0);
}

// The probe sends JSON text with the list under "windows". No answer gives an empty array, the
// same as no windows.
QJsonArray Velmora::windows() {
    const QVariant answer = probe(QStringLiteral("windows"), {});
    return QJsonDocument::fromJson(answer.toString().toUtf8()).object().value(QStringLiteral("windows")).toArray();
}

QJsonArray Velmora::paints() {
    const QVariant answer = probe(QStringLiteral("paints"), {});
    return QJsonDocument::fromJson(answer.toString().toUtf8()).object().value(QStringLiteral("paints")).toArray();
}

// Needs the exact title and takes the first match; an empty object means there is none.
QJsonObject Velmora::window(const QString& title) {
    for (const QJsonValue& window : windows())
        if (window[QStringLiteral("windowTitle")].toString() == title) return window.toObject();
    return {};
}

bool Velmora::type(const QString& name, const QString& text) {
    return probe(QStringLiteral("type"), {name, text}).toBool();
}

// False covers both a refusal by the probe and a failed call, so a test can repeat it until the
// button is there.
bool Velmora::press(const QString& name) {
    return probe(QStringLiteral("press"), {name}).toBool();
}

bool Velmora::choose(const QString& name, const QString& option) {
    return probe(QStringLiteral("choose"), {name, option}).toBool();
}

bool Velmora::drag(const QString& from, const QString& to) {
    return probe(QStringLiteral("drag"), {from, to}).toBool();
}

bool Velmora::place(const QString& title, const QRect& geometry) {
    return probe(QStringLiteral("place"), {title, geometry.x(), geometry.y(), geometry.width(), geometry.height()})
        .toBool();
}

bool Velmora::split(const QString& name, const QList<int>& sizes) {
    // The list is wrapped as one value, so the probe receives two arguments and not one for each
    // size.
    return probe(QStringLiteral("split"), {name, QVariant::fromValue(sizes)}).toBool();
}

QString Velmora::log() const {
    QFile file(logFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The phrase carries only hours and minutes, in the desktop's time zone, and says "today". So due
// must fall on the program's current day, and its seconds are lost: 14:30:40 asks for 14:30.
Velmora::Answer Velmora::addAlarm(const QDateTime& due) {
    return run({QStringLiteral("add"),
                QStringLiteral("важно проверить сигнал сегодня в %1").arg(wallTime(due, desktop_.zone()))});
}

// For failure messages: the windows as the probe sees them, then the output of the latest launch.
std::string Velmora::seen() {
    return QJsonDocument(windows()).toJson().toStdString() + log().toStdString();
}

// Starts the X server, learns its display and, if asked, starts a window manager on it. On failure
// name_ stays or becomes empty, failure_ says why, and the test is marked as failed without being
// stopped, as a constructor can't return a result.
XDisplay::XDisplay(Options options) {
    using testsupport::helperFailure;
    using testsupport::helperStartMs;
    // Xvfb names the free display it took on the descriptor given (its standard output here).
    const QString screen = QStringLiteral("%1x%2x24").arg(options.screen.width()).arg(options.screen.height());
    QStringList arguments{
        QStringLiteral("-displayfd"), QStringLiteral("1"),  QStringLiteral("-screen"), QStringLiteral("0"), screen,
        QStringLiteral("-nolisten"),  QStringLiteral("tcp")};
    if (options.whiteRoot) arguments << QStringLiteral("-wr");
    server_.start(QStringLiteral("Xvfb"), arguments);
    if (!server_.waitForStarted(helperStartMs)) {
        failure_ = helperFailure(QStringLiteral("Xvfb (the X server)"), QStringLiteral("start"), server_);
        ADD_FAILURE() << failure_.toStdString();
        return;
    }
    // The output may arrive in pieces, so it is gathered until the line break shows that the
    // number is complete: "9" alone could be the start of "99". The wait also stops if the server
    // ends.
    QByteArray number;
    testsupport::waitUntil(
        [&] {
            number += server_.readAllStandardOutput();
            return number.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        helperStartMs);
    if (!number.contains('\n')) {
        failure_ = helperFailure(QStringLiteral("Xvfb (the X server)"), QStringLiteral("name its display"), server_,
                                 helperStartMs, number + server_.readAllStandardError());
        ADD_FAILURE() << failure_.toStdString();
        return;
    }
    // "99" and its line break become the display name ":99".
    const QString name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    if (options.windowManager) {
        const QProcessEnvironment environment = testsupport::windowManagerEnvironment(name, windowManagerHome_.path());
        windowManager_.setProcessEnvironment(environment);
        windowManager_.setProcessChannelMode(QProcess::MergedChannels);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager_.waitForStarted(helperStartMs)) {
            failure_ =
                helperFailure(QStringLiteral("openbox (the window manager)"), QStringLiteral("start"), windowManager_);
            ADD_FAILURE() << failure_.toStdString();
            return;
        }
        // Running once it announces itself on the root window.
        name_ = name;
        QString announced;
        testsupport::waitUntil(
            [&] {
                return windowManager_.state() != QProcess::Running ||
                       (run(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &announced) &&
                        announced.contains(QLatin1String("window id")));
            },
            helperStartMs);
        // The wait ends in three ways: announced, window manager gone, or time over. Only the
        // first with the process still alive counts as running.
        const bool running =
            windowManager_.state() == QProcess::Running && announced.contains(QLatin1String("window id"));
        if (!running) {
            name_.clear();
            failure_ = helperFailure(QStringLiteral("openbox (the window manager)"),
                                     QStringLiteral("announce itself on the root window of ") + name, windowManager_);
            ADD_FAILURE() << failure_.toStdString();
        }
        return;
    }
    name_ = name;
}

// The window manager goes first because it is a client of the server and would otherwise lose its
// display while running. A process that was not started is passed over.
XDisplay::~XDisplay() {
    for (QProcess* process : {&windowManager_, &server_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

// True only if the tool ended normally with code 0 within 15 s; otherwise out is left untouched.
// It blocks without turning the event loop, so servers in the test process do not answer
// meanwhile.
bool XDisplay::run(const QString& program, const QStringList& arguments, QString* out) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return false;
    if (out) *out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    return true;
}

QString XDisplay::windowOf(qint64 pid, const QString& title) {
    QString windows;
    // The name is a regular expression: the anchors demand the whole title, and special characters
    // in title keep their meaning as a pattern. When several windows match, the first line is
    // taken.
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)},
                 &windows))
        return {};
    return windows.section(QLatin1Char('\n'), 0, 0);
}

// The window's outer rectangle with the frame around it. A client area of 400x300 at (105, 125)
// with extents 5, 5, 25, 5 gives 410x330 at (100, 100). Absent while the window, or the frame's
// extents, can't be found.
std::optional<QRect> XDisplay::frameOf(qint64 pid, const QString& title) {
    const QString window = windowOf(pid, title);
    if (window.isEmpty()) return std::nullopt;
    // The window's own place on the screen, then the frame the window manager put around it.
    QString info;
    if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info)) return std::nullopt;
    // Reads the number after "name:" up to the end of its line. The search minds case, so "Width"
    // does not stop at "Border width".
    const auto field = [&](const QString& name) -> std::optional<int> {
        const qsizetype at = info.indexOf(name + QLatin1Char(':'));
        if (at < 0) return std::nullopt;
        bool ok = false;
        const int value = info.mid(at + name.size() + 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    };
    const auto x = field(QStringLiteral("Absolute upper-left X"));
    const auto y = field(QStringLiteral("Absolute upper-left Y"));
    const auto width = field(QStringLiteral("Width"));
    const auto height = field(QStringLiteral("Height"));
    QString extents;
    if (!x || !y || !width || !height ||
        !run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}, &extents))
        return std::nullopt;
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"; "not found" until the window manager sets it.
    const QStringList sides = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    // Without this check a reply with no list would give zero for the sides, and the bare window
    // would pass for a framed one.
    if (!extents.contains(QLatin1Char('=')) || sides.size() != 4) return std::nullopt;
    const int left = sides[0].trimmed().toInt();
    const int right = sides[1].trimmed().toInt();
    const int top = sides[2].trimmed().toInt();
    const int bottom = sides[3].trimmed().toInt();
    return QRect(*x - left, *y - top, *width + left + right, *height + top + bottom);
}

// Does not wait for the window to arrive, so a test that needs the new place polls frameOf().
bool XDisplay::moveWindow(qint64 pid, const QString& title, const QPoint& to) {
    const QString window = windowOf(pid, title);
    return !window.isEmpty() &&
           xdotool({QStringLiteral("windowmove"), window, QString::number(to.x()), QString::number(to.y())});
}

bool XDisplay::pressKey(const QString& key) {
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

QString XDisplay::activeWindowTitle() {
    QString title;
    if (!xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &title)) return {};
    return title;
}

// The search waits for a visible window of the process to appear, and the second command waits
// until the focus has moved. With several windows the first one found gets it.
bool XDisplay::focusWindowOf(qint64 pid) {
    QString windows;
    if (!xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid)},
                 &windows))
        return false;
    const QString window = windows.section(QLatin1Char('\n'), 0, 0);
    return !window.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

bool XDisplay::focusNothing() {
    // The root window is the parent of the top-level windows: focused, no program's window is.
    QProcess info;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    info.setProcessEnvironment(environment);
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    if (!info.waitForFinished(15000) || info.exitCode() != 0) return false;
    const QString text = QString::fromLatin1(info.readAllStandardOutput());
    const qsizetype at = text.indexOf(QLatin1String("Window id: "));
    if (at < 0) return false;
    // The id follows the 11 characters of "Window id: " and ends at the next space: "Window id:
    // 0x50e (the root window)" gives "0x50e".
    const QString root = text.mid(at + 11).section(QLatin1Char(' '), 0, 0);
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), root});
}

// Shows a measurement in the test's output and records it as a property, which also puts it in the
// report file. Flushed so that it keeps its place among the other lines.
void measured(const std::string& what, qint64 value, const char* unit) {
    std::printf("[ MEASURED ] %s: %lld %s\n", what.c_str(), static_cast<long long>(value), unit);
    std::fflush(stdout);
    ::testing::Test::RecordProperty(what, std::to_string(value) + " " + unit);
}

// The start of the following minute, in UTC, and later than at even when at is a full minute: both
// 10:15:42 and 10:15:00 give 10:16:00. Adding seconds to the date and time carries 23:59 over into
// the next day.
QDateTime nextMinute(const QDateTime& at) {
    const QDateTime utc = at.toUTC();
    return QDateTime(utc.date(), QTime(utc.time().hour(), utc.time().minute()), QTimeZone::utc()).addSecs(60);
}

QString wallTime(const QDateTime& at, const QString& zone) {
    return at.toTimeZone(QTimeZone(zone.toUtf8())).toString(QStringLiteral("HH:mm"));
}

// Counts from the test's own clock, without a desktop's offset. A time already past, or exactly
// now, means tomorrow: 09:00 asked at 10:00 gives 82800 s. The day is added in the zone, so a
// change of summer time is included.
qint64 secondsUntilWallTime(const QTime& wall, const QString& zone) {
    const QTimeZone tz(zone.toUtf8());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDateTime at(now.toTimeZone(tz).date(), wall, tz);
    if (at <= now) at = at.addDays(1);
    return now.secsTo(at);
}

// Compares the end of the name, so a class can be given without its namespace; a longer name with
// the same ending matches too.
bool hasWindowOfClass(const QJsonArray& windows, const QString& className) {
    for (const QJsonValue& window : windows)
        if (window[QStringLiteral("class")].toString().endsWith(className)) return true;
    return false;
}

QJsonObject windowNamed(const QJsonArray& windows, const QString& objectName) {
    for (const QJsonValue& window : windows)
        if (window[QStringLiteral("objectName")].toString() == objectName) return window.toObject();
    return {};
}

// Any window of the class will do, and the text may be just a part of a widget's text; shows() in
// contrast needs the whole string.
bool windowOfClassShows(const QJsonArray& windows, const QString& className, const QString& text) {
    for (const QJsonValue& window : windows)
        if (window[QStringLiteral("class")].toString().endsWith(className))
            for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray())
                if (widget[QStringLiteral("text")].toString().contains(text)) return true;
    return false;
}

// Looks at the text, the accessible name and the object name, so a button with only an icon can be
// found as well.
bool shows(const QJsonObject& window, const QString& name) {
    for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray())
        for (const char* field : {"text", "accessibleName", "objectName"})
            if (widget[QLatin1String(field)].toString() == name) return true;
    return false;
}

// The order is x, y, width, height. Missing values read as 0, so a window without geometry gives
// an empty rectangle at the origin.
QRect probedRect(const QJsonValue& rect) {
    const QJsonArray values = rect.toArray();
    return QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
}

QRect geometryOf(const QJsonObject& window) {
    return probedRect(window[QStringLiteral("geometry")]);
}

}  // namespace tavlin::e2e
