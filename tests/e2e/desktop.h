#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/private_bus.h"
#include "support/wait_until.h"

namespace tavlin::e2e {

// The bounds of the tests' waits on the program. They judge what it does and in what order, never how fast: each
// is far above the program's own time-outs and what it takes on a busy computer, so that only a program that never
// does the thing fails. How fast it does it is measured in bench/ (bench/shell: the start and its window;
// bench/alerts: a notification's delay after its instant; bench/alarms: the alarm panel's).
//  - for a window, a control, a file or an answer the program is to show after a step of the test;
inline constexpr int programBoundMs = 60000;
//  - after an instant, for what falls due at it: above the 90 s within which a late alarm still rings.
inline constexpr int afterInstantMs = 100000;

// Runs the event loop until `done` holds or the bound passes (then false).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = programBoundMs) {
    return testsupport::waitUntil(done, timeoutMs);
}

// A person's desktop session of the test's own: a home and XDG folders in a temporary folder, a private session
// bus and a stand-in system bus (no logind until a sleep: the program counts the computer as in use), the decision
// that Velmora may notify already taken, and the server address pointing at this machine. Velmora started
// here sees nothing of the machine's own session.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    QString root() const { return root_.path(); }
    QString configHome() const { return root() + QStringLiteral("/config"); }
    QString dataHome() const { return root() + QStringLiteral("/data"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }
    QString instanceSocket() const { return runtimeDir() + QStringLiteral("/velmora/instance.sock"); }
    QString autostartEntry() const { return configHome() + QStringLiteral("/autostart/velmora.desktop"); }
    QString stateHome() const { return root() + QStringLiteral("/state"); }
    // The program's log, and what it holds (empty while there is none).
    QString logFile() const { return stateHome() + QStringLiteral("/velmora/velmora.log"); }
    QString logText() const;
    // Prints the program's log and the standard error of each run of it on this desktop (done by itself when the
    // desktop goes at the end of a test that failed).
    void printLogs() const;

    // The store file Velmora made (empty until there is one), its pending notification requests, and whether
    // its file of notifications still to show (waiting or owed) mentions a text anywhere.
    QString databasePath() const;
    QJsonArray pendingRequests() const;
    bool notificationsMention(const QString& text) const;

    testsupport::PrivateBus& bus() { return bus_; }
    // The computer sleeps and wakes, as logind announces it on the system bus: a stand-in of the test's own
    // takes logind's name there the first time. False when it could not.
    bool sleepAndWake();
    // The test's own connection to the session bus (probe calls, an impostor's signals).
    QDBusConnection connection();

    // The time zone Velmora runs in (TZ); Europe/Moscow unless set.
    void setZone(const QString& zone) { zone_ = zone; }
    QString zone() const { return zone_; }
    // Velmora's wall clock runs this many seconds ahead of the machine's (through libfaketime); 0: the real one.
    void setClockOffset(qint64 seconds) { offset_ = seconds; }
    qint64 clockOffset() const { return offset_; }
    // The instant Velmora's clock shows now.
    QDateTime programNow() const { return QDateTime::currentDateTimeUtc().addSecs(offset_); }
    // An offset that puts Velmora's clock at `second` seconds past a minute, a little ahead of the machine's.
    qint64 offsetToSecond(int second) const;

    // The X display Velmora shows its windows on (through Qt's xcb platform); none: the offscreen platform.
    void setDisplay(const QString& display) { display_ = display; }

    // The address of the product's server in velmora.conf (a closed loopback port unless set).
    void setServer(const QUrl& url);
    // The screens of this desktop, each a place on the one virtual desktop; one screen of 800 × 800 unless set.
    void setScreens(const std::vector<QRect>& screens);

    // A variable of Velmora's environment beyond the desktop's own.
    void setVariable(const QString& name, const QString& value) { variables_.insert(name, value); }

    // A value in the per-device defaults, as an earlier run would have left it.
    void setDefault(const QString& key, const QVariant& value);
    QVariant defaultValue(const QString& key) const;
    // Every key the per-device defaults hold.
    QStringList defaultKeys() const;

    QProcessEnvironment environment() const;

private:
    QString defaultsFile() const { return configHome() + QStringLiteral("/velmora/defaults.conf"); }

    QTemporaryDir root_;
    testsupport::PrivateBus bus_;
    testsupport::PrivateBus systemBus_;
    QString zone_ = QStringLiteral("Europe/Moscow");
    QString display_;
    qint64 offset_ = 0;
    QString screensFile_;
    QProcessEnvironment variables_;
    int connections_ = 0;
    QString connectionName_;
    bool logind_ = false;  // the stand-in holds logind's name
};

