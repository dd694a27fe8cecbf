/*
 * Tests where the application keeps its data and settings, and when it refuses to use what it
 * finds there. Nearly every test builds an XdgSandbox first, so that the data and config homes are
 * its own, prepares files or folders in it, and then asks SharedContainer for a path or a settings
 * object. Settings reach the disk when their object is destroyed or through Settings::save, so
 * tests that keep an object alive save it before they look at the files. The later tests also
 * check file modes, lock files, FIFOs and symbolic links.
 */
#include "store/shared_container.h"
#include "platform/settings_file.h"
#include "platform/xdg_sandbox.h"
#include "support/fifo_waits.h"
#include "support/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

using testsupport::endsWithoutWaiting;

// An invalid value leaves the key out altogether, which lets a test tell a missing entry from an
// empty one.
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
    // Spaces and tabs around the identifier are cut, and what is then empty counts as none. A
    // value still containing a $(...) placeholder is refused wherever the placeholder stands. Only
    // strings count: QVariant would turn both 42 and a list of one string into text, so the type
    // has to be checked before any conversion.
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
        EXPECT_EQ(SharedContainer::groupIdentifier(bundleWith(c.value)), c.expected)
            << c.value.toString().toStdString();
    }
}

TEST(SharedContainer, GroupFolderIsTheApplicationsFolderInTheDataHome) {
    testsupport::XdgSandbox sandbox;
    const QString container = sandbox.dataHome() + QStringLiteral("/velmora");
    // Two different identifiers give the same folder: the identifier decides whether there is a
    // container, not where it lies.
    for (const char* identifier : {"group.velmora", "group.other"}) {
        const AppBundle bundle = bundleWith(QString::fromLatin1(identifier));
        EXPECT_EQ(SharedContainer::groupContainerURL(bundle), container) << identifier;
        EXPECT_EQ(SharedContainer::groupDataDirectory(bundle), container) << identifier;
    }
    // The trailing slash is dropped, so the same folder compares equal however it was written.
    EXPECT_EQ(SharedContainer::dataDirectory(container + QLatin1Char('/')), container);
    EXPECT_FALSE(QFileInfo::exists(container));  // nothing is created
}

TEST(SharedContainer, IdentifierThatWouldLeaveTheDataHomeGivesNoContainer) {
    testsupport::XdgSandbox sandbox;
    // Identifiers that act as a path are refused outright, even though the folder in the test
    // above does not contain the identifier at all.
    for (const char* identifier : {"..", ".", "../elsewhere", "a/b"}) {
        EXPECT_FALSE(SharedContainer::groupContainerURL(bundleWith(QString::fromLatin1(identifier))).has_value())
            << identifier;
    }
    // Without an identifier there is no group folder either; the caller gets an empty result, not
    // a fallback path.
    EXPECT_FALSE(SharedContainer::groupDataDirectory(bundleWith(QVariant())).has_value());
}

