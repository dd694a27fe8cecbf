#pragma once

#include "platform/xdg_sandbox.h"
#include "store/data_folder_move.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>

namespace tavlin::testsupport {

// Old and group data folders in a sandboxed home, with helpers to fill them.
class DataFolderFixture : public ::testing::Test {
protected:
    QString legacy() const { return sandbox_.dataHome() + QStringLiteral("/velmora/Tavlin"); }
    QString group() const {
        return sandbox_.dataHome() + QStringLiteral("/group.velmora/Library/Application Support/Tavlin");
    }
    static QString database(const QString& folder) { return folder + QStringLiteral("/tavlin.sqlite"); }

    // A WAL-mode database with `rows` rows in table `item` and one row in `list`.
    static void makeDatabase(const QString& folder, int rows = 3) {
        QDir().mkpath(folder);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database(folder).toUtf8().constData(), &db), SQLITE_OK);
        QByteArray sql =
            "PRAGMA journal_mode=WAL; CREATE TABLE item(id TEXT PRIMARY KEY, title TEXT);"
            "CREATE TABLE \"li\"\"st\"(id TEXT); INSERT INTO \"li\"\"st\" VALUES('l');";
        for (int i = 0; i < rows; ++i) sql += "INSERT INTO item VALUES('" + QByteArray::number(i) + "', 'x');";
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool exists(const QString& path) { return QFileInfo::exists(path); }
    // Sets a file's modification time `seconds` from now (negative: in the past).
    static void touch(const QString& path, int seconds) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) + seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0), 0);
    }
    static int rowCount(const QString& folder, const char* table) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(database(folder).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        int count = -1;
        if (sqlite3_prepare_v2(db, (QByteArray("SELECT COUNT(*) FROM ") + table).constData(), -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }
    static QString journalMode(const QString& folder) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(database(folder).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        QString mode;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return mode;
    }
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    XdgSandbox sandbox_;
};

}  // namespace tavlin::testsupport
