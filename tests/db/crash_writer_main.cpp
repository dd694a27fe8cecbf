// Writes transactions to the database given as argument until killed; after each commit it prints the
// transaction's number on a line of its own and flushes, so the parent knows what was committed.
#include <QByteArray>
#include <QString>

#include <cstdio>

#include "db/database_writer.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const QString path = QString::fromUtf8(argv[1]);
    qint64 number = QByteArray(argv[2]).toLongLong();
    auto pool = tavlin::DatabasePool::open(path);
    pool->write([](tavlin::Database& db) {
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS entry (n INTEGER PRIMARY KEY, payload BLOB NOT NULL)"));
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS part (n INTEGER NOT NULL, i INTEGER NOT NULL)"));
    });
    const QByteArray payload(6000, 'p');
    for (;; ++number) {
        pool->write([&](tavlin::Database& db) {
            db.execute(QStringLiteral("INSERT INTO entry (n, payload) VALUES (?, ?)"), {number, payload});
            for (int i = 0; i < 4; ++i)
                db.execute(QStringLiteral("INSERT INTO part (n, i) VALUES (?, ?)"), {number, i});
            if (number % 7 == 0) db.execute(QStringLiteral("DELETE FROM part WHERE n < ?"), {number - 20});
        });
        std::printf("%lld\n", static_cast<long long>(number));
        std::fflush(stdout);
    }
}