TEST(SharedContainer, LegacyFolderIsInTheApplicationsOwnFolderWhichIsCreated) {
    testsupport::XdgSandbox sandbox;
    const QString legacy = SharedContainer::legacyDataDirectory();
    EXPECT_EQ(legacy, sandbox.dataHome() + QStringLiteral("/velmora/Tavlin"));
    // Asking for the path creates the parent folder but not the legacy folder itself, so the
    // existence of the latter still tells whether old data is there.
    EXPECT_TRUE(QFileInfo(sandbox.dataHome() + QStringLiteral("/velmora")).isDir());
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST(SharedContainer, LegacyFolderFailsWhenTheApplicationFolderCannotBeCreated) {
    testsupport::XdgSandbox sandbox;
    // A file where the application's folder should be.
    QFile blocker(sandbox.dataHome() + QStringLiteral("/velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure is thrown to the caller, as a path below a regular file could never be used.
    EXPECT_THROW(SharedContainer::legacyDataDirectory(), std::filesystem::filesystem_error);
}

TEST(SharedContainer, GroupDefaultsAreSeparateFromTheStandardOnes) {
    testsupport::XdgSandbox sandbox;
    const AppBundle bundle = bundleWith(QStringLiteral("group.velmora"));
    SharedContainer::groupDefaults(bundle)->setValue(QStringLiteral("k"), QStringLiteral("group"));
    // The same key is written second here, so if both kinds of settings shared a file, the group
    // value read next would be "standard".
    SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("standard"));
    EXPECT_EQ(SharedContainer::groupDefaults(bundle)->value(QStringLiteral("k")).toString(), QStringLiteral("group"));
    EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k")).toString(), QStringLiteral("standard"));
    // Without a group identifier the group defaults are the standard ones.
    EXPECT_EQ(SharedContainer::groupDefaults(bundleWith(QVariant()))->value(QStringLiteral("k")).toString(),
              QStringLiteral("standard"));
    // Also makes sure that the test works inside the sandbox and not on the settings of the person
    // running it.
    EXPECT_TRUE(Settings::path(*SharedContainer::standardDefaults()).startsWith(sandbox.configHome()));
}

// Every settings file of the device is in the settings folder; a group file an earlier version left in the config
// home itself moves there with its values.
TEST(SharedContainer, SettingsFilesLiveInTheSettingsFolderAndAnEarlierGroupFileMovesThere) {
    testsupport::XdgSandbox sandbox;
    const QString folder = sandbox.configHome() + QStringLiteral("/velmora/");
    const QString earlier = sandbox.configHome() + QStringLiteral("/group.velmora.conf");
    {
        // The scope ends before the group defaults are requested, because QSettings writes its
        // file at the latest when it is destroyed.
        QSettings left(earlier, QSettings::IniFormat);
        left.setValue(QStringLiteral("tavlin.appLanguage"), QStringLiteral("en"));
    }
    const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
    EXPECT_EQ(Settings::path(*group), folder + QStringLiteral("group.velmora.conf"));
    EXPECT_EQ(group->value(QStringLiteral("tavlin.appLanguage")).toString(), QStringLiteral("en"));
    // Moved, not copied: a file left behind would be a second source for the same values.
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_EQ(Settings::path(*SharedContainer::standardDefaults()), folder + QStringLiteral("defaults.conf"));
}

// Under any umask the settings folder is made for its owner alone and every settings file is written 0600; a
// file an earlier version left open (or moved in from the config home) is narrowed.
TEST(SharedContainer, SettingsAreTheOwnersAloneWhateverTheUmask) {
    using testsupport::modeOf;
    // The mask 0 is the hardest case: nothing is taken away, so a mode left to the defaults would
    // come out as 0666 for a file. With 077 even such a default would end up as 0600 and prove
    // little.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        testsupport::XdgSandbox sandbox;
        const QString folder = sandbox.configHome() + QStringLiteral("/velmora");
        const QString earlier = sandbox.configHome() + QStringLiteral("/group.velmora.conf");
        {
            QSettings left(earlier, QSettings::IniFormat);
            left.setValue(QStringLiteral("k"), QStringLiteral("left"));
        }
        // Set with chmod, which ignores the umask, so the earlier file starts out open to everyone
        // in each round.
        ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0666), 0);
        // The umask belongs to the whole process. It is changed just around the calls under test
        // and put back before anything is checked, so later tests do not inherit it.
        const mode_t previous = ::umask(mask);
        SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("standard"));
        const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
        group->setValue(QStringLiteral("k2"), QStringLiteral("group"));
        // The group object is still alive at the checks below, so its file has to be written
        // explicitly.
        Settings::save(*group);
        ::umask(previous);
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(folder + QStringLiteral("/defaults.conf")), 0600);
        EXPECT_EQ(modeOf(folder + QStringLiteral("/group.velmora.conf")), 0600);
        // The value can only come from the earlier file, which shows that the file was moved in
        // and narrowed, not replaced by a new one.
        EXPECT_EQ(group->value(QStringLiteral("k")).toString(), QStringLiteral("left"));
    }

    // A folder made before, that no one else may write to, is used as it is; an open file in it is narrowed.
    testsupport::XdgSandbox sandbox;
    const QString folder = sandbox.configHome() + QStringLiteral("/velmora");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The exact mode is set because the one mkpath gives depends on the umask. With 0755 others
    // may look into the folder but not write to it, which is enough for it to be used.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        QSettings earlier(folder + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
        earlier.setValue(QStringLiteral("k"), QStringLiteral("kept"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("/defaults.conf")).constData(), 0666), 0);
    // Reading alone is enough to narrow the file; nothing is set here.
    EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(modeOf(folder), 0755);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/defaults.conf")), 0600);
}

