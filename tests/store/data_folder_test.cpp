#include "store/data_folder.h"
#include "data_folder_fixture.h"
#include "store/shared_container.h"
#include "support/file_modes.h"

#include <filesystem>

namespace tavlin {
namespace {

using Place = StorageStatus::Place;

class MemoryJournal : public MigrationJournalStore {
public:
    std::optional<MigrationJournal> load() override { return stored; }
    void save(const MigrationJournal& journal) override { stored = journal; }
    std::optional<MigrationJournal> stored;
};

class DataFolderResolution : public testsupport::DataFolderFixture {
protected:
    // One launch: a fresh resolver over the same folders and journal.
    std::unique_ptr<StorageResolver> launch(const QString& version = QStringLiteral("1.0 (1)"), bool withGroup = true) {
        return std::make_unique<StorageResolver>(
            [this, withGroup]() -> std::optional<QString> {
                if (!withGroup) return std::nullopt;
                return group();
            },
            [this] { return QStringList{legacy()}; }, journal_, version,
            [this](const QString& line) { lines_ << line; });
    }
    // Makes the next move fail: a file where the group folder's parent should be.
    void blockGroupFolder() {
        writeFile(sandbox_.dataHome() + QStringLiteral("/group.velmora/Library"), "not a folder");
    }
    void unblockGroupFolder() { QFile::remove(sandbox_.dataHome() + QStringLiteral("/group.velmora/Library")); }

    std::shared_ptr<MemoryJournal> journal_ = std::make_shared<MemoryJournal>();
    QStringList lines_;
};

TEST_F(DataFolderResolution, NewInstallationUsesTheGroupFolder) {
    auto resolver = launch();
    EXPECT_TRUE(resolver->mightMove());  // no group database yet, though nothing will move
    EXPECT_EQ(resolver->directory(), group());
    EXPECT_EQ(resolver->status(), (StorageStatus{Place::group, false, 0, std::nullopt, false, false}));
    EXPECT_FALSE(resolver->status()->needsAttention());
    EXPECT_FALSE(resolver->mightMove());
    EXPECT_FALSE(exists(group()));  // not created here
    EXPECT_TRUE(lines_.isEmpty());
}

TEST_F(DataFolderResolution, WithoutAGroupTheOldFolderIsUsedEvenWithoutADatabase) {
    auto resolver = launch(QStringLiteral("1.0 (1)"), false);
    EXPECT_FALSE(resolver->mightMove());
    EXPECT_EQ(resolver->directory(), legacy());
    EXPECT_EQ(resolver->status(), (StorageStatus{Place::legacy, false, 0, std::nullopt, false, false}));
}

TEST_F(DataFolderResolution, OldDatabaseIsMovedOnce) {
    makeDatabase(legacy(), 4);
    auto resolver = launch();
    EXPECT_TRUE(resolver->mightMove());
    EXPECT_EQ(resolver->directory(), group());
    EXPECT_EQ(resolver->status(), (StorageStatus{Place::group, true, 0, std::nullopt, false, false}));
    EXPECT_EQ(rowCount(group(), "item"), 4);
    EXPECT_FALSE(journal_->stored.has_value());  // nothing to record after a first success

    // The next launch finds the group database and moves nothing.
    auto next = launch();
    EXPECT_FALSE(next->mightMove());
    EXPECT_EQ(next->directory(), group());
    EXPECT_EQ(next->status(), (StorageStatus{Place::group, false, 0, std::nullopt, false, false}));
}

// The real layout: the old folder ($XDG_DATA_HOME/velmora/Tavlin) lies inside the group folder
// ($XDG_DATA_HOME/velmora); the one-time move takes the old database and its attachments up into it.
TEST_F(DataFolderResolution, OldFolderInsideTheApplicationsFolderMovesUpIntoIt) {
    AppBundle bundle;
    bundle.info.insert(QStringLiteral("TavlinAppGroup"), QStringLiteral("group.velmora"));
    const QString old = SharedContainer::legacyDataDirectory();
    const std::optional<QString> container = SharedContainer::groupDataDirectory(bundle);
    ASSERT_TRUE(container.has_value());
    ASSERT_EQ(*container, sandbox_.dataHome() + QStringLiteral("/velmora"));
    makeDatabase(old, 5);
    writeFile(old + QStringLiteral("/attachments/photo.jpg"), "jpeg bytes");
    const auto launchHere = [&] {
        return std::make_unique<StorageResolver>([container] { return container; }, [old] { return QStringList{old}; },
                                                 journal_, QStringLiteral("1.0 (1)"),
                                                 [this](const QString& line) { lines_ << line; });
    };
    auto resolver = launchHere();
    EXPECT_EQ(resolver->directory(), *container);
    EXPECT_EQ(resolver->status(), (StorageStatus{Place::group, true, 0, std::nullopt, false, false}));
    EXPECT_EQ(rowCount(*container, "item"), 5);
    EXPECT_EQ(readFile(*container + QStringLiteral("/attachments/photo.jpg")), QByteArray("jpeg bytes"));
    EXPECT_FALSE(exists(database(old)));  // set aside, not left to be moved again

    auto next = launchHere();
    EXPECT_EQ(next->directory(), *container);
    EXPECT_EQ(next->status(), (StorageStatus{Place::group, false, 0, std::nullopt, false, false}));
    EXPECT_EQ(rowCount(*container, "item"), 5);
}

TEST_F(DataFolderResolution, ThreeFailuresPerVersionThenNoMoreTries) {
    makeDatabase(legacy());
    blockGroupFolder();
    for (int launchNumber = 1; launchNumber <= 3; ++launchNumber) {
        auto resolver = launch();
        QStringList logged;
        resolver->setLog([&logged](const QString& line) { logged << line; });
        EXPECT_EQ(resolver->directory(), legacy());
        const auto status = resolver->status();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->place, Place::legacy);
        EXPECT_EQ(status->failures, launchNumber);
        EXPECT_EQ(status->retryStopped, launchNumber == 3);
        EXPECT_TRUE(status->needsAttention());
        ASSERT_TRUE(status->lastError.has_value());
        EXPECT_EQ(journal_->stored, (MigrationJournal{QStringLiteral("1.0 (1)"), launchNumber, status->lastError}));
        ASSERT_EQ(lines_.size(), launchNumber);
        EXPECT_TRUE(lines_.last().startsWith(QStringLiteral("storage: moving data into the App Group failed (") +
                                             QString::number(launchNumber) + QStringLiteral("), staying in ") +
                                             legacy() + QStringLiteral(": ")));
        // The last attempt says that none follows; each line goes to the program's log as well.
        EXPECT_EQ(lines_.last().endsWith(QStringLiteral("; no more attempts until the application is updated")),
                  launchNumber == 3)
            << lines_.last().toStdString();
        EXPECT_EQ(logged, QStringList{lines_.last()});
    }
    const QString thirdError = *journal_->stored->lastError;

