/*
 * Checks how the chosen app language is parsed, stored, resolved against the system's preferred
 * languages and combined with a region into a locale name. The fixture replaces two pieces of
 * process-wide state, the main bundle and the AppLanguage environment, and puts both back after a
 * test. A choice goes in through store() or straight into the settings, and comes out through
 * stored(), acceptLanguage() or a fresh QSettings object. Tests that write settings by hand drop
 * their QSettings object before AppLanguage reads them.
 */
#include "store/app_language.h"
#include "platform/xdg_sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace tavlin {
namespace {

class AppLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bundle has to be in place before any settings are opened, because group() passes
        // AppBundle::main() on to find the shared container.
        AppBundle bundle;
        bundle.info.insert(QStringLiteral("TavlinAppGroup"), QStringLiteral("group.velmora"));
        AppBundle::setMain(bundle);
        // German is not a supported language, so a test that sets no system of its own starts from
        // the fallback "en".
        setSystem({QStringLiteral("de-DE")}, QStringLiteral("de_DE"));
    }
    // The environment and the main bundle are static, so without this the next test in the process
    // would inherit them.
    void TearDown() override {
        AppLanguage::setEnvironment(AppLanguage::defaultEnvironment());
        AppBundle::setMain({});
    }
    void setSystem(QStringList languages, QString locale) {
        // Both lambdas capture by value, so they stay valid after this call returns and its
        // parameters are gone.
        AppLanguage::setEnvironment({[languages] { return languages; }, [locale] { return locale; }});
    }
    // Opens a new QSettings on every call and destroys the previous one, so a returned pointer is
    // good only until the next call or a reset of groupSettings_.
    QSettings* group() {
        groupSettings_ = SharedContainer::groupDefaults(AppBundle::main());
        return groupSettings_.get();
    }
    QSettings* standard() {
        standardSettings_ = SharedContainer::standardDefaults();
        return standardSettings_.get();
    }

    // Declared ahead of the settings objects so that it is destroyed after them: a QSettings may
    // still write pending values in its destructor.
    testsupport::XdgSandbox sandbox_;
    std::unique_ptr<QSettings> groupSettings_;
    std::unique_ptr<QSettings> standardSettings_;
};

TEST_F(AppLanguageTest, RawValuesAndCases) {
    EXPECT_EQ(AppLanguage::fromText(QStringLiteral("system")), AppLanguage(AppLanguage::system));
    EXPECT_EQ(AppLanguage::fromText(QStringLiteral("ru")), AppLanguage(AppLanguage::ru));
    EXPECT_EQ(AppLanguage::fromText(QStringLiteral("en")), AppLanguage(AppLanguage::en));
    // Matching is exact: upper case, an unsupported code, empty text and a leading space each give
    // no value instead of a nearest match.
    for (const char* text : {"RU", "de", "", " en"})
        EXPECT_FALSE(AppLanguage::fromText(QString::fromLatin1(text))) << text;
    EXPECT_EQ(AppLanguage(AppLanguage::en).toText(), QStringLiteral("en"));
}

TEST_F(AppLanguageTest, SystemCodeIsTheFirstSupportedLanguage) {
    struct Case {
        QStringList preferred;
        const char* code;
    };
    // The list is walked in order and the region is ignored. In the first case uk-UA is passed
    // over and ru-RU gives "ru", although en-US follows. en_GB shows that an underscore separates
    // as well as a hyphen. With no supported entry, or no entry at all, the result is "en".
    const Case cases[] = {
        {{QStringLiteral("uk-UA"), QStringLiteral("ru-RU"), QStringLiteral("en-US")}, "ru"},
        {{QStringLiteral("de-DE")}, "en"},
        {{}, "en"},
        {{QStringLiteral("en_GB"), QStringLiteral("ru")}, "en"},
        {{QStringLiteral("ru")}, "ru"},
    };
    for (const Case& c : cases) EXPECT_EQ(AppLanguage::systemCode(c.preferred), QString::fromLatin1(c.code));
}

TEST_F(AppLanguageTest, StoreWritesBothKeysAndSystemRemovesThem) {
    setSystem({QStringLiteral("uk-UA"), QStringLiteral("ru-RU")}, QStringLiteral("uk_UA"));
    EXPECT_EQ(AppLanguage::store(AppLanguage::en), QStringLiteral("en"));
    EXPECT_EQ(group()->value(QStringLiteral("tavlin.appLanguage")).toString(), QStringLiteral("en"));
    EXPECT_EQ(standard()->value(QStringLiteral("AppleLanguages")).toStringList(), QStringList{QStringLiteral("en")});
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::en));
    EXPECT_EQ(AppLanguage::acceptLanguage(), QStringLiteral("en"));

    // Storing system returns the resolved code, not the word "system": uk-UA is unsupported, so
    // ru-RU decides. Both keys are removed, so later reads follow the system again.
    EXPECT_EQ(AppLanguage::store(AppLanguage::system), QStringLiteral("ru"));
    EXPECT_FALSE(group()->contains(QStringLiteral("tavlin.appLanguage")));
    EXPECT_FALSE(standard()->contains(QStringLiteral("AppleLanguages")));
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::system));
    EXPECT_EQ(AppLanguage::acceptLanguage(), QStringLiteral("ru"));
}

