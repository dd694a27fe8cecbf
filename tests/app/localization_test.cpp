#include "app/localized.h"
#include "language_fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <map>

namespace tavlin {
namespace {

using Localization = testsupport::LanguageFixture;

TEST_F(Localization, ChoiceSelectsTheTableAtOnce) {
    choose(AppLanguage::en);
    EXPECT_EQ(localized("Нет доступа к файлу."), QStringLiteral("No access to the file."));
    choose(AppLanguage::ru);
    EXPECT_EQ(localized("Нет доступа к файлу."), QStringLiteral("Нет доступа к файлу."));
    choose(AppLanguage::en);
    EXPECT_EQ(localized("Нет доступа к файлу."), QStringLiteral("No access to the file."));
}

TEST_F(Localization, SystemChoiceFollowsTheSystemLanguagesNotTheStoredOnes) {
    setSystem({QStringLiteral("uk-UA"), QStringLiteral("ru-RU")}, QStringLiteral("uk_UA"));
    choose(AppLanguage::en);
    choose(AppLanguage::system);
    EXPECT_EQ(LanguageState::shared().code(), QStringLiteral("ru"));
    EXPECT_EQ(localized("Нет доступа к файлу."), QStringLiteral("Нет доступа к файлу."));
    EXPECT_EQ(AppLanguage::acceptLanguage(), QStringLiteral("ru"));
}

TEST_F(Localization, MissingEnglishEntryShowsTheRussianKey) {
    choose(AppLanguage::en);
    EXPECT_EQ(localized("Текст, которого нет в таблице"), QStringLiteral("Текст, которого нет в таблице"));
}

TEST_F(Localization, ArgumentsAreFilledInOnePassAndNeverLookedUp) {
    choose(AppLanguage::en);
    EXPECT_EQ(localized("Удалено: «%1»", QStringLiteral("Молоко")), QStringLiteral("Deleted: “Молоко”"));
    // A title that is itself a key, or holds a placeholder, stays as typed.
    EXPECT_EQ(localized("Удалено: «%1»", QStringLiteral("Дни рождения %1")),
              QStringLiteral("Deleted: “Дни рождения %1”"));
    EXPECT_EQ(localized("%1 и %2", QStringLiteral("%2"), QStringLiteral("б")), QStringLiteral("%2 и б"));
    choose(AppLanguage::ru);
    EXPECT_EQ(localized("Удалено: «%1»", QString()), QStringLiteral("Удалено: «»"));
}

TEST_F(Localization, CountsReplacePercentN) {
    EXPECT_EQ(localizedCount("%n из списка", 5), QStringLiteral("5 из списка"));
    choose(AppLanguage::en);
    EXPECT_EQ(localizedCount("%n из списка", 21), QStringLiteral("21 из списка"));
}

TEST_F(Localization, ChoosingTheCurrentChoiceWritesAndSignalsNothing) {
    choose(AppLanguage::en);
    int codeSignals = 0;
    int choiceSignals = 0;
    auto a = QObject::connect(&LanguageState::shared(), &LanguageState::codeChanged, [&] { ++codeSignals; });
    auto b = QObject::connect(&LanguageState::shared(), &LanguageState::choiceChanged, [&] { ++choiceSignals; });
    // The stored choice is changed underneath: choosing "en" again must not write it back.
    SharedContainer::groupDefaults(AppBundle::main())
        ->setValue(QStringLiteral("tavlin.appLanguage"), QStringLiteral("ru"));
    choose(AppLanguage::en);
    EXPECT_EQ(codeSignals, 0);
    EXPECT_EQ(choiceSignals, 0);
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::ru));
    // system resolving to the same code: the choice changes, the code does not.
    setSystem({QStringLiteral("en-GB")}, QStringLiteral("en_GB"));
    choose(AppLanguage::system);
    EXPECT_EQ(choiceSignals, 1);
    EXPECT_EQ(codeSignals, 0);
    choose(AppLanguage::ru);
    EXPECT_EQ(codeSignals, 1);
    QObject::disconnect(a);
    QObject::disconnect(b);
}