    // The fourth launch does not try, even though the move would now succeed, and prints nothing.
    unblockGroupFolder();
    auto fourth = launch();
    EXPECT_EQ(fourth->directory(), legacy());
    EXPECT_EQ(fourth->status(), (StorageStatus{Place::legacy, false, 3, thirdError, true, false}));
    EXPECT_EQ(lines_.size(), 3);
    EXPECT_FALSE(exists(database(group())));

    // Another version tries again; failing, it counts from one.
    blockGroupFolder();
    auto updated = launch(QStringLiteral("1.1 (2)"));
    EXPECT_EQ(updated->directory(), legacy());
    EXPECT_EQ(updated->status()->failures, 1);
    EXPECT_EQ(journal_->stored->appVersion, QStringLiteral("1.1 (2)"));
}

TEST_F(DataFolderResolution, SuccessAfterAFailureClearsTheJournal) {
    makeDatabase(legacy());
    blockGroupFolder();
    launch()->directory();
    unblockGroupFolder();
    auto second = launch();
    EXPECT_EQ(second->directory(), group());
    EXPECT_EQ(second->status(), (StorageStatus{Place::group, true, 0, std::nullopt, false, false}));
    EXPECT_EQ(journal_->stored, (MigrationJournal{QStringLiteral("1.0 (1)"), 0, std::nullopt}));
}

TEST_F(DataFolderResolution, OldDatabaseWrittenAfterTheMoveIsReportedAtEveryLaunch) {
    makeDatabase(group());
    makeDatabase(legacy());
    touch(database(legacy()), -86400);
    auto quiet = launch();
    EXPECT_EQ(quiet->directory(), group());
    EXPECT_FALSE(quiet->status()->needsAttention());
    EXPECT_TRUE(lines_.isEmpty());

    touch(database(legacy()), 3600);
    for (int launchNumber = 1; launchNumber <= 2; ++launchNumber) {
        auto resolver = launch();
        EXPECT_EQ(resolver->directory(), group());
        EXPECT_EQ(resolver->status(), (StorageStatus{Place::group, false, 0, std::nullopt, false, true, legacy()}));
        EXPECT_TRUE(resolver->status()->needsAttention());
        EXPECT_EQ(lines_.size(), launchNumber);
    }
    EXPECT_EQ(lines_.last(),
              QStringLiteral("storage: ") + legacy() +
                  QStringLiteral(" has a database written after the move into the App Group; not merged (D-31)"));
    EXPECT_TRUE(exists(database(legacy())));  // the old files keep their names
}

TEST_F(DataFolderResolution, FailedResolutionIsRememberedWithoutTouchingTheDiskAgain) {
    int calls = 0;
    StorageResolver resolver([this] { return std::optional<QString>(group()); },
                             [&calls]() -> QStringList {
                                 ++calls;
                                 throw std::filesystem::filesystem_error(
                                     "no folder", std::make_error_code(std::errc::permission_denied));
                             },
                             journal_, QStringLiteral("1"));
    EXPECT_THROW(resolver.directory(), std::filesystem::filesystem_error);
    EXPECT_THROW(resolver.directory(), std::filesystem::filesystem_error);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(resolver.isResolved());
    EXPECT_FALSE(resolver.status().has_value());
    EXPECT_THROW(resolver.prepare().waitForFinished(), std::filesystem::filesystem_error);
}

TEST_F(DataFolderResolution, PrepareResolvesOnAWorker) {
    makeDatabase(legacy());
    auto resolver = launch();
    QFuture<QString> future = resolver->prepare();
    future.waitForFinished();
    EXPECT_EQ(future.result(), group());
    EXPECT_TRUE(resolver->status()->moved);
}

// A data folder made by hand before the first start (to hold velmora.conf), or left by an earlier version
// with its attachments as the umask made them, is the owner's alone from the next start on: in the group
// folder and in the old one alike.
TEST_F(DataFolderResolution, EveryStartNarrowsTheDataFolderAndItsAttachments) {
    using testsupport::modeOf;
    for (const bool withGroup : {true, false}) {
        SCOPED_TRACE(withGroup ? "group folder" : "old folder");
        const QString folder = withGroup ? group() : legacy();
        const QString attachment = folder + QStringLiteral("/attachments/") + QString(64, QLatin1Char('e'));
        writeFile(folder + QStringLiteral("/velmora.conf"), "[General]\n");
        writeFile(attachment, "old");
        for (const QString& path : {folder, folder + QStringLiteral("/attachments")})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(attachment).constData(), 0644), 0);

