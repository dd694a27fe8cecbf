#pragma once

#include <QString>

namespace tavlin {

// The one rule by which every replica merges a change into a record's state. Texts compare by UTF-16
// code units; numbers and strings are written as ECMAScript writes them, so every peer picks the same
// winner.
struct Merge {
    static bool less(const QString& a, const QString& b);
    static QString jsNumber(double x);
    static QString jsString(const QString& s);
};

}  // namespace tavlin