TEST_F(AppLanguageTest, UnknownStoredTextReadsAsSystem) {
    // Text that is no exact code reads as system, and so does a list, even one whose single
    // element is a supported code.
    for (const QVariant& value : {QVariant(QStringLiteral("system")), QVariant(QStringLiteral("de")),
                                  QVariant(QStringLiteral("EN")), QVariant(QStringList{QStringLiteral("ru")})}) {
        group()->setValue(QStringLiteral("tavlin.appLanguage"), value);
        // Destroying the QSettings flushes the value before stored() looks for it.
        groupSettings_.reset();
        EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::system)) << value.toString().toStdString();
    }
}

TEST_F(AppLanguageTest, AcceptLanguageFollowsAnExplicitChoiceWhateverTheSystemSays) {
    setSystem({QStringLiteral("ru-RU")}, QStringLiteral("ru_RU"));
    AppLanguage::store(AppLanguage::en);
    EXPECT_EQ(AppLanguage::acceptLanguage(), QStringLiteral("en"));
    AppLanguage::store(AppLanguage::ru);
    // The system changes after the choice was stored, so an answer taken from the system would now
    // be "en".
    setSystem({QStringLiteral("en-US")}, QStringLiteral("en_US"));
    EXPECT_EQ(AppLanguage::acceptLanguage(), QStringLiteral("ru"));
}

TEST_F(AppLanguageTest, AdoptSystemSetting) {
    // No per-application list: an explicit choice falls back to the system's language.
    group()->setValue(QStringLiteral("tavlin.appLanguage"), QStringLiteral("en"));
    groupSettings_.reset();
    AppLanguage::adoptSystemSetting();
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::system));

    // A per-application list starting with ru-RU while the choice is system: "ru" is stored.
    standard()->setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("ru-RU"), QStringLiteral("en")});
    standardSettings_.reset();
    AppLanguage::adoptSystemSetting();
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::ru));
    // store() would have left a list of one element, so a size of 2 shows that adopting changed
    // the choice without rewriting the per-application list.
    EXPECT_EQ(standard()->value(QStringLiteral("AppleLanguages")).toStringList().size(), 2);  // left alone

    // An unsupported per-application language gives "en".
    standard()->setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("fr-FR"), QStringLiteral("x")});
    standardSettings_.reset();
    AppLanguage::adoptSystemSetting();
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::en));

    // What store() wrote is adopted as itself.
    AppLanguage::store(AppLanguage::ru);
    AppLanguage::adoptSystemSetting();
    EXPECT_EQ(AppLanguage::stored(), AppLanguage(AppLanguage::ru));
}

TEST_F(AppLanguageTest, LocaleKeepsTheCurrentRegion) {
    struct Case {
        const char* current;
        const char* code;
        const char* expected;
    };
    // Language and region are kept and the rest is dropped: "en_US.UTF-8" loses its encoding and
    // "sr_Latn_RS" its script, giving ru_RS. "C" and "ru" carry no region, so the result is the
    // bare code.
    const Case cases[] = {
        {"en_US", "ru", "ru_US"}, {"en_US.UTF-8", "ru", "ru_US"},
        {"de_DE", "en", "en_DE"}, {"sr_Latn_RS", "ru", "ru_RS"},
        {"C", "en", "en"},        {"ru", "ru", "ru"},
    };
    for (const Case& c : cases) {
        setSystem({}, QString::fromLatin1(c.current));
        EXPECT_EQ(AppLanguage::locale(QString::fromLatin1(c.code)), QString::fromLatin1(c.expected)) << c.current;
    }
}

TEST_F(AppLanguageTest, BundleWithoutATableIsTheBundleItselfAndIsCached) {
    const QString folder = sandbox_.root() + QStringLiteral("/bundle");
    QDir().mkpath(folder);
    const auto first = AppLanguage::bundle(folder, QStringLiteral("en"));
    EXPECT_TRUE(first->isEmpty());
    // A missing entry is reported as no value, not as the source text, so a caller can tell the
    // two apart.
    EXPECT_FALSE(first->entry(QStringLiteral("Нет доступа к файлу.")).has_value());
    // A table appearing later is not looked for again.
    QFile table(folder + QStringLiteral("/velmora_en.qm"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.close();
    EXPECT_EQ(AppLanguage::bundle(folder, QStringLiteral("en")), first);
}

}  // namespace
}  // namespace tavlin
