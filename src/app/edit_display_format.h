#pragma once

#include <QString>

namespace tavlin {

// The display format for Qt's date and time edits that writes what the locale's own pattern for an ICU date
// skeleton writes ("yMMMd", "jmm", "yMMMdjmm"), so that the edits show dates and times as every other text does.
// Fields Qt's edits cannot show (eras and the like) are left out.
QString editDisplayFormat(const char* skeleton, const QString& locale);

}  // namespace tavlin