TEST_F(Localization, CountFormsFollowTheLanguagesPluralRules) {
    struct Case {
        AppLanguage language;
        int64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {AppLanguage::ru, 1, "Каждый 1 день"},   {AppLanguage::ru, 2, "Каждые 2 дня"},
        {AppLanguage::ru, 4, "Каждые 4 дня"},    {AppLanguage::ru, 5, "Каждые 5 дней"},
        {AppLanguage::ru, 11, "Каждые 11 дней"}, {AppLanguage::ru, 12, "Каждые 12 дней"},
        {AppLanguage::ru, 21, "Каждый 21 день"}, {AppLanguage::ru, 22, "Каждые 22 дня"},
        {AppLanguage::ru, 0, "Каждые 0 дней"},   {AppLanguage::ru, 111, "Каждые 111 дней"},
        {AppLanguage::en, 1, "Every 1 day"},     {AppLanguage::en, 2, "Every 2 days"},
        {AppLanguage::en, 21, "Every 21 days"},  {AppLanguage::en, 0, "Every 0 days"},
    };
    for (const Case& c : cases) {
        choose(c.language);
        EXPECT_EQ(localizedCount("Каждые %n дней", c.count), QString::fromUtf8(c.expected)) << c.count;
    }
    EXPECT_EQ(localizedCountIn(QStringLiteral("ru"), "%n раз", 3), QStringLiteral("3 раза"));
    EXPECT_EQ(localizedCountIn(QStringLiteral("en"), "%n раз", 3), QStringLiteral("3 times"));
}

TEST(PluralCategory, IcuRulesPerLanguage) {
    struct Case {
        const char* code;
        int64_t count;
        const char* category;
    };
    const Case cases[] = {
        {"ru", 1, "one"},  {"ru", 21, "one"},  {"ru", 11, "many"}, {"ru", 3, "few"},    {"ru", 14, "many"},
        {"ru", 0, "many"}, {"ru", 104, "few"}, {"en", 1, "one"},   {"en", 21, "other"}, {"en", 0, "other"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pluralCategory(QString::fromLatin1(c.code), c.count), QLatin1String(c.category))
            << c.code << " " << c.count;
    }
    EXPECT_EQ(languageOfLocale(QStringLiteral("ru_DE")), QStringLiteral("ru"));
    EXPECT_EQ(languageOfLocale(QStringLiteral("en-US")), QStringLiteral("en"));
}

// A string table read from its source file: (key, disambiguation) -> translation; empty when unfinished.
using Table = std::map<std::pair<QString, QString>, QString>;

Table readTable(const char* name) {
    Table table;
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/translations/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QXmlStreamReader xml(&file);
    QString source;
    QString comment;
    int sources = 0;  // per message: exactly one source before its translation (a bad merge leaves two)
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
            comment.clear();
            sources = 0;
        }
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            EXPECT_EQ(++sources, 1) << name << ": a message with a second source: " << source.toStdString();
        }
        if (xml.name() == QLatin1String("comment")) comment = xml.readElementText();
        if (xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            table[{source, comment}] = unfinished ? QString() : translation;
        }
    }
    EXPECT_FALSE(xml.hasError()) << name << ": " << xml.errorString().toStdString();
    return table;
}

QStringList placeholders(const QString& text) {
    QStringList found;
    static const QRegularExpression pattern(QStringLiteral("%(L?\\d+|n|@|lld)"));
    for (auto it = pattern.globalMatch(text); it.hasNext();) found << it.next().captured(0);
    found.sort();
    return found;
}

// The keys the sources look up: plain texts, and count texts (looked up by plural category).
struct SourceKeys {
    QStringList plain;
    QStringList counts;
};

SourceKeys keysInSources() {
    SourceKeys keys;
    static const QRegularExpression call(
        QStringLiteral("\\b(localized|localizedIn|localizedAs|textKey|localizedCount|localizedCountIn|countKey)\\(\\s*"
                       "(?:[A-Za-z_:().]+\\s*,\\s*)?\"((?:[^\"\\\\]|\\\\.)*)\""));
    QDirIterator files(QStringLiteral(VELMORA_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const bool count = match.captured(1).contains(QLatin1String("ount"));
            (count ? keys.counts : keys.plain) << match.captured(2);
        }
    }
    keys.plain.removeDuplicates();
    keys.counts.removeDuplicates();
    return keys;
}

// Every category ICU's rules of the language give some count, "other" included.
QStringList categoriesOf(const QString& code) {
    QStringList categories{QStringLiteral("other")};
    for (int64_t count = 0; count <= 1000; ++count) categories << pluralCategory(code, count);
    categories.removeDuplicates();
    return categories;
}

