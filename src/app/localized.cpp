/*
 * Looks texts up in a language's string table and picks the plural form for counts. The functions
 * without a code argument ask LanguageState for it at each call, so nothing here remembers the
 * language. Plural rules are shared by the whole process in one cache behind a mutex.
 */
#include "app/localized.h"

#include "app/language_state.h"
#include "store/app_language.h"

#include <unicode/plurrule.h>

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

#include <climits>
#include <memory>

namespace tavlin {

namespace {

std::shared_ptr<const LocalizationBundle> bundleOf(const QString& code) {
    return AppLanguage::bundle(AppBundle::main().path, code);
}

struct PluralRulesCache {
    QMutex lock;
    QHash<QString, std::shared_ptr<icu::PluralRules>> rules;
};

PluralRulesCache& pluralRulesCache() {
    static PluralRulesCache cache;
    return cache;
}

std::shared_ptr<icu::PluralRules> pluralRules(const QString& code) {
    auto& cache = pluralRulesCache();
    // Held while the rules are built, so two threads asking for a new code do not build them
    // twice.
    QMutexLocker locker(&cache.lock);
    const auto found = cache.rules.constFind(code);
    if (found != cache.rules.cend()) return *found;
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(code.toUtf8().constData()), status));
    if (U_FAILURE(status)) rules.reset();
    // A failure is stored as null too: it is not tried again, and pluralCategory answers "other"
    // for that code.
    cache.rules.insert(code, rules);
    return rules;
}

}  // namespace

QString languageOfLocale(const QString& locale) {
    // Cuts at the first separator, so "C.UTF-8" gives "C"; a name without one is returned whole.
    const qsizetype cut = locale.indexOf(QRegularExpression(QStringLiteral("[-_@.]")));
    return cut < 0 ? locale : locale.left(cut);
}

QString pluralCategory(const QString& code, int64_t count) {
    const auto rules = pluralRules(code);
    if (!rules) return QStringLiteral("other");
    // PluralRules is immutable once built; select is safe from any thread.
    const bool small = count >= INT32_MIN && count <= INT32_MAX;
    // 3000000000 is above INT32_MAX, so it takes the double overload instead of being cut to 32
    // bits.
    const icu::UnicodeString category =
        small ? rules->select(static_cast<int32_t>(count)) : rules->select(static_cast<double>(count));
    return QString(reinterpret_cast<const QChar*>(category.getBuffer()), category.length());
}

QString localizedCountIn(const QString& code, const char* key, int64_t count) {
    const QString text = QString::fromUtf8(key);
    const auto bundle = bundleOf(code);
    const QByteArray category = pluralCategory(code, count).toLatin1();
    auto form = bundle->entry(text, category.constData());
    // In Russian 21 asks for "one" and 5 for "many". A key used for want of any form still gets
    // its %n filled below.
    if (!form && category != "other") form = bundle->entry(text, "other");
    QString result = form.value_or(text);
    // The count as the language writes numbers ("4 117", "4,117").
    result.replace(QLatin1String("%n"), QLocale(code).toString(static_cast<qlonglong>(count)));
    return result;
}

QString localizedAs(const char* key, const char* sense) {
    const QString text = QString::fromUtf8(key);
    const auto bundle = bundleOf(LanguageState::shared().code());
    if (auto entry = bundle->entry(text, sense)) return *entry;
    return bundle->entry(text).value_or(text);
}

QString localized(const char* key) {
    return localizedIn(LanguageState::shared().code(), key);
}

QString localizedCount(const char* key, int64_t count) {
    return localizedCountIn(LanguageState::shared().code(), key, count);
}

}  // namespace tavlin
