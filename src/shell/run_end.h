#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tavlin {

// How a run ends, and that it says why. Every end passes here: Quit (the menus, the tray, the desktop session, an
// update's restart: every quit asked of the application is taken here instead of Qt closing the windows one by one,
// which a window that refuses its close, such as the alarm panel, would call off), SIGTERM, SIGINT and SIGHUP, the
// data folder gone and another instance holding the store.
//
// An end that the person or the session asks for lets each window on the screen that holds unsaved work
// (UnsavedWork) ask about it first, one after the other, sheets before the window under them: once each has saved or
// dropped its work the end goes on, while the person's "Отмена" keeps the run (a later end asks again). A second
// signal while a question waits ends at once, dropping only what was not saved. Nothing else holds an end back:
// ringing alarms stop and stay unanswered for the next start. Every end writes one line with its reason to standard
// error and to the program's log. GUI thread; one per run.
//
// While the questions wait, what rang steps back (silent, its panel hidden, so that no window above them takes
// what is meant for them) and comes back when the run goes on. A key the person pressed for the alarm is not an
// answer: an end asked while something rang takes no Return, Enter or Space in its questions until the person
// moved in them (Tab, an arrow key, the mouse).
class RunEnd : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // The windows on the screen that hold unsaved work, in the order they are asked (each also an UnsavedWork).
        std::function<std::vector<QWidget*>()> windows;
        // Runs once the end is certain, before the event loop returns: what must stop at once (alarms).
        std::function<void()> ending;
        // An end asked for is about to ask its windows: what rings steps back; true when something rang.
        std::function<bool()> asking;
        // The person kept their work and the run goes on: what stepped back comes back.
        std::function<void()> calledOff;
        // Returns from the event loop with this code.
        std::function<void(int code)> exit;
        // The reason's line, to standard error and to the program's log.
        std::function<void(const QString& line)> console;
        std::function<void(const QString& line)> log;
    };
    // The application's: its visible top-level windows that are UnsavedWork (the more windows above a window, the
    // earlier it is asked), QCoreApplication::exit, standard error and ProgramLog.
    static Environment defaultEnvironment();

    explicit RunEnd(Environment environment, QObject* parent = nullptr);

    // Takes every QEvent::Quit sent to the application from now on (QCoreApplication::quit): it becomes ask("Quit").
    void takeQuits();

    // An end asked for: the windows' questions first (see above). While one waits, another ask brings its window
    // forward and changes nothing else.
    void ask(const QString& reason);
    // SIGTERM, SIGINT or SIGHUP: an end asked for; the second while a question waits ends at once.
    void signal(int number);
    // Ends at once, asking nothing (what the run stands on is gone).
    void now(const QString& reason, int code = 0);

    // An end asked for waits for a window's answer.
    bool waiting() const { return pending_.has_value(); }
    // Return, Enter and Space answer no question (see above).
    bool keysHeld() const { return keyGuard_ != nullptr; }
    bool ended() const { return ended_; }
    // What a signal's number is called in the reason line.
    static QString signalReason(int number);
    // The reason's line of an end that comes before the run has its RunEnd (a signal while starting), written as
    // the default environment writes it.
    static void sayWhy(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askNext();
    void answered(quint64 turn, bool letGo);
    void finish(const QString& reason, int code);
    void holdKeys(bool hold);

    Environment environment_;
    std::optional<QString> pending_;  // the reason of the end that waits
    std::vector<QPointer<QWidget>> toAsk_;
    QPointer<QWidget> asking_;
    QMetaObject::Connection askingGone_;
    quint64 turn_ = 0;  // answers of an earlier question are not taken for the one asked now
    bool ended_ = false;
    QObject* keyGuard_ = nullptr;
};

}  // namespace tavlin