// Another user could have changed a settings file in a folder they may write to, or could change it later:
// such a folder is neither read nor written, and the settings last for the run.
TEST(SharedContainer, ASettingsFolderOthersMayWriteToIsRefused) {
    // Covers write permission for group and others together, for the group alone (0775) and for
    // others alone (0757). The sticky bit in 01777 does not help: it restricts removing and
    // renaming the files of others, not creating new ones.
    for (const mode_t mode : {mode_t(0777), mode_t(0775), mode_t(0757), mode_t(01777)}) {
        SCOPED_TRACE(mode);
        testsupport::XdgSandbox sandbox;
        const QString folder = sandbox.configHome() + QStringLiteral("/velmora");
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QSettings planted(folder + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
            planted.setValue(QStringLiteral("k"), QStringLiteral("planted"));
        }
        // The folder is opened up only after the file is in it, so the file's content is known and
        // any later change to it must come from the code under test.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);

        const auto standard = SharedContainer::standardDefaults();
        EXPECT_FALSE(standard->contains(QStringLiteral("k"))) << "read from a refused folder";
        standard->setValue(QStringLiteral("k"), QStringLiteral("this run"));
        Settings::save(*standard);
        // The value is kept in memory after a save that wrote nothing, so the program can go on
        // using it during the run.
        EXPECT_EQ(standard->value(QStringLiteral("k")).toString(), QStringLiteral("this run"));
        const auto group = SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")));
        group->setValue(QStringLiteral("k"), QStringLiteral("group"));
        Settings::save(*group);

        // Hidden entries are listed too, so a leftover lock or temporary file would show up as
        // well. The group settings must not have made a file either.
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
    Settings::save(*group);
    // The empty locks are placed after both settings files are saved, so that no save of the setup
    // meets them. Each QFile closes at the end of its round, leaving a file that nobody holds.
    for (const char* name : {"defaults.conf.lock", "group.velmora.conf.lock"}) {
        QFile left(folder + QLatin1String(name));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    // This process plays the saving one: the lock is held until the end of the test, so its owner
    // is alive while the cleanup runs.
    QLockFile saving(folder + QStringLiteral("other.conf.lock"));
    ASSERT_TRUE(saving.tryLock(0));

    SharedContainer::removeStaleSettingsLocks();
    // Two of the three locks are gone and both settings files remain, so the cleanup chooses by
    // whether a lock is held and not by its name alone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("defaults.conf"), QStringLiteral("group.velmora.conf"),
                           QStringLiteral("other.conf.lock")}));
    EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k")).toString(), QStringLiteral("kept"));
}