        EXPECT_EQ(launch(QStringLiteral("1.0 (1)"), withGroup)->directory(), folder);
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(folder + QStringLiteral("/attachments")), 0700);
        EXPECT_EQ(modeOf(attachment), 0600);
    }
}

TEST(MigrationJournalCoding, JsonFormAndUndecodableValues) {
    const MigrationJournal journal{QStringLiteral("1.0 (2)"), 2, QStringLiteral("boom")};
    EXPECT_EQ(MigrationJournal::fromJson(journal.toJson()), journal);
    EXPECT_FALSE((MigrationJournal{QStringLiteral("1"), 0, std::nullopt}.toJson().contains("lastError")));
    for (const char* bytes :
         {"", "[]", "{\"appVersion\":1,\"failures\":1}", "{\"appVersion\":\"1\"}",
          "{\"appVersion\":\"1\",\"failures\":1.5}", "{\"appVersion\":\"1\",\"failures\":1,\"lastError\":3}",
          // out of int's range: refused before any conversion (undefined for 1e300)
          "{\"appVersion\":\"1\",\"failures\":1e300}", "{\"appVersion\":\"1\",\"failures\":-1e300}",
          "{\"appVersion\":\"1\",\"failures\":2147483648}"}) {
        EXPECT_FALSE(MigrationJournal::fromJson(bytes).has_value()) << bytes;
    }
}

TEST(MigrationJournalCoding, UserDefaultsJournalTreatsGarbageAsAbsent) {
    testsupport::XdgSandbox sandbox;
    UserDefaultsMigrationJournal journal;
    EXPECT_FALSE(journal.load().has_value());
    journal.save({QStringLiteral("1"), 1, QStringLiteral("e")});
    EXPECT_EQ(journal.load(), (MigrationJournal{QStringLiteral("1"), 1, QStringLiteral("e")}));
    SharedContainer::standardDefaults()->setValue(QStringLiteral("storage.groupMigration"), QByteArray("{garbage"));
    EXPECT_FALSE(journal.load().has_value());
}

TEST(StorageResolverVersion, ShortVersionAndBuildWithQuestionMarksForMissingKeys) {
    AppBundle bundle;
    EXPECT_EQ(StorageResolver::appVersion(bundle), QStringLiteral("? (?)"));
    bundle.info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.1.0"));
    bundle.info.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("202612131400"));
    EXPECT_EQ(StorageResolver::appVersion(bundle), QStringLiteral("0.1.0 (202612131400)"));
}

}  // namespace
}  // namespace tavlin
