#include "counted_starts.h"

#include "store/attachment_files.h"
#include "store/tavlin_store.h"

#include <QUuid>

#include <algorithm>
#include <iostream>

namespace tavlin {
namespace {

// The real program on a user's folders that hold a store in the data folder of earlier builds ($XDG_DATA_HOME/
// velmora/Tavlin) and none in the group folder ($XDG_DATA_HOME/velmora): a start moves the store into the group
// folder. The start is ended (SIGKILL, as a crash or a power cut ends it) right after a chosen step of its writes.
class FolderMoveTest : public CountedStarts {
protected:
    static QString group(const UserFolders& folders) { return folders.dataHome() + QStringLiteral("/velmora"); }
    static QString legacy(const UserFolders& folders) { return group(folders) + QStringLiteral("/Tavlin"); }
    QString group() const { return group(*this); }
    QString legacy() const { return legacy(*this); }
    // The old data folder as it was made, kept aside to be laid again before each start.
    QString kept() const { return root_.path() + QStringLiteral("/kept"); }

    // Entries stored by the real program, an attachment to one of them, all in the old data folder and kept.
    void makeOldStore() {
        for (const QString& phrase : {QStringLiteral("молоко"), QStringLiteral("хлеб"), QStringLiteral("сыр")}) {
            const Run added = add(phrase, environment());
            ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
        }
        killListener(socket());
        const QString database = group() + QStringLiteral("/tavlin.sqlite");
        titles_ = titlesIn(database);
        ASSERT_EQ(titles_.size(), 3);
        {
            TavlinStore store(database);
            const AttachmentFiles files(group() + QStringLiteral("/attachments"));
            const StoredFile file = files.store(attachmentBytes());
            sha256_ = file.sha256;
            QString item;
            DatabaseOptions options;
            options.readOnly = true;
            Database(database, options)
                .forEachRow(QStringLiteral("SELECT id FROM item WHERE title = ?"), {titles_.first()},
                            [&](const Row& row) { item = row.value(0).text().value_or(QString()); });
            Attachment attachment;
            attachment.id = EntityID::fromUuid(QUuid::createUuid());
            attachment.itemId = EntityID::fromString(item).value();
            attachment.sha256 = file.sha256;
            attachment.mime = QStringLiteral("text/plain");
            attachment.size = file.size;
            attachment.filename = QStringLiteral("список.txt");
            store.addAttachment(attachment);
            attachment_ = attachment.id.string();
        }
        ASSERT_TRUE(QDir().mkpath(kept()));
        for (const QString& name : QDir(group()).entryList({QStringLiteral("tavlin.sqlite*")}, QDir::Files))
            ASSERT_TRUE(QFile::rename(group() + u'/' + name, kept() + u'/' + name));
        ASSERT_TRUE(QFile::rename(group() + QStringLiteral("/attachments"), kept() + QStringLiteral("/attachments")));
    }
    static QByteArray attachmentBytes() { return QByteArrayLiteral("молоко, хлеб, сыр\n"); }

    // New folders with the old data folder kept in `kept` laid in its place; false when it could not be.
    static bool layOldStore(UserFolders& folders, const QString& kept) {
        folders.freshFolders();
        const QString legacy = FolderMoveTest::legacy(folders);
        bool laid = QDir().mkpath(legacy + QStringLiteral("/attachments"));
        for (const QString& name : QDir(kept).entryList(QDir::Files))
            laid = QFile::copy(kept + u'/' + name, legacy + u'/' + name) && laid;
        for (const QString& name : QDir(kept + QStringLiteral("/attachments")).entryList(QDir::Files))
            laid = QFile::copy(kept + QStringLiteral("/attachments/") + name,
                               legacy + QStringLiteral("/attachments/") + name) &&
                   laid;
        return laid;
    }
    void layOldStore() { ASSERT_TRUE(layOldStore(*this, kept())); }

    // The steps of a start that moves the kept store and stores an entry.
    QStringList tracedMove() {
        layOldStore();
        QFile::remove(stepsLog());
        const Run traced = add(QStringLiteral("чай"), counted(0));
        EXPECT_EQ(traced.exitCode, 0) << traced.err.toStdString();
        killListener(socket());
        const QStringList all = steps();
        EXPECT_FALSE(all.isEmpty()) << "no step counted in " << dataHome().toStdString();
        return all;
    }
    // The index of the first of `all` from `from` on that is this kind of step on this file; -1 when none is.
    static int find(const QStringList& all, const QString& kind, const QString& file, int from = 0) {
        for (int index = std::max(from, 0); index < int(all.size()); ++index)
            if (all[index].section(u' ', 1) == kind + u' ' + file) return index;
        return -1;
    }

    // The titles stored in the group folder's store, sorted.
    static QStringList movedTitles(const UserFolders& folders) {
        QStringList titles = titlesIn(group(folders) + QStringLiteral("/tavlin.sqlite"));
        titles.sort();
        return titles;
    }
    QStringList movedTitles() const { return movedTitles(*this); }

