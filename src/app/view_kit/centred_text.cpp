/*
 * Centres a label between two equal stretches in a row.
 */
#include "app/view_kit/centred_text.h"

#include <QBoxLayout>
#include <QLabel>

namespace tavlin {

void addCentredText(QBoxLayout* column, QLabel* label) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Outweighs the stretches 100 to 1, so they widen only once the label reaches its maximum.
    row->addWidget(label, 100);
    row->addStretch(1);
    column->addLayout(row);
}

}  // namespace tavlin
