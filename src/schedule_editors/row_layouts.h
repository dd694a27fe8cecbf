#pragma once

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace tavlin {

// The two arrangements of the schedule editors' form rows. In one line (ordinary text sizes) a row is its label,
// a flexible space and its control, 12 apart. At an accessibility text size (`isAccessibilityTextSize` of the
// view kit) the row stacks at the leading edge: the label above, the control below it and as wide as the row, so
// that a wide sheet's form uses its width. Each call replaces the host's layout (its widgets stay) and places the
// widgets at once, also while shown.
namespace RowLayouts {

// A new one-line layout on `host` with the rows' insets, for rows arranged by hand.
QHBoxLayout* line(QWidget* host);

// A label and its control (a picker, a stepper); stacked 4 apart.
void labelled(QWidget* host, QLabel* label, QWidget* control, bool stacked);

// A switch and its picker. In one line: the title, a flexible space, the picker and the switch. Stacked, 8
// apart: the title with the switch at the trailing edge (where every switch of the form stands), the picker
// below them.
void switched(QWidget* host, QLabel* title, QWidget* picker, QCheckBox* toggle, bool stacked);

// Places the widgets of the host's new layout now and lets the parent's layout take the host's new size.
void settle(QWidget* host);

}  // namespace RowLayouts
}  // namespace tavlin
