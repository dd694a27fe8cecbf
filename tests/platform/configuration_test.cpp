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