// One run of the real `velmora` on a Desktop: started as the desktop starts it, its output kept in a log file,
// killed when the object goes (also when a test fails half-way).
class Velmora {
public:
    explicit Velmora(Desktop& desktop);
    ~Velmora();
    Velmora(const Velmora&) = delete;
    Velmora& operator=(const Velmora&) = delete;

    // Starts the program and waits until it answers on its instance socket and its probe is on the bus.
    // False (with the log in `failure()`) when it did not get there.
    bool start();
    // Starts the program and returns at once, without waiting for anything of its start (false when it could not be
    // started): for what happens while it starts.
    bool launch();
    // Whether the process has turned from the `velmora` command into the application program (`velmora-app`).
    bool isTheApplication() const;
    // Takes over the instance a later start (`velmora add` with none running) left in the background: found by
    // its probe on the bus, then watched and killed as one started here. False when none came within the program's
    // bound.
    bool adoptBackground();
    bool isRunning() const;
    // Ends it as a crash or a power cut would (SIGKILL), or as the desktop's log-out does (SIGTERM).
    void kill();
    bool terminate();
    // Sends the signal (SIGTERM, SIGINT, SIGHUP, ...) to the program started here and waits for its end: its exit
    // code when it ended by itself, none when the signal killed it or it did not end within `timeoutMs`.
    std::optional<int> endWith(int signal, int timeoutMs = 60000);
    // Sends the signal and returns at once (false when nothing runs); waitForEnd waits for the end that follows:
    // as endWith's result.
    bool sendSignal(int signal);
    std::optional<int> waitForEnd(int timeoutMs = 60000);
    qint64 pid() const;

    struct Answer {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // A later start with these arguments, handed to the running program; waits for it to end.
    // The bound sits well above the command's own wait for an answer, so a slow answer shows the command's message.
    Answer run(const QStringList& arguments, int timeoutMs = 60000);
    // Later starts, `parallel` of them at a time as a script or several launchers would send them; the answers
    // in the order of `commands`.
    std::vector<Answer> runAll(const std::vector<QStringList>& commands, int parallel, int timeoutMs = 90000);

    // What the probe sees: the visible windows, each with its widgets and toolbar actions (empty on failure).
    QJsonArray windows();
    // The visible window with this title (an empty object when there is none).
    QJsonObject window(const QString& title);
    // What the program painted since it started, oldest first: labels (text, and how many lists beside them
    // they overlapped), lists (their rows) and windows, each with its place, window title and monotonic time.
    QJsonArray paints();
    // Types into the field, presses the button or triggers the action that answers to `name`.
    bool type(const QString& name, const QString& text);
    bool press(const QString& name);
    // Picks the entry `option` of the choice box that answers to `name`, as a person picks it from its list.
    bool choose(const QString& name, const QString& option);
    // Drags the element that answers to `from` (a widget, or a part a widget paints, such as a calendar card) onto
    // the middle of the one that answers to `to`, with the mouse.
    bool drag(const QString& from, const QString& to);
    // Moves and resizes the window of that title as a window manager would (an empty size maximises it).
    bool place(const QString& title, const QRect& geometry);
    // Gives the parts of the splitter that answers to `name` these sizes, as dragging its handles would.
    bool split(const QString& name, const QList<int>& sizes);

    // Everything the program wrote to its standard error so far, for failure messages.
    QString log() const;
    // The visible windows and the standard error, for failure messages.
    std::string seen();
    // Adds, through the command line, an alarm ("важно …") for today at the wall-clock minute of `due` in the
    // desktop's zone.
    Answer addAlarm(const QDateTime& due);
    // Why the latest call to the program's probe got no answer (empty when it got one), for failure messages: a
    // probe that does not answer tells a busy or stuck program from one that answers without the thing asked for.
    QString probeFailure() const { return probeFailure_; }

private:
    QVariant probe(const QString& method, const QVariantList& arguments);

