/*
 * Reads one language's string table from the application's bundle, falling back to the key itself
 * as text.
 */
#include "app/string_table.h"

#include "store/app_language.h"
#include "store/shared_container.h"

namespace tavlin {

QString localizedIn(const QString& code, const char* key) {
    const QString text = QString::fromUtf8(key);
    return AppLanguage::bundle(AppBundle::main().path, code)->entry(text).value_or(text);
}

}  // namespace tavlin
