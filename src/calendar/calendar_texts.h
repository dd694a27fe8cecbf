#pragma once

#include <QString>

#include <cstdint>

namespace tavlin {

// Accessibility texts of the calendar's painted elements, in the interface language with its plural forms.

// The value of a month cell: how many entries its day holds (all of them, not only those shown as dots).
QString monthCellEntriesValue(int64_t count);

// The label of a timeline overflow chip: how many entries it hides.
QString overflowChipLabel(int64_t hidden);

}  // namespace tavlin
