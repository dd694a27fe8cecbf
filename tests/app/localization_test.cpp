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
    EXPECT_EQ(localized("Удалено: «%1»", QStringLiteral("Дни рождения %1")), QStringLiteral("Deleted: “Дни рождения %1”"));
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
    SharedContainer::groupDefaults(AppBundle::main())->setValue(QStringLiteral("tavlin.appLanguage"), QStringLiteral("ru"));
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

// Every text the application looks up must have an English entry with the same placeholders.
std::map<QString, QString> englishTable() {
    std::map<QString, QString> table;
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/translations/velmora_en.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("source")) source = xml.readElementText();
        if (xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            table[source] = unfinished ? QString() : translation;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return table;
}

QStringList placeholders(const QString& text) {
    QStringList found;
    static const QRegularExpression pattern(QStringLiteral("%(L?\\d+|n|@|lld)"));
    for (auto it = pattern.globalMatch(text); it.hasNext();) found << it.next().captured(0);
    found.sort();
    return found;
}

QStringList keysInSources() {
    QStringList keys;
    static const QRegularExpression call(
        QStringLiteral("\\blocalized(?:Count|In)?\\(\\s*(?:[A-Za-z_:().]+\\s*,\\s*)?\"((?:[^\"\\\\]|\\\\.)*)\""));
    QDirIterator files(QStringLiteral(VELMORA_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(text); it.hasNext();) keys << it.next().captured(1);
    }
    keys.removeDuplicates();
    return keys;
}

TEST(TranslationTable, EveryKeyHasAnEnglishEntryWithTheSamePlaceholders) {
    const auto table = englishTable();
    const QStringList keys = keysInSources();
    ASSERT_FALSE(keys.isEmpty());
    for (const QString& key : keys) {
        const auto entry = table.find(key);
        ASSERT_NE(entry, table.end()) << "no English entry for: " << key.toStdString();
        EXPECT_FALSE(entry->second.isEmpty()) << "empty English entry for: " << key.toStdString();
        EXPECT_EQ(placeholders(entry->second), placeholders(key)) << key.toStdString();
        EXPECT_FALSE(key.contains(QLatin1String("%@")) || key.contains(QLatin1String("%lld"))) << key.toStdString();
    }
    for (const auto& [key, translation] : table) {
        EXPECT_EQ(placeholders(translation), placeholders(key)) << key.toStdString();
    }
}

}  // namespace
}  // namespace tavlin
