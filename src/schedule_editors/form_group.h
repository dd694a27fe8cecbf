#pragma once

#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>

namespace tavlin::FormGroup {

// The framed surface of one form section (the base colour, a styled panel), as the other forms draw it.
QFrame* frame(QWidget* parent);
// A section header: subheadline size, in the placeholder colour.
QLabel* header(QWidget* parent);
// Makes a date picker show its day in the chosen language's locale (day, abbreviated month, year).
void localizeDatePicker(QDateTimeEdit* picker);
// A thin line between two rows of a section.
QFrame* separator(QWidget* parent);

}  // namespace tavlin::FormGroup
