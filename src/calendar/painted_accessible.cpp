/*
 * Exposes the elements that a widget paints by hand as accessible children of that widget. The
 * installed factory wraps a matching widget in PaintedWidgetInterface, which creates a
 * PaintedElementInterface for an index when it is first asked for. Questions and presses then go
 * through that index to the widget's PaintedElements methods. Both interface classes depend on one
 * numbering, with painted elements first and real child widgets after them.
 */
#include "calendar/painted_accessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavlin {

namespace {

// One painted element, a child of its widget's interface. It keeps only its index; every text and rectangle is
// read from the widget when asked, and it turns invalid once the widget is gone or has fewer elements.
class PaintedElementInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Both pointers refer to the same object, seen as a widget and as PaintedElements.
    PaintedElementInterface(QWidget* widget, PaintedElements* elements, int index)
        : widget_(widget), elements_(elements), index_(index) {}

    // widget_ is tested first: it becomes null when the widget dies, while elements_ would be left
    // dangling. The other methods rely on this check before they use elements_.
    bool isValid() const override { return widget_ && index_ < elements_->paintedCount(); }
    // A painted element has no QObject of its own, so Qt can find it again only by its registered
    // id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const PaintedElements::Element element = elements_->paintedElement(index_);
        switch (t) {
            case QAccessible::Name:
                return element.name;
            case QAccessible::Value:
                return element.value;
            case QAccessible::Description:
                return element.description;
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The size is kept and only the corner is moved to screen coordinates: a cell at (8, 20) in a
    // widget placed at (100, 200) is reported at (108, 220).
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = elements_->paintedElement(index_).rect;
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? elements_->paintedElement(index_).role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Returns early, since the lines below use the widget and the element.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !widget_->isVisible();
        state.disabled = !widget_->isEnabled();
        state.selectable = true;
        state.selected = elements_->paintedElement(index_).selected;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes, the action part lies at another address than
        // the object itself, and the caller gets a bare void pointer.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // Names other than the press action are ignored, and so is a press on an element that no
    // longer exists.
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) elements_->pressPainted(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return index_; }
    const QWidget* widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
    PaintedElements* elements_;
    int index_;
};

// The widget itself: its painted elements come first among its children, then its child widgets. The element
// interfaces are made on first use and kept until the widget's interface goes.
class PaintedWidgetInterface : public QAccessibleWidget {
public:
    PaintedWidgetInterface(QWidget* widget, PaintedElements* elements)
        : QAccessibleWidget(widget), elements_(elements) {}
    // The element interfaces live in Qt's registry, not in this object, so each one is removed
    // there by its id.
    ~PaintedWidgetInterface() override {
        for (QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
    }

    // With 42 cells and 2 child widgets the count is 44, and child(43) is the second child widget.
    int childCount() const override { return elements_->paintedCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        const int painted = elements_->paintedCount();
        if (index < 0) return nullptr;
        if (index >= painted) return QAccessibleWidget::child(index - painted);
        // The same index gives the same interface back, even if the element was missing for a
        // while in between.
        if (const auto found = children_.constFind(index); found != children_.constEnd()) {
            return QAccessible::accessibleInterface(*found);
        }
        auto* made = new PaintedElementInterface(widget(), elements_, index);
        children_.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const auto* element = dynamic_cast<const PaintedElementInterface*>(child)) {
            // Elements of another widget, or ones past the current count, are not children here.
            return element->widget() == widget() && element->isValid() ? element->index() : -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        // A miss has to stay -1; shifted by 42 cells it would turn into the valid index 41.
        return index < 0 ? -1 : elements_->paintedCount() + index;
    }
    // Takes screen coordinates, while the painted rectangles are local, hence the mapping. Where
    // rectangles overlap, the lowest index wins.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < elements_->paintedCount(); ++i) {
            if (elements_->paintedElement(i).rect.contains(local)) return child(i);
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    PaintedElements* elements_;
    mutable QHash<int, QAccessible::Id> children_;
};

// Null for an object that is not both a widget and PaintedElements lets Qt go on to its other
// factories.
QAccessibleInterface* paintedFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* elements = dynamic_cast<PaintedElements*>(widget);
    if (!elements) return nullptr;
    return new PaintedWidgetInterface(widget, elements);
}

}  // namespace

void PaintedElements::installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(paintedFactory);
}

void PaintedElements::notifyChanged(QWidget* widget) {
    // Without a listener there is no point in building the event.
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

}  // namespace tavlin
