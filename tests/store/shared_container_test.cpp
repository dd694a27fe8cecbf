#include "store/shared_container.h"
#include "platform/xdg_sandbox.h"
#include "support/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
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

// Under any umask the settings folder is made for its owner alone and every settings file is written 0600; a
// file an earlier version left open (or moved in from the config home) is narrowed.
TEST(SharedContainer, SettingsAreTheOwnersAloneWhateverTheUmask) {
    using testsupport::modeOf;
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        testsupport::XdgSandbox sandbox;
        const QString folder = sandbox.configHome() + QStringLiteral("/velmora");
        const QString earlier = sandbox.configHome() + QStringLiteral("/group.velmora.conf");
        {
            QSettings left(earlier, QSettings::IniFormat);
            left.setValue(QStringLiteral("k"), QStringLiteral("left"));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0666), 0);
        const mode_t previous = ::umask(mask);
        SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("standard"));
        const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
        group->setValue(QStringLiteral("k2"), QStringLiteral("group"));
        group->sync();
        ::umask(previous);
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(folder + QStringLiteral("/defaults.conf")), 0600);
        EXPECT_EQ(modeOf(folder + QStringLiteral("/group.velmora.conf")), 0600);
        EXPECT_EQ(group->value(QStringLiteral("k")).toString(), QStringLiteral("left"));
    }

    // A folder made before, that no one else may write to, is used as it is; an open file in it is narrowed.
    testsupport::XdgSandbox sandbox;
    const QString folder = sandbox.configHome() + QStringLiteral("/velmora");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        QSettings earlier(folder + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
        earlier.setValue(QStringLiteral("k"), QStringLiteral("kept"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/defaults.conf")).constData(), 0666), 0);
    EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(modeOf(folder), 0755);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/defaults.conf")), 0600);
}

// Another user could have changed a settings file in a folder they may write to, or could change it later:
// such a folder is neither read nor written, and the settings last for the run.
TEST(SharedContainer, ASettingsFolderOthersMayWriteToIsRefused) {
    for (const mode_t mode : {mode_t(0777), mode_t(0775), mode_t(0757), mode_t(01777)}) {
        SCOPED_TRACE(mode);
        testsupport::XdgSandbox sandbox;
        const QString folder = sandbox.configHome() + QStringLiteral("/velmora");
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QSettings planted(folder + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
            planted.setValue(QStringLiteral("k"), QStringLiteral("planted"));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);

        const auto standard = SharedContainer::standardDefaults();
        EXPECT_FALSE(standard->contains(QStringLiteral("k"))) << "read from a refused folder";
        standard->setValue(QStringLiteral("k"), QStringLiteral("this run"));
        standard->sync();
        EXPECT_EQ(standard->value(QStringLiteral("k")).toString(), QStringLiteral("this run"));
        const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
        group->setValue(QStringLiteral("k"), QStringLiteral("group"));
        group->sync();

        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("defaults.conf")});
        EXPECT_EQ(QSettings(folder + QStringLiteral("/defaults.conf"), QSettings::IniFormat).value(QStringLiteral("k")),
                  QStringLiteral("planted"));
        EXPECT_EQ(testsupport::modeOf(folder), int(mode)) << "the person's folder is not changed";
    }
}

// A run killed while saving its settings leaves their lock files empty (made, not yet written): no process holds
// them, and they go. A lock a saving process holds stays, and so does every other file of the folder.
TEST(SharedContainer, StaleSettingsLocksGoAndHeldOnesStay) {
    testsupport::XdgSandbox sandbox;
    const QString folder = sandbox.configHome() + QStringLiteral("/velmora/");
    SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("kept"));
    const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
    group->setValue(QStringLiteral("k"), QStringLiteral("group"));
    group->sync();
    for (const char* name : {"defaults.conf.lock", "group.velmora.conf.lock"}) {
        QFile left(folder + QLatin1String(name));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    QLockFile saving(folder + QStringLiteral("other.conf.lock"));
    ASSERT_TRUE(saving.tryLock(0));

    SharedContainer::removeStaleSettingsLocks();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("defaults.conf"), QStringLiteral("group.velmora.conf"),
                           QStringLiteral("other.conf.lock")}));
    EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k")).toString(), QStringLiteral("kept"));
}

}  // namespace
}  // namespace tavlin
