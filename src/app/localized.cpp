#include "app/localized.h"

#include "app/language_state.h"
#include "store/app_language.h"

namespace tavlin {

QString localizedIn(const QString& code, const char* key, int count) {
    const QString text = QString::fromUtf8(key);
    const auto bundle = AppLanguage::bundle(AppBundle::main().path, code);
    QString result = bundle->entry(text, count).value_or(text);
    if (count >= 0) result.replace(QLatin1String("%n"), QString::number(count));
    return result;
}

QString localized(const char* key) { return localizedIn(LanguageState::shared().code(), key); }

QString localizedCount(const char* key, int count) {
    return localizedIn(LanguageState::shared().code(), key, count);
}

}  // namespace tavlin
