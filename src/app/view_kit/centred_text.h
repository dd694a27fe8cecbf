#pragma once

class QBoxLayout;
class QLabel;

namespace tavlin {

// Adds a word-wrapped label to a column, centred and at most its maximum width, so that it gets the height its
// lines need at the width it is given (a label added with an alignment is laid out at its size hint and cut).
void addCentredText(QBoxLayout* column, QLabel* label);

}  // namespace tavlin
