#pragma once

#include <QString>

namespace tavlin {

// Looks a Russian text up in the string table of the language `code`; a key without an entry there is shown as
// written. Needs nothing but Qt Core, so the `velmora` command looks its own sentences up with it too.
QString localizedIn(const QString& code, const char* key);

// Marks a key kept in a table for a later lookup by `localized`/`localizedIn`, so the translation test finds it.
constexpr const char* textKey(const char* key) {
    return key;
}

}  // namespace tavlin