// Every text the application looks up must have an English entry with the same placeholders; every count text
// needs a form for each plural category of English and of Russian, each with the key's placeholders.
TEST(TranslationTable, EveryKeyHasAnEnglishEntryWithTheSamePlaceholders) {
    const Table english = readTable("velmora_en.ts");
    const Table russian = readTable("velmora_ru.ts");
    const SourceKeys keys = keysInSources();
    ASSERT_FALSE(keys.plain.isEmpty());
    for (const QString& key : keys.plain) {
        const auto entry = english.find({key, QString()});
        ASSERT_NE(entry, english.end()) << "no English entry for: " << key.toStdString();
        EXPECT_FALSE(entry->second.isEmpty()) << "empty English entry for: " << key.toStdString();
        EXPECT_EQ(placeholders(entry->second), placeholders(key)) << key.toStdString();
        EXPECT_FALSE(key.contains(QLatin1String("%@")) || key.contains(QLatin1String("%lld"))) << key.toStdString();
    }
    const std::pair<const Table*, QString> tables[] = {{&english, QStringLiteral("en")},
                                                       {&russian, QStringLiteral("ru")}};
    for (const QString& key : keys.counts) {
        EXPECT_TRUE(key.contains(QLatin1String("%n"))) << key.toStdString();
        for (const auto& [table, code] : tables) {
            for (const QString& category : categoriesOf(code)) {
                const auto entry = table->find({key, category});
                ASSERT_NE(entry, table->end()) << "no " << code.toStdString() << " form '" << category.toStdString()
                                               << "' for: " << key.toStdString();
                EXPECT_FALSE(entry->second.isEmpty()) << key.toStdString();
                EXPECT_EQ(placeholders(entry->second), placeholders(key)) << key.toStdString();
            }
        }
    }
    for (const auto& table : {english, russian}) {
        for (const auto& [key, translation] : table) {
            EXPECT_EQ(placeholders(translation), placeholders(key.first)) << key.first.toStdString();
        }
    }
}

// One action, one English name: a key that only adds an ellipsis ("…", the action asks more) or a shortcut in
// parentheses to another key is translated as that key's translation with the same addition, so that the tray, the
// menus and the buttons do not name one action in two ways ("New Entry…" beside "New entry").
TEST(TranslationTable, AnEllipsisOrAShortcutAddedToAKeyIsAddedToItsTranslation) {
    const Table english = readTable("velmora_en.ts");
    static const QRegularExpression addition(QStringLiteral("^(.+?)(…| \\((?:Ctrl|Shift|Alt)\\+[^)]*\\))$"));
    int pairs = 0;
    for (const auto& [key, translation] : english) {
        const QRegularExpressionMatch match = addition.match(key.first);
        if (!match.hasMatch() || translation.isEmpty()) continue;
        const auto base = english.find({match.captured(1), key.second});
        if (base == english.end() || base->second.isEmpty()) continue;
        ++pairs;
        EXPECT_EQ(translation, base->second + match.captured(2)) << key.first.toStdString();
    }
    EXPECT_GT(pairs, 0);  // the table has such pairs: the check above ran
}

// English names actions, fields, titles and headers in sentence case, as the Russian keys do ("Sign in", not
// "Sign In"): after the first word of a sentence only names begin with a capital. Words quoted from another
// application's interface (“Run Immediately”) are its own and left as they stand.
TEST(TranslationTable, EnglishWritesInSentenceCase) {
    static const QStringList nameList{
        QStringLiteral("Velmora"),    QStringLiteral("Inbox"),    QStringLiteral("Settings"),
        QStringLiteral("Apple"),      QStringLiteral("Google"),   QStringLiteral("Telegram"),
        QStringLiteral("CarPlay"),    QStringLiteral("Mac"),      QStringLiteral("Shortcuts"),
        QStringLiteral("Automation"), QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
        QStringLiteral("Wednesday"),  QStringLiteral("Thursday"), QStringLiteral("Friday"),
        QStringLiteral("Saturday"),   QStringLiteral("Sunday")};
    static const QRegularExpression quoted(QStringLiteral("“[^”]*”"));
    static const QRegularExpression sentenceBreak(QStringLiteral("[.!?:;→(\\n]"));
    static const QRegularExpression capitalised(QStringLiteral("^([A-Z][a-z]+)(?:'s)?[,…]*$"));
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    const Table english = readTable("velmora_en.ts");
    for (const auto& [key, translation] : english) {
        QString text = translation;
        text.replace(quoted, QStringLiteral("."));
        for (const QString& sentence : text.split(sentenceBreak, Qt::SkipEmptyParts)) {
            bool first = true;
            for (const QString& word : sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (!word.contains(letter)) continue;  // a symbol before the text ("✓ Notification set…")
                const QRegularExpressionMatch match = capitalised.match(word);
                if (!first && match.hasMatch() && !nameList.contains(match.captured(1))) {
                    ADD_FAILURE() << "\"" << translation.toStdString() << "\": " << word.toStdString();
                }
                first = false;
            }
        }
    }
}

}  // namespace
}  // namespace tavlin
