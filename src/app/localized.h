#pragma once

#include <QString>

namespace tavlin {

// Looks a Russian text up in the string table of the language chosen now (LanguageState). The Russian text is
// its own key; a key without an entry in the chosen table is shown as written. Arguments fill %1, %2, ... in
// one pass, so an argument is never looked up or substituted again.
QString localized(const char* key);

// Arguments are texts: a number is formatted by the caller first.
template <typename... Args>
QString localized(const char* key, const Args&... args) {
    return localized(key).arg(QString(args)...);
}

// A text with a count: the table's plural form for `count`, with %n replaced by the count.
QString localizedCount(const char* key, int count);

// The same lookups in the table of an explicit language code, for texts built for another language.
QString localizedIn(const QString& code, const char* key, int count = -1);

}  // namespace tavlin