    // The attachment records of the group folder's store, read only.
    static QStringList attachmentsStored(const UserFolders& folders) {
        QStringList ids;
        try {
            DatabaseOptions options;
            options.readOnly = true;
            Database(group(folders) + QStringLiteral("/tavlin.sqlite"), options)
                .forEachRow(
                    QStringLiteral("SELECT id, sha256 FROM attachment WHERE deleted = 0"), {}, [&](const Row& row) {
                        ids << row.value(0).text().value_or(QString()) + u' ' + row.value(1).text().value_or(QString());
                    });
        } catch (const std::exception&) {
        }
        return ids;
    }
    static QByteArray attachmentFile(const UserFolders& folders, const QString& sha256) {
        QFile file(group(folders) + QStringLiteral("/attachments/") + sha256);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList titles_;
    QString sha256_;
    QString attachment_;
};

// Whatever step of the move a kill ends the start at, the next start opens the store in the group folder with
// every entry and the attachment of before, each once, and stores an add.
TEST_F(FolderMoveTest, AKillAtAnyStepOfTheMoveLeavesAStoreTheNextStartOpensWithNothingLost) {
    ASSERT_NO_FATAL_FAILURE(makeOldStore());
    QStringList titles = titles_;
    titles << QStringLiteral("Чай");
    titles.sort();

    // The steps of a start that moves the store and stores an entry, counted once.
    QStringList all;
    ASSERT_NO_FATAL_FAILURE(all = tracedMove());
    ASSERT_EQ(movedTitles(), titles) << "the start did not move the store";
    std::cerr << "[ info ] a start that moves the store and stores an entry takes " << all.size() << " steps"
              << std::endl;

    // Every step, but of a run of writes to one file only the first and the last.
    const std::vector<int> chosen =
        killSteps(all, [](const QString& step) { return step.contains(QLatin1String(" write ")); });
    std::cerr << "[ info ] killed after " << chosen.size() << " of them, one start each" << std::endl;

    const QString kept = this->kept();
    const QString attachment = attachment_ + u' ' + sha256_;
    const QString sha256 = sha256_;
    reportSteps(
        all, checkEveryStep(all, chosen, [&](CountedFolders& folders, int step) {
            if (!layOldStore(folders, kept)) return QStringLiteral("the old store could not be laid");
            // The start that moves the store, ended at this step of its writes...
            QProcess killed;
            if (const QString failed = folders.startKilledAt(killed, step); !failed.isEmpty()) return failed;
            // ...at the latest while it stores the add sent to it; the add then goes to the next start.
            const Run added = folders.add(QStringLiteral("чай"), folders.environment());
            QStringList wrong;
            if (killed.state() != QProcess::NotRunning && !killed.waitForFinished(CountedFolders::startBoundMs)) {
                wrong << QStringLiteral("never reached the step");
                killed.kill();
                killed.waitForFinished();
            } else if (killed.exitStatus() != QProcess::CrashExit) {
                wrong << QStringLiteral("the start ended by itself, with %1").arg(killed.exitCode());
            }
            if (added.exitCode != 0)
                wrong << QStringLiteral("the add failed (%1): %2").arg(added.exitCode).arg(added.err);
            if (added.out != QStringLiteral("Записано во Входящие: Чай"))
                wrong << QStringLiteral("the add answered: ") + added.out;
            // The next start moved the store: every entry once, the attachment with its file.
            if (const QStringList moved = movedTitles(folders); moved != titles)
                wrong << QStringLiteral("the store holds [") + moved.join(QStringLiteral(", ")) + u']';
            if (const QStringList stored = attachmentsStored(folders); stored != QStringList{attachment})
                wrong << QStringLiteral("the attachments stored: [") + stored.join(QStringLiteral(", ")) + u']';
            if (attachmentFile(folders, sha256) != attachmentBytes())
                wrong << QStringLiteral("the attachment's file differs");
            return wrong.join(QStringLiteral("; "));
        }));
}

// A power cut keeps only what was synced. Before the old store is renamed aside, the copies of the attachments,
// their folder and the database's new name in the group folder are on the disk: else a power cut could keep the
// old store set aside but not the copy in place, and the next start would begin an empty store. A copy takes its
// name only once it is written in full and synced under another: a kill never leaves a part of it at that name.
TEST_F(FolderMoveTest, WhatTheMoveMadeIsOnTheDiskBeforeTheOldStoreIsSetAside) {
    ASSERT_NO_FATAL_FAILURE(makeOldStore());
    QStringList all;
    ASSERT_NO_FATAL_FAILURE(all = tracedMove());
    const QString attachments = group() + QStringLiteral("/attachments");
    const QString copy = attachments + u'/' + sha256_;
    const int copied = find(all, QStringLiteral("rename"), copy);
    const int inPlace = find(all, QStringLiteral("rename"), group() + QStringLiteral("/tavlin.sqlite"));
    const int setAside = find(all, QStringLiteral("rename"), legacy() + QStringLiteral("/tavlin.sqlite.migrated"));
    ASSERT_GE(copied, 0) << all.join(u'\n').toStdString();
    ASSERT_GT(inPlace, copied) << all.join(u'\n').toStdString();
    ASSERT_GT(setAside, inPlace) << all.join(u'\n').toStdString();

    // The content: written and synced under a name of its own, made before.
    EXPECT_EQ(find(all, QStringLiteral("create"), copy), -1) << "the copy was written at its own name";
    QString partial;
    int contentSynced = -1;
    for (int index = copied - 1; index >= 0 && contentSynced < 0; --index) {
        const QString step = all[index].section(u' ', 1);
        if (step.startsWith(QStringLiteral("sync ") + attachments + u'/')) {
            contentSynced = index;
            partial = step.section(u' ', 1);
        }
    }
    EXPECT_GE(contentSynced, 0) << "the attachment's copy is not synced before it takes its name";
    if (contentSynced >= 0) {
        const int made = find(all, QStringLiteral("create"), partial);
        EXPECT_TRUE(made >= 0 && made < contentSynced) << partial.toStdString();
    }
    const int folderSynced = find(all, QStringLiteral("sync"), attachments, copied);
    EXPECT_TRUE(folderSynced > copied && folderSynced < inPlace) << "the attachment folder is not synced";
    const int nameSynced = find(all, QStringLiteral("sync"), group(), inPlace);
    EXPECT_TRUE(nameSynced > inPlace && nameSynced < setAside) << "the database's new name is not synced";
    if (HasFailure()) std::cerr << all.join(u'\n').toStdString() << std::endl;
}

// A move that fails at every start is tried at three starts of a version and then no more; the data stay in the old
// folder and every add is still stored there. The attempts, and that none follows, are in the program's log: the
// instance an add starts in the background has no standard output anyone reads.
TEST_F(FolderMoveTest, AMoveThatFailsAtEveryStartStopsAfterThreeAndTheLogSaysSo) {
    ASSERT_NO_FATAL_FAILURE(makeOldStore());
    ASSERT_NO_FATAL_FAILURE(layOldStore());
    // A folder where the move makes its copy of the database: the copy cannot be opened, at any start.
    ASSERT_TRUE(QDir().mkpath(group() + QStringLiteral("/tavlin.sqlite.migrating")));
    const QStringList phrases = {QStringLiteral("чай"), QStringLiteral("кофе"), QStringLiteral("какао"),
                                 QStringLiteral("сок")};
    for (const QString& phrase : phrases) {
        const Run added = add(phrase, environment());
        EXPECT_EQ(added.exitCode, 0) << phrase.toStdString() << ": " << added.err.toStdString();
        killListener(socket());
    }
    QStringList titles = titlesIn(legacy() + QStringLiteral("/tavlin.sqlite"));
    titles.sort();
    QStringList expected = titles_;
    expected << QStringLiteral("Чай") << QStringLiteral("Кофе") << QStringLiteral("Какао") << QStringLiteral("Сок");
    expected.sort();
    EXPECT_EQ(titles, expected);
    EXPECT_FALSE(QFileInfo::exists(group() + QStringLiteral("/tavlin.sqlite")));

    QFile file(root_.path() + QStringLiteral("/state/velmora/velmora.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no log at " << file.fileName().toStdString();
    const QString log = QString::fromUtf8(file.readAll());
    const QStringList failed = log.split(u'\n').filter(QStringLiteral("storage: moving data"));
    ASSERT_EQ(failed.size(), 3) << log.toStdString();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_TRUE(
            failed[attempt - 1].contains(QStringLiteral("failed (%1), staying in %2").arg(attempt).arg(legacy())))
            << failed[attempt - 1].toStdString();
    }
    EXPECT_TRUE(failed[2].endsWith(QStringLiteral("; no more attempts until the application is updated")))
        << failed[2].toStdString();
}

// Reading the old store (as the move does) makes its write-ahead log when it has none. A start that finds a store
// in the group folder and one in the old folder says the old one holds newer data when that log is dated after
// the group store was created; a kill between the copy's move into place and the old files' renaming aside leaves
// both. So the move reads the old store before it creates the copy: that log is never dated after the copy.
TEST_F(FolderMoveTest, TheMovesReadingOfTheOldStoreIsNotDatedAfterTheCopy) {
    ASSERT_NO_FATAL_FAILURE(makeOldStore());
    QStringList all;
    ASSERT_NO_FATAL_FAILURE(all = tracedMove());
    const int copyMade = find(all, QStringLiteral("create"), group() + QStringLiteral("/tavlin.sqlite.migrating"));
    const int logMade = find(all, QStringLiteral("create"), legacy() + QStringLiteral("/tavlin.sqlite-wal"));
    ASSERT_GE(copyMade, 0) << all.join(u'\n').toStdString();
    ASSERT_GE(logMade, 0) << all.join(u'\n').toStdString();
    EXPECT_LT(logMade, copyMade) << all.join(u'\n').toStdString();
}

}  // namespace
}  // namespace tavlin
