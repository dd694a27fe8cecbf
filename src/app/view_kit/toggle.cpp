/*
 * Both constructors pass their arguments straight on to QCheckBox.
 */
#include "app/view_kit/toggle.h"

namespace tavlin {

Toggle::Toggle(QWidget* parent) : QCheckBox(parent) {}

Toggle::Toggle(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

}  // namespace tavlin