    Desktop& desktop_;
    std::unique_ptr<QProcess> process_;
    qint64 adopted_ = 0;  // the pid of an instance another start left running
    QString logFile_;
    QString probeFailure_;
    static inline int runs_ = 0;
};

// An X server of the test's own (Xvfb on a free display, without a window manager unless asked): without one a
// window shown there has no keyboard focus until the test gives it, as a person's click would, and loses it when
// the test moves it away, as going to another program does. Stopped when the object goes.
class XDisplay {
public:
    struct Options {
        QSize screen{1280, 800};
        // A window manager (openbox, as it comes) that frames every window with a title bar and borders.
        bool windowManager = false;
        // A white screen behind the windows (Xvfb -wr): what a window leaves unpainted shows white.
        bool whiteRoot = false;
    };
    XDisplay() : XDisplay(Options{}) {}
    explicit XDisplay(Options options);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Whether the display (and the window manager, when asked for) came; when not, the failure was added to the
    // test and `failure()` says which helper did not come and what it printed.
    bool isReady() const { return !name_.isEmpty(); }
    QString failure() const { return failure_; }
    QString name() const { return name_; }
    // Gives the focus to the visible window of the process `pid` (waits until it has it).
    bool focusWindowOf(qint64 pid);
    // Moves the focus to the root window: no program's window has it.
    bool focusNothing();
    // The visible window of the process `pid` with this title, as the window manager frames it: where the frame
    // stands on the screen, title bar and borders included; none while there is no such window or the window
    // manager has not told its frame yet.
    std::optional<QRect> frameOf(qint64 pid, const QString& title);
    // Moves that window as `xdotool windowmove` does (a person's drag, as the window manager carries it out).
    bool moveWindow(qint64 pid, const QString& title, const QPoint& to);
    // Presses and lets go of a key (an X key name: "Return", "Escape", "Tab") as a person does: it goes to the
    // window that has the keyboard.
    bool pressKey(const QString& key);
    // The title of the window that has the keyboard (empty when none has it or it has no title).
    QString activeWindowTitle();

private:
    bool run(const QString& program, const QStringList& arguments, QString* out = nullptr);
    bool xdotool(const QStringList& arguments, QString* out = nullptr) {
        return run(QStringLiteral("xdotool"), arguments, out);
    }
    QString windowOf(qint64 pid, const QString& title);
    QProcess server_;
    QProcess windowManager_;
    QTemporaryDir windowManagerHome_;
    QString name_;
    QString failure_;
};

// Seconds from the machine's now to the next time the wall clock of `zone` shows `wall` (for a clock offset).
qint64 secondsUntilWallTime(const QTime& wall, const QString& zone);
// Whether one of the windows is of a class whose name ends with `className`.
bool hasWindowOfClass(const QJsonArray& windows, const QString& className);

// Prints what a test measured and records it in the test's report.
void measured(const std::string& what, qint64 value, const char* unit);
// The first whole minute strictly after `at`.
QDateTime nextMinute(const QDateTime& at);
// The wall-clock time "HH:mm" of an instant in a zone.
QString wallTime(const QDateTime& at, const QString& zone);

// The window whose object name is `objectName` (an empty object when there is none).
QJsonObject windowNamed(const QJsonArray& windows, const QString& objectName);
// Whether a window of a class whose name ends with `className` holds a visible widget whose text contains `text`.
bool windowOfClassShows(const QJsonArray& windows, const QString& className, const QString& text);

// Whether a window description holds a visible widget whose text, accessible name or object name is `name`.
bool shows(const QJsonObject& window, const QString& name);
// A rectangle as the probe describes one: [x, y, width, height].
QRect probedRect(const QJsonValue& rect);
// Where the window of a window description stands on the desktop (its "geometry").
QRect geometryOf(const QJsonObject& window);

}  // namespace tavlin::e2e
