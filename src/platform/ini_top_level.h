#pragma once

#include <QByteArrayView>
#include <QVariantMap>

namespace tavlin {

// The keys of an INI file that stand before any section or in [General], with their values, read by the rules
// QSettings writes its INI files by: "; comments", "%XX" and "%UXXXX" in keys, quotes, backslash escapes, an
// unquoted comma making a list, "@..." typed values. One rule differs: QSettings decodes a "@Variant(...)" or
// "@DateTime(...)" payload with QDataStream, which allocates whatever lengths inside it say, so a hand-written or
// hostile file can end the program; here such a payload is read only when it is one Boolean, integer or double.
// A "@DateTime(...)" payload is read when it is a date and time in local time, UTC or an offset from UTC.
// A value that reads as nothing (that payload otherwise, "@Invalid()") is an invalid QVariant. Keys holding "/"
// (or "\") name groups and are left out.
QVariantMap iniTopLevelKeys(QByteArrayView data);

// The sections of an INI file other than [General], as they stand (each from its "[" line to the next section,
// ended by a line break), so that a file written again keeps what it held beside the top-level keys.
QByteArray iniOtherSections(QByteArrayView data);

}  // namespace tavlin
