#include "shell/test_probe.h"

#include "shell/frame_log.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>

#include <chrono>
#include <optional>

namespace tavlin {
namespace {

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// The text a person reads on a widget, for the kinds that show one.
QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return plain(button->text());
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    return {};
}

QJsonArray rectArray(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// A widget's description; its "rect" is its place inside its window, so that a driver outside the program can point
// at it as a person would.
QJsonObject describe(const QWidget* widget) {
    QJsonObject out{{"class", QString::fromLatin1(widget->metaObject()->className())},
                    {"objectName", widget->objectName()},
                    {"accessibleName", widget->accessibleName()},
                    {"rect", rectArray(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()))}};
    const QString text = shownText(widget);
    if (!text.isEmpty()) out.insert("text", text);
    if (!widget->isEnabled()) out.insert("enabled", false);
    // A widget still fetching what it shows (a photo being decoded) says so, so a driver waits before judging it.
    if (widget->property("loading").toBool()) out.insert("loading", true);
    if (const auto* splitter = qobject_cast<const QSplitter*>(widget)) {
        QJsonArray sizes;
        for (int size : splitter->sizes()) sizes.append(size);
        out.insert("sizes", sizes);
    }
    return out;
}

QJsonObject describe(const QAction* action) {
    return {{"objectName", action->objectName()}, {"text", plain(action->text())}, {"enabled", action->isEnabled()}};
}

// The visible top-level windows; a modal dialog first, since a person can only reach that one while it is open.
QList<QWidget*> visibleWindows() {
    QList<QWidget*> windows;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) windows << modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != modal) windows << window;
    return windows;
}

QList<QWidget*> visibleWidgets(QWidget* window) {
    QList<QWidget*> shown;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisible() && !widget->isWindow()) shown << widget;
    return shown;
}

// Whether a widget answers to a name: its accessible name, its object name or the text it shows.
bool answersTo(const QWidget* widget, const QString& name) {
    if (name.isEmpty()) return false;
    if (widget->accessibleName() == name || widget->objectName() == name) return true;
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->placeholderText() == name;
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return edit->placeholderText() == name;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return edit->placeholderText() == name;
    return shownText(widget) == name;
}

// What the person saw paint, in order, from the first frame on: each paint of a text label and of a list's
// rows, with its place in the window, when it happened (milliseconds of the monotonic clock, comparable with
// the starter's) and the lists of the same parent it overlapped; and each frame of a window whose picture differs
// from the one before (kind "frame"), as the screen shows it. Bounded, so a long run cannot grow it.
class PaintLog : public QObject {
public:
    explicit PaintLog(QObject* parent) : QObject(parent) {
        qApp->installEventFilter(this);
        new FrameLog([this](const FrameLog::Frame& frame) { addFrame(frame); }, this);
    }

    QJsonArray entries() const { return entries_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || entries_.size() >= limit || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QJsonObject entry;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) return false;
            entry.insert("kind", "label");
            entry.insert("text", label->text());
            entry.insert("overlaps", overlappedLists(widget));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
                   view && view->viewport() == widget) {
            entry.insert("kind", "list");
            entry.insert("class", QString::fromLatin1(view->metaObject()->className()));
            entry.insert("rows", view->model() ? view->model()->rowCount(view->rootIndex()) : 0);
            widget = view;
        } else if (widget->isWindow()) {
            entry.insert("kind", "window");
        } else {
            return false;
        }
        const QWidget* window = widget->window();
        const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
        entry.insert(
            "at",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count());
        entry.insert("window", window->windowTitle());
        entry.insert("widget", QString::number(quintptr(widget), 16));
        entry.insert("rect", QJsonArray{place.x(), place.y(), place.width(), place.height()});
        entries_.append(entry);
        return false;
    }

private:
    static constexpr int limit = 20000;

    void addFrame(const FrameLog::Frame& frame) {
        if (entries_.size() >= limit) return;
        entries_.append(QJsonObject{{"kind", "frame"},
                                    {"at", frame.at},
                                    {"window", frame.window->windowTitle()},
                                    {"picture", QString::number(frame.picture, 16)}});
    }

    // Visible lists with rows beside the widget (same parent) that its place overlaps.
    static int overlappedLists(const QWidget* widget) {
        const QWidget* parent = widget->parentWidget();
        if (!parent) return 0;
        int count = 0;
        for (const QAbstractItemView* view : parent->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
            if (view->isVisible() && view->model() && view->model()->rowCount(view->rootIndex()) > 0 &&
                view->geometry().intersects(widget->geometry()))
                ++count;
        return count;
    }

    QJsonArray entries_;
};

class TestProbe : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.TestProbe")
public:
    explicit TestProbe(QObject* parent) : QObject(parent), paints_(new PaintLog(this)) {}

