#include "platform/configuration.h"
#include "platform/xdg_sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tavlin {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(Configuration, BuiltInDefaultsCoverTheGroupAndVersionKeys) {
    const Configuration configuration;
    EXPECT_TRUE(configuration.text(QStringLiteral("TavlinAppGroup")).has_value());
    EXPECT_EQ(configuration.text(QStringLiteral("CFBundleShortVersionString")), QStringLiteral(VELMORA_TEST_VERSION));
    // The build stamp is twelve digits, yyyyMMddHHmm.
    const auto stamp = configuration.text(QStringLiteral("CFBundleVersion"));
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(stamp->size(), 12);
    EXPECT_FALSE(configuration.value(QStringLiteral("VelmoraUpdatePublicKey")).isValid());
}

TEST(Configuration, FileOverridesDefaultsAndKeepsValueTypes) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    writeFile(path,
              "TavlinAppGroup = \"  group.test \"\n"
              "TavlinPaid = yes\n"
              "TavlinAppleSignIn = @Variant(\\0\\0\\0\\x1\\x1)\n"
              "TavlinGoogleClientID = a, b\n"
              "[Section]\nTavlinServerURL = https://ignored.invalid\n");
    const Configuration configuration = Configuration::fromFile(path);
    EXPECT_EQ(configuration.text(QStringLiteral("TavlinAppGroup")), QStringLiteral("  group.test "));
    EXPECT_EQ(configuration.text(QStringLiteral("TavlinPaid")), QStringLiteral("yes"));
    // A Boolean and a list are not text.
    EXPECT_EQ(configuration.value(QStringLiteral("TavlinAppleSignIn")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(configuration.text(QStringLiteral("TavlinAppleSignIn")).has_value());
    EXPECT_FALSE(configuration.text(QStringLiteral("TavlinGoogleClientID")).has_value());
    // Keys inside sections are not property-list keys.
    EXPECT_EQ(configuration.value(QStringLiteral("TavlinServerURL")), Configuration().value(QStringLiteral("TavlinServerURL")));
    // Untouched keys keep their defaults.
    EXPECT_EQ(configuration.value(QStringLiteral("CFBundleVersion")), Configuration().value(QStringLiteral("CFBundleVersion")));
}

// A value that reads as nothing (a typed value of a type this program does not know, or an explicit invalid one)
// is no value: the key keeps its default instead of losing it.
TEST(Configuration, AValueThatReadsAsNothingKeepsTheDefault) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    writeFile(path,
              "TavlinAppleSignIn = @Variant(\\0\\0\\0\\xa0\\x1\\x1)\n"
              "TavlinPaid = @Invalid()\n"
              "TavlinServerURL = https://tavlin.example\n");
    const Configuration configuration = Configuration::fromFile(path);
    for (const char* key : {"TavlinAppleSignIn", "TavlinPaid"}) {
        EXPECT_TRUE(configuration.value(QLatin1String(key)).isValid()) << key;
        EXPECT_EQ(configuration.value(QLatin1String(key)), Configuration().value(QLatin1String(key))) << key;
    }
    EXPECT_EQ(configuration.text(QStringLiteral("TavlinServerURL")), QStringLiteral("https://tavlin.example"));
}

TEST(Configuration, AGroupThatIsNoValidNameIsRefusedAndTheDefaultStoreUsed) {
    testsupport::XdgSandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/velmora.conf");
    const QVariant builtIn = Configuration().value(QStringLiteral("TavlinAppGroup"));
    struct Case {
        QByteArray line;     // as written in the file
        bool refused;
        const char* shown;   // how the refusal quotes the value
    };
    const std::vector<Case> cases{
        {"TavlinAppGroup = group.velmora.test", false, ""},
        {"TavlinAppGroup = \"\tgroup.other-name_2 \"", false, ""},
        {"TavlinAppGroup = group/other", true, "\"group/other\""},
        {"TavlinAppGroup = ..", true, "\"..\""},
        {"TavlinAppGroup = group..velmora", true, "\"group..velmora\""},
        {"TavlinAppGroup = .hidden", true, "\".hidden\""},
        {"TavlinAppGroup = \"$(TEAM).group\"", true, "\"$(TEAM).group\""},
        {"TavlinAppGroup = grüppe", true, "\"grüppe\""},
        {"TavlinAppGroup = \"group\\nvelmora\"", true, "\"group\\u000avelmora\""},
        {"TavlinAppGroup = \"\x1b]0;hi\x07\"", true, "\"\\u001b]0;hi\\u0007\""},
        {"TavlinAppGroup =", true, "\"\""},
        {"TavlinAppGroup = a, b", true, "(a value that is not text)"},
        {"TavlinAppGroup = " + QByteArray(256, 'g'), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        writeFile(path, c.line + "\n");
        QStringList console;
        const Configuration configuration =
            Configuration::fromFile(path, [&](const QString& line) { console << line; });
        if (!c.refused) {
            EXPECT_TRUE(console.isEmpty());
            EXPECT_NE(configuration.value(QStringLiteral("TavlinAppGroup")), builtIn);
            continue;
        }
        // The default group stays in force, so the default store opens; the cause goes to the console.
        EXPECT_EQ(configuration.value(QStringLiteral("TavlinAppGroup")), builtIn);
        ASSERT_EQ(console.size(), 1);
        EXPECT_TRUE(console[0].startsWith(QStringLiteral("Tavlin error: TavlinAppGroup "))) << console[0].toStdString();
        EXPECT_TRUE(console[0].contains(path));
        if (c.shown) {
            EXPECT_TRUE(console[0].contains(QString::fromUtf8(c.shown))) << console[0].toStdString();
        }
        for (QChar character : console[0]) EXPECT_TRUE(character.isPrint()) << console[0].toStdString();
    }
}

TEST(Configuration, MissingFileGivesDefaults) {
    testsupport::XdgSandbox sandbox;
    EXPECT_EQ(Configuration::fromFile(sandbox.root() + QStringLiteral("/absent.conf")).values(),
              Configuration::builtInDefaults());
}

TEST(Configuration, PathComesFromTheArgumentsOrTheDataHome) {
    testsupport::XdgSandbox sandbox;
    EXPECT_EQ(Configuration::path({QStringLiteral("velmora"), QStringLiteral("--config"), QStringLiteral("/tmp/a.conf")}),
              QStringLiteral("/tmp/a.conf"));
    EXPECT_EQ(Configuration::path({QStringLiteral("velmora"), QStringLiteral("--config=/tmp/b.conf")}),
              QStringLiteral("/tmp/b.conf"));
    EXPECT_EQ(Configuration::path({QStringLiteral("velmora")}), sandbox.dataHome() + QStringLiteral("/velmora/velmora.conf"));
}

}  // namespace
}  // namespace tavlin
