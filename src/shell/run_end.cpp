/*
 * Turns requests to end the program into a sequence of questions and one exit. ask takes a
 * snapshot of the windows with unsaved work, askNext puts the question to one of them, and
 * answered either calls the end off or queues askNext for the next; finish runs the ending hook
 * and leaves the event loop. pending_ marks an end under way and ended_ a final one, while turn_
 * ties an answer to its question.
 */
#include "shell/run_end.h"

#include "app/view_kit/unsaved_work.h"
#include "platform/program_log.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <utility>

namespace tavlin {

namespace {

// Counts the windows among the parents, passing over plain child widgets: a main window gives 0, a
// sheet over it 1, a dialog over that sheet 2.
int windowsAbove(const QWidget* window) {
    int count = 0;
    for (const QWidget* above = window->parentWidget(); above; above = above->parentWidget())
        if (above->isWindow()) ++count;
    return count;
}

// Takes Return, Enter and Space away from every widget until the person moves among the controls (Tab, an arrow
// key, a mouse press): then it lets go of the keys and says so.
class KeyGuard : public QObject {
public:
    KeyGuard(QObject* parent, std::function<void()> movedOn) : QObject(parent), movedOn_(std::move(movedOn)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key reaches the QWindow before it reaches a widget; the filter waits for the widget's
        // turn.
        if (!watched->isWidgetType()) return false;
        switch (event->type()) {
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                    // Taken here, so that no shortcut and no button hears it either.
                    event->accept();
                    return true;
                }
                const bool moves = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left ||
                                   key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
                // The press alone counts, since a release may belong to a key that went down
                // before the guard was there. The key is passed on, so it still moves the focus.
                if (moves && event->type() == QEvent::KeyPress) movedOn();
                return false;
            }
            case QEvent::MouseButtonPress:
                movedOn();
                return false;
            default:
                return false;
        }
    }

private:
    void movedOn() {
        // Once: what it runs takes this guard away.
        if (auto moved = std::exchange(movedOn_, nullptr)) moved();
    }
    std::function<void()> movedOn_;
};

}  // namespace

RunEnd::Environment RunEnd::defaultEnvironment() {
    Environment environment;
    environment.windows = [] {
        std::vector<QWidget*> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && dynamic_cast<UnsavedWork*>(window)) windows.push_back(window);
        // Deeper windows come first; a stable sort leaves windows of equal depth in the order Qt
        // listed them.
        std::stable_sort(windows.begin(), windows.end(),
                         [](const QWidget* a, const QWidget* b) { return windowsAbove(a) > windowsAbove(b); });
        return windows;
    };
    environment.ending = [] {};
    // exit, unlike quit, sends no Quit event, so the end does not come back through the event
    // filter as a new request.
    environment.exit = [](int code) { QCoreApplication::exit(code); };
    environment.console = [](const QString& line) { QTextStream(stderr) << "velmora: " << line << Qt::endl; };
    environment.log = [](const QString& line) { ProgramLog::write(line); };
    return environment;
}

RunEnd::RunEnd(Environment environment, QObject* parent) : QObject(parent), environment_(std::move(environment)) {}

