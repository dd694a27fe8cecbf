#pragma once

#include <QByteArrayView>
#include <QVariantMap>

namespace tavlin {

// The keys of an INI file that stand before any section or in [General], with their values, read by the rules
// QSettings writes its INI files by: "; comments", "%XX" and "%UXXXX" in keys, quotes, backslash escapes, an
// unquoted comma making a list, "@..." typed values. One rule differs: QSettings decodes a "@Variant(...)" or
// "@DateTime(...)" payload with QDataStream, which allocates whatever lengths inside it say, so a hand-written or
// hostile file can end the program; here such a payload is read only when it is one Boolean, integer or double.
// A value that reads as nothing (that payload otherwise, "@Invalid()") is an invalid QVariant. Keys holding "/"
// (or "\") name groups and are left out.
QVariantMap iniTopLevelKeys(QByteArrayView data);

}  // namespace tavlin
