#include "store/shared_container.h"
#include "platform/xdg_sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tavlin {
namespace {

AppBundle bundleWith(const QVariant& group) {
    AppBundle bundle;
    if (group.isValid()) bundle.info.insert(QStringLiteral("TavlinAppGroup"), group);
    return bundle;
}

TEST(SharedContainer, GroupIdentifierFromTheInfoValue) {
    struct Case {
        QVariant value;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("group.velmora"), QStringLiteral("group.velmora")},
        {QStringLiteral(" \tgroup.velmora\t "), QStringLiteral("group.velmora")},
        {QStringLiteral("group.velmora\n"), QStringLiteral("group.velmora\n")},  // line breaks stay
        {QStringLiteral("$(APP_GROUP)"), std::nullopt},
        {QStringLiteral("group.$(SUFFIX).x"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QVariant(42), std::nullopt},
        {QVariant(QStringList{QStringLiteral("group.velmora")}), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SharedContainer::groupIdentifier(bundleWith(c.value)), c.expected) << c.value.toString().toStdString();
    }
}

TEST(SharedContainer, GroupFolderIsTheApplicationsFolderInTheDataHome) {
    testsupport::XdgSandbox sandbox;
    const QString container = sandbox.dataHome() + QStringLiteral("/velmora");
    for (const char* identifier : {"group.velmora", "group.other"}) {
        const AppBundle bundle = bundleWith(QString::fromLatin1(identifier));
        EXPECT_EQ(SharedContainer::groupContainerURL(bundle), container) << identifier;
        EXPECT_EQ(SharedContainer::groupDataDirectory(bundle), container) << identifier;
    }
    EXPECT_EQ(SharedContainer::dataDirectory(container + QLatin1Char('/')), container);
    EXPECT_FALSE(QFileInfo::exists(container));  // nothing is created
}

TEST(SharedContainer, IdentifierThatWouldLeaveTheDataHomeGivesNoContainer) {
    testsupport::XdgSandbox sandbox;
    for (const char* identifier : {"..", ".", "../elsewhere", "a/b"}) {
        EXPECT_FALSE(SharedContainer::groupContainerURL(bundleWith(QString::fromLatin1(identifier))).has_value()) << identifier;
    }
    EXPECT_FALSE(SharedContainer::groupDataDirectory(bundleWith(QVariant())).has_value());
}

TEST(SharedContainer, LegacyFolderIsInTheApplicationsOwnFolderWhichIsCreated) {
    testsupport::XdgSandbox sandbox;
    const QString legacy = SharedContainer::legacyDataDirectory();
    EXPECT_EQ(legacy, sandbox.dataHome() + QStringLiteral("/velmora/Tavlin"));
    EXPECT_TRUE(QFileInfo(sandbox.dataHome() + QStringLiteral("/velmora")).isDir());
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST(SharedContainer, LegacyFolderFailsWhenTheApplicationFolderCannotBeCreated) {
    testsupport::XdgSandbox sandbox;
    // A file where the application's folder should be.
    QFile blocker(sandbox.dataHome() + QStringLiteral("/velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(SharedContainer::legacyDataDirectory(), std::filesystem::filesystem_error);
}

TEST(SharedContainer, GroupDefaultsAreSeparateFromTheStandardOnes) {
    testsupport::XdgSandbox sandbox;
    const AppBundle bundle = bundleWith(QStringLiteral("group.velmora"));
    SharedContainer::groupDefaults(bundle)->setValue(QStringLiteral("k"), QStringLiteral("group"));
    SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("standard"));
    EXPECT_EQ(SharedContainer::groupDefaults(bundle)->value(QStringLiteral("k")).toString(), QStringLiteral("group"));
    EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k")).toString(), QStringLiteral("standard"));
    // Without a group identifier the group defaults are the standard ones.
    EXPECT_EQ(SharedContainer::groupDefaults(bundleWith(QVariant()))->value(QStringLiteral("k")).toString(),
              QStringLiteral("standard"));
    EXPECT_TRUE(SharedContainer::standardDefaults()->fileName().startsWith(sandbox.configHome()));
}

// Every settings file of the device is in the settings folder; a group file an earlier version left in the config
// home itself moves there with its values.
TEST(SharedContainer, SettingsFilesLiveInTheSettingsFolderAndAnEarlierGroupFileMovesThere) {
    testsupport::XdgSandbox sandbox;
    const QString folder = sandbox.configHome() + QStringLiteral("/velmora/");
    const QString earlier = sandbox.configHome() + QStringLiteral("/group.velmora.conf");
    {
        QSettings left(earlier, QSettings::IniFormat);
        left.setValue(QStringLiteral("tavlin.appLanguage"), QStringLiteral("en"));
    }
    const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
    EXPECT_EQ(group->fileName(), folder + QStringLiteral("group.velmora.conf"));
    EXPECT_EQ(group->value(QStringLiteral("tavlin.appLanguage")).toString(), QStringLiteral("en"));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_EQ(SharedContainer::standardDefaults()->fileName(), folder + QStringLiteral("defaults.conf"));
}

}  // namespace
}  // namespace tavlin
