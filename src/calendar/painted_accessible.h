#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

class QWidget;

namespace tavlin {

// What a widget that paints its own elements (month cells, timeline cards and overflow chips) tells assistive
// technology about them: each element becomes an accessible child of the widget with its role, name, value and
// rectangle, and its default action does what a click does. The widget keeps the elements' texts ready (made
// when its data changes); the children read them live, so they follow every refresh.
class PaintedElements {
public:
    struct Element {
        QAccessible::Role role = QAccessible::Button;
        QRect rect;  // in the widget's coordinates
        QString name;
        QString value;
        QString description;
        bool selected = false;
    };

    virtual ~PaintedElements() = default;
    virtual int paintedCount() const = 0;
    virtual Element paintedElement(int index) const = 0;
    // The element's default action: what a click on it does.
    virtual void pressPainted(int index) = 0;

    // Makes QAccessible give every QWidget that is also PaintedElements an interface with these children; the
    // first call installs it, later calls do nothing. GUI thread.
    static void installAccessibility();
    // Tells assistive technology that the widget's elements changed (only while one listens).
    static void notifyChanged(QWidget* widget);
};

}  // namespace tavlin