// What has the name of a settings file or of its lock but is no regular file is left as it is: a FIFO is never
// waited on (it would hold the start of the program for good), and a symbolic link is neither read, followed nor
// replaced (a save would otherwise write into whatever it points at). The settings then last for the run.
TEST(SharedContainer, SettingsThatAreNoRegularFileAreLeftAloneAndNeverWaitedFor) {
    // Two cases plant a FIFO, at the file or at its lock, and two plant a link, with or without a
    // target. They share the steps below and differ in what has to be unchanged afterwards.
    enum class Planted { fifo, lockFifo, link, danglingLink };
    struct Case {
        const char* name;
        Planted planted;
    };
    const Case cases[] = {
        {"a FIFO as the settings file", Planted::fifo},
        {"a FIFO as its lock", Planted::lockFifo},
        {"a link to another file", Planted::link},
        {"a link to no file", Planted::danglingLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::XdgSandbox sandbox;
        const QString folder = sandbox.configHome() + QStringLiteral("/velmora/");
        ASSERT_TRUE(QDir().mkpath(folder));
        // A folder with an acceptable mode, so that a refusal can only be due to what is planted
        // in it.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        const QString file = folder + QStringLiteral("defaults.conf");
        const QString target = sandbox.root() + QStringLiteral("/elsewhere.conf");
        const QByteArray theirs = "[General]\nk=theirs\n";
        // Stays empty for the two link cases; the checks at the end use that to tell links from
        // FIFOs.
        QStringList fifos;
        switch (c.planted) {
            case Planted::fifo:
            case Planted::lockFifo:
                fifos << (c.planted == Planted::fifo ? file : file + QStringLiteral(".lock"));
                ASSERT_EQ(::mkfifo(QFile::encodeName(fifos[0]).constData(), 0600), 0);
                break;
            case Planted::link: {
                // The braces close the file, and so write its content, before the link to it is
                // made.
                QFile elsewhere(target);
                ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
                elsewhere.write(theirs);
            }
                // Both link cases need the same symlink; the first merely makes the target
                // beforehand.
                [[fallthrough]];
            case Planted::danglingLink:
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()), 0);
                break;
        }

        // Starts as true and is cleared only by the lookup itself, so a run that never reaches it
        // fails the check below instead of passing by default.
        bool readThrough = true;
        QVariant kept;
        EXPECT_TRUE(endsWithoutWaiting(
            [&] {
                const auto settings = SharedContainer::standardDefaults();
                readThrough = settings->contains(QStringLiteral("k"));
                settings->setValue(QStringLiteral("k"), QStringLiteral("this run"));
                // Saved explicitly before the value is read again, so the check covers what the
                // object holds after a save that could not use the file.
                Settings::save(*settings);
                kept = settings->value(QStringLiteral("k"));
            },
            fifos, std::chrono::seconds(20)));
        EXPECT_FALSE(readThrough);
        EXPECT_EQ(kept.toString(), QStringLiteral("this run"));

        struct stat info {};
        const QString planted = fifos.isEmpty() ? file : fifos[0];
        // lstat describes the entry itself. stat would follow a link, and would fail for the one
        // that points to nothing.
        ASSERT_EQ(::lstat(QFile::encodeName(planted).constData(), &info), 0);
        if (fifos.isEmpty()) {
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
            EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
            if (c.planted == Planted::link) {
                QFile elsewhere(target);
                ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
                // The bytes are compared in full, so even a save that only rewrote the same values
                // in another form would be noticed.
                EXPECT_EQ(elsewhere.readAll(), theirs) << "written through the link";
            } else {
                // Opening a dangling link for writing normally creates its target, so the missing
                // target shows that the link was not opened that way.
                EXPECT_FALSE(QFileInfo::exists(target)) << "made through the link";
            }
        } else {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        }
    }
}

// A group's settings file that is no regular file is not used: the standard settings serve instead.
TEST(SharedContainer, AGroupFileThatIsAFifoGivesTheStandardSettings) {
    testsupport::XdgSandbox sandbox;
    // Gives the fallback a value to recognise, and also creates the settings folder, without which
    // mkfifo below would fail.
    SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("standard"));
    const QString fifo = sandbox.configHome() + QStringLiteral("/velmora/group.velmora.conf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVariant value;
    // An assertion that ends the test, because the value is meaningless if the call did not
    // finish.
    ASSERT_TRUE(endsWithoutWaiting(
        [&] {
            value =
                SharedContainer::groupDefaults(bundleWith(QStringLiteral("group.velmora")))->value(QStringLiteral("k"));
        },
        {fifo}, std::chrono::seconds(20)));
    // Unlike the standard file in the test above, which falls back to memory, a group file has
    // other stored settings behind it, and their value is what the caller sees.
    EXPECT_EQ(value.toString(), QStringLiteral("standard"));
}

}  // namespace
}  // namespace tavlin
