#pragma once

#include "app/string_table.h"

#include <QString>

#include <cstdint>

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

// A text with a count ("Каждые %n дней"): the form that the plural rules of the language (ICU's: one, few, many,
// other in Russian; one, other in English) pick for `count`, with %n replaced by the count. The forms are entries
// of the key, each told apart by its category name, in the table of each language (Russian included: the key is
// only the form a table falls back to). A missing category falls back to the "other" form, then to the key.
// Every key passed here needs the forms of both tables (the translation test checks them).
QString localizedCount(const char* key, int64_t count);

// The same lookups in the table of an explicit language code, for texts built for another language
// (`localizedIn` in string_table.h).
QString localizedCountIn(const QString& code, const char* key, int64_t count);

// A key that reads apart in two places of the interface ("Вид": the View menu and the kind picker): the table's
// entry of the key told apart by `sense`, else its plain entry, else the key.
QString localizedAs(const char* key, const char* sense);

// Marks a count key kept in a table for a later lookup by `localizedCount`/`localizedCountIn`, so the translation
// test finds it (`textKey` in string_table.h marks the others).
constexpr const char* countKey(const char* key) {
    return key;
}

// The plural category ICU's rules give `count` in a language ("one", "few", "many" or "other"); "other" when the
// language has no rules. Rules are built once per code.
QString pluralCategory(const QString& code, int64_t count);

// The language code of an ICU locale name ("ru" of "ru_DE", "en" of "en-US").
QString languageOfLocale(const QString& locale);

}  // namespace tavlin