void RunEnd::takeQuits() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool RunEnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        ask(QStringLiteral("Quit"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString RunEnd::signalReason(int number) {
    switch (number) {
        case SIGTERM:
            return QStringLiteral("SIGTERM (log-out, shut-down or kill)");
        case SIGINT:
            return QStringLiteral("SIGINT (Ctrl+C)");
        case SIGHUP:
            return QStringLiteral("SIGHUP (the terminal closed)");
        default:
            return QStringLiteral("signal %1").arg(number);
    }
}

void RunEnd::sayWhy(const QString& reason) {
    const Environment environment = defaultEnvironment();
    const QString line = QStringLiteral("ending: ") + reason;
    environment.console(line);
    environment.log(line);
}

void RunEnd::ask(const QString& reason) {
    if (ended_) return;
    if (pending_) {
        if (asking_) {
            asking_->raise();
            asking_->activateWindow();
        }
        return;
    }
    pending_ = reason;
    toAsk_.clear();
    // Held as QPointers because a window may be destroyed while an earlier one is still being
    // asked.
    for (QWidget* window : environment_.windows()) toAsk_.emplace_back(window);
    // Runs before the first question appears, so a key already on its way to the alarm finds the
    // guard in place.
    if (environment_.asking && environment_.asking()) holdKeys(true);
    askNext();
}

void RunEnd::signal(int number) {
    if (ended_) return;
    if (pending_) {
        // Here the waiting question is not answered at all; it makes no difference whether the
        // first request was a signal or a Quit.
        finish(signalReason(number) + QStringLiteral(", again while a question waited (unsaved work dropped)"), 0);
        return;
    }
    ask(signalReason(number));
}

void RunEnd::now(const QString& reason, int code) {
    finish(reason, code);
}

void RunEnd::askNext() {
    QObject::disconnect(askingGone_);
    asking_ = nullptr;
    while (!toAsk_.empty()) {
        const QPointer<QWidget> window = toAsk_.front();
        toAsk_.erase(toAsk_.begin());
        // The snapshot may be old by now: a window destroyed or hidden since then is passed over
        // without a question.
        auto* work = window && window->isVisible() ? dynamic_cast<UnsavedWork*>(window.data()) : nullptr;
        if (!work) continue;
        // Each question gets its own number. The first is 1, its answer raises turn_ to 2, and the
        // next question is 3, so a second answer carrying 1 no longer matches.
        const quint64 turn = ++turn_;
        asking_ = window;
        // A window that goes before it answers holds nothing any more.
        askingGone_ = connect(window, &QObject::destroyed, this, [this, turn] { answered(turn, true); });
        // Asked from the tray or by a signal, the question is seen over whatever is in front.
        window->raise();
        window->activateWindow();
        // Called last, with asking_, turn_ and the destroyed connection already set, because the
        // window may answer before letGo returns. The QPointer covers an answer that comes after
        // this object is gone.
        work->letGo([self = QPointer<RunEnd>(this), turn](bool letGo) {
            if (self) self->answered(turn, letGo);
        });
        return;
    }
    if (pending_) finish(*pending_, 0);
}

void RunEnd::answered(quint64 turn, bool letGo) {
    // Drops an answer that comes after the end is final, after it was called off, or for an
    // earlier question.
    if (ended_ || !pending_ || turn != turn_) return;
    ++turn_;  // one answer per question
    QObject::disconnect(askingGone_);
    if (!letGo) {
        // The person keeps the work: the run goes on.
        asking_ = nullptr;
        toAsk_.clear();
        pending_.reset();
        holdKeys(false);
        // Called after the state is reset, so an ask made from this hook starts a new round.
        if (environment_.calledOff) environment_.calledOff();
        return;
    }
    // The next window once this one has closed (its answer may come just before it does).
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because a signal may have ended the run between the answer and this
            // queued call.
            if (!ended_ && pending_) askNext();
        },
        Qt::QueuedConnection);
}

void RunEnd::finish(const QString& reason, int code) {
    if (ended_) return;
    // Set before the hooks run: an ask, signal or now that one of them triggers returns at once,
    // and the exit happens a single time.
    ended_ = true;
    pending_.reset();
    holdKeys(false);
    const QString line = QStringLiteral("ending: ") + reason;
    if (environment_.console) environment_.console(line);
    if (environment_.log) environment_.log(line);
    if (environment_.ending) environment_.ending();
    // Called without a test, as windows is in ask, so an Environment must supply both; the other
    // hooks may be left empty.
    environment_.exit(code);
}

void RunEnd::holdKeys(bool hold) {
    if (!hold) {
        // Deleted later: it may be what is calling this, from its event filter.
        if (keyGuard_) {
            // Removed at once, since deleteLater waits for the event loop and the guard would go
            // on taking keys until then.
            QCoreApplication::instance()->removeEventFilter(keyGuard_);
            keyGuard_->deleteLater();
        }
        keyGuard_ = nullptr;
        return;
    }
    // A guard already in place is kept, so there is at most one. It calls holdKeys(false) itself
    // when the person moves, while the question stays open.
    if (!keyGuard_) keyGuard_ = new KeyGuard(this, [this] { holdKeys(false); });
}

}  // namespace tavlin
