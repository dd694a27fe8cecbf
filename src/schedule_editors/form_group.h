#pragma once

#include <QFrame>
#include <QLabel>

namespace tavlin::FormGroup {

// The framed surface of one form section (the base colour, a styled panel), as the other forms draw it.
QFrame* frame(QWidget* parent);
// A section header: subheadline size, in the placeholder colour.
QLabel* header(QWidget* parent);
// A thin line between two rows of a section.
QFrame* separator(QWidget* parent);

}  // namespace tavlin::FormGroup