public Q_SLOTS:
    // Every paint of a label, a list or a window since the start (see PaintLog), oldest first.
    QString paints() const {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{"paints", paints_->entries()}}).toJson(QJsonDocument::Compact));
    }

    // Every visible top-level window: class, object name, title, whether it is active, its visible widgets and
    // the actions of its visible toolbars.
    QString windows() const {
        QJsonArray windows;
        for (QWidget* window : visibleWindows()) {
            QJsonArray widgets;
            QJsonArray actions;
            for (QWidget* widget : visibleWidgets(window)) {
                widgets.append(describe(widget));
                if (auto* toolbar = qobject_cast<QToolBar*>(widget))
                    for (QAction* action : toolbar->actions())
                        if (action->isVisible() && !action->isSeparator()) actions.append(describe(action));
            }
            windows.append(QJsonObject{
                {"class", QString::fromLatin1(window->metaObject()->className())},
                {"objectName", window->objectName()},
                {"windowTitle", window->windowTitle()},
                {"active", window->isActiveWindow()},
                {"modal", window->isModal()},
                {"geometry", rectArray(window->geometry())},
                // The least size its layout needs: a window smaller than that cuts its content.
                {"minimumSize", QJsonArray{window->minimumSizeHint().width(), window->minimumSizeHint().height()}},
                {"maximized", window->isMaximized()},
                {"widgets", widgets},
                {"toolbarActions", actions}});
        }
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"windows", windows}}).toJson(QJsonDocument::Compact));
    }

    // Types `text` into the visible, enabled field (one line, several lines of plain text, or rich text) that
    // answers to `name`, replacing what it held, one key after another. False when there is no such field.
    bool type(const QString& name, const QString& text) {
        QWidget* field = find<QLineEdit>(name);
        if (!field) field = find<QPlainTextEdit>(name);
        if (!field) field = find<QTextEdit>(name);
        if (!field) return false;
        field->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
            plain->selectAll();
        else
            static_cast<QTextEdit*>(field)->selectAll();
        if (text.isEmpty()) {
            key(field, Qt::Key_Backspace, {});
            return true;
        }
        for (const QChar c : text) key(field, 0, QString(c));
        return true;
    }

    // Presses the visible, enabled button that answers to `name`, clicks another widget that does, or triggers
    // the enabled action of a visible window (toolbar or menu) of that text or object name. False when there is
    // none.
    bool press(const QString& name) {
        if (QAbstractButton* button = find<QAbstractButton>(name)) {
            button->click();
            return true;
        }
        if (QWidget* widget = find<QWidget>(name)) {
            // A clickable card or row: a click of the left button in its middle.
            const QPointF middle = QRectF(widget->rect()).center();
            const QPointF global = widget->mapToGlobal(middle);
            QMouseEvent down(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &up);
            return true;
        }
        for (QWidget* window : visibleWindows()) {
            QList<QAction*> actions = window->actions();
            actions += window->findChildren<QAction*>();
            for (QAction* action : actions)
                if (action->isVisible() && action->isEnabled() &&
                    (plain(action->text()) == name || action->objectName() == name)) {
                    action->trigger();
                    return true;
                }
        }
        return false;
    }

    // Drags, as a person does with the mouse, the element that answers to `from` until its middle lies on the
    // middle of the element that answers to `to`, and lets go there. An element is a visible widget, or a part a
    // widget paints and names to assistive technology (a calendar card: its name, or the name up to its first
    // comma). False when either is not shown.
    bool drag(const QString& from, const QString& to) {
        const std::optional<Element> source = element(from);
        const std::optional<Element> target = element(to);
        if (!source || !target) return false;
        QWidget* widget = source->widget;
        const QPointF start = QRectF(source->rect).center();
        const QPointF end = QRectF(target->rect).center();
        const auto send = [widget](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, widget->mapFromGlobal(global), global, button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        constexpr int steps = 8;
        for (int step = 1; step <= steps; ++step)
            send(QEvent::MouseMove, start + (end - start) * step / steps, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        return true;
    }

    // Moves and resizes the visible window of that title as a window manager would (a size of 0 × 0: maximises
    // it). False when there is no such window.
    bool place(const QString& title, int x, int y, int width, int height) {
        for (QWidget* window : visibleWindows()) {
            if (window->windowTitle() != title) continue;
            if (width == 0 && height == 0) {
                window->showMaximized();
            } else {
                window->showNormal();
                window->setGeometry(x, y, width, height);
            }
            return true;
        }
        return false;
    }

    // Picks the entry `option` of the visible, enabled choice box that answers to `name`, as a person's pick in its
    // list does (the box reports it as activated). False when there is no such box or entry.
    bool choose(const QString& name, const QString& option) {
        QComboBox* box = find<QComboBox>(name);
        if (!box) return false;
        const int index = box->findText(option);
        if (index < 0) return false;
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        return true;
    }

    // Gives the parts of the visible splitter that answers to `name` these sizes, as dragging its handles would.
    bool split(const QString& name, const QList<int>& sizes) {
        QSplitter* splitter = find<QSplitter>(name);
        if (!splitter) return false;
        splitter->setSizes(sizes);
        return true;
    }

private:
    PaintLog* paints_;

    struct Element {
        QWidget* widget;
        QRect rect;  // global
    };

    std::optional<Element> element(const QString& name) const {
        for (QWidget* window : visibleWindows())
            for (QWidget* widget : visibleWidgets(window)) {
                if (answersTo(widget, name))
                    return Element{widget, QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())};
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
                if (!accessible) continue;
                for (int i = 0; i < accessible->childCount(); ++i) {
                    QAccessibleInterface* child = accessible->child(i);
                    // Parts the widget paints itself, not its child widgets (found on their own).
                    if (!child || (child->object() && child->object() != widget)) continue;
                    const QString named = child->text(QAccessible::Name);
                    if (named == name || named.startsWith(name + QStringLiteral(", ")))
                        return Element{widget, child->rect()};
                }
            }
        return std::nullopt;
    }

    template <class W>
    W* find(const QString& name) const {
        for (QWidget* window : visibleWindows())
            for (W* widget : window->findChildren<W*>())
                if (widget->isVisible() && widget->isEnabled() && answersTo(widget, name)) return widget;
        return nullptr;
    }

    static void key(QWidget* target, int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &up);
    }
};

}  // namespace

void installTestProbeIfAsked() {
    if (qEnvironmentVariable("VELMORA_TEST_PROBE") != QLatin1String("1")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* probe = new TestProbe(qApp);
    if (!bus.registerObject(QStringLiteral("/probe"), probe, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.velmora.TestProbe")))
        qWarning("test probe: cannot register on the session bus");
}

}  // namespace tavlin

#include "test_probe.moc"
