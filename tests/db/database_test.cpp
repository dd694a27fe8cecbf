/*
 * Exercises the Database wrapper on real SQLite: binding and reading values, statement caching,
 * scripts, errors, transactions, foreign keys and the tracking of tables written and read.
 * Statements go in through execute or executeScript, and results come back through fetchValue or
 * through fetchOne, fetchAll and forEachRow, which pass a Row to a callback. Work inside
 * inTransaction commits when its callback returns and rolls back when it throws.
 */
#include "db/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tavlin {
namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own empty in-memory
// database and can reuse table names such as t.
class DatabaseTest : public ::testing::Test {
protected:
    Database db{QStringLiteral(":memory:")};
};

TEST_F(DatabaseTest, BindsAndReadsEveryStorageClass) {
    // The column has no declared type, so SQLite applies no conversion and keeps each value in the
    // class it was bound with.
    db.execute(QStringLiteral("CREATE TABLE t (v)"));
    // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
    // would change it. The blob starts with a zero byte, hence the explicit length 3.
    const std::vector<DatabaseValue> values = {
        DatabaseValue(),
        DatabaseValue(qint64(-9007199254740993)),
        DatabaseValue(2.5),
        DatabaseValue(QStringLiteral("Привет, 'мир' \u00e9")),
        DatabaseValue(QByteArray("\x00\x01\xff", 3)),
        DatabaseValue(QString()),  // empty text stays text, not NULL
        // Text given as its UTF-8 bytes is text (equal to the same characters read back), not a blob.
        DatabaseValue::utf8(QStringLiteral("Привет, 'мир' \u00e9").toUtf8()),
        DatabaseValue::utf8(QByteArray()),
    };
    // One insert per value makes rowid order match the vector's order, so index i below means the
    // same value on both sides.
    for (const auto& value : values) db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {value});
    const auto back =
        db.fetchAll(QStringLiteral("SELECT v FROM t ORDER BY rowid"), {}, [](const Row& row) { return row.value(0); });
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(back[i], values[i]) << i;
    EXPECT_EQ(back[5].type(), DatabaseValue::Type::Text);
    EXPECT_EQ(values[6].type(), DatabaseValue::Type::Text);
    EXPECT_EQ(values[6].description(), values[3].description());
    // typeof asks SQLite itself what was stored, so a value bound in the wrong class shows even if
    // it reads back as equal.
    const auto types = db.fetchAll(QStringLiteral("SELECT typeof(v) FROM t ORDER BY rowid"), {},
                                   [](const Row& row) { return *row.value(0).text(); });
    EXPECT_EQ(types, (std::vector<QString>{"null", "integer", "real", "text", "blob", "text", "text", "text"}));
}

TEST_F(DatabaseTest, OptionalAndBoolArgumentsBindAsNullAndIntegers) {
    // A SELECT without a table gives exactly one row, so the bound arguments come straight back.
    const auto row =
        db.fetchOne(QStringLiteral("SELECT ?, ?, ?"), {std::optional<QString>(), true, false}, [](const Row& r) {
            return std::vector{r.value(0), r.value(1), r.value(2)};
        });
    ASSERT_TRUE(row);
    EXPECT_TRUE((*row)[0].isNull());
    EXPECT_EQ((*row)[1].integer(), 1);
    EXPECT_EQ((*row)[2].integer(), 0);
}

TEST_F(DatabaseTest, LooksUpColumnsByNameIgnoringCase) {
    // Two columns are called id, with the values 1 and 3; a lookup by name must give the 1.
    db.fetchOne(QStringLiteral("SELECT 1 AS id, 'x' AS Title, 3 AS id"), {}, [](const Row& row) {
        EXPECT_EQ(row.value(QStringLiteral("ID")), DatabaseValue(1));  // the first of equal names
        EXPECT_EQ(row.value(QStringLiteral("title")), DatabaseValue("x"));
        // An unknown name gives an empty optional, which is different from a column holding NULL.
        EXPECT_FALSE(row.value(QStringLiteral("missing")).has_value());
        EXPECT_TRUE(row.hasColumn(QStringLiteral("Title")));
        // fetchOne returns what the callback returns, so the callback needs some value; it is not
        // used here.
        return 0;
    });
}

TEST_F(DatabaseTest, CachedSelectSeesColumnsAddedLater) {
    db.executeScript(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
    // Both queries use the same SQL text, so the second can meet the statement cached by the
    // first. Column names remembered from the first run would hide b.
    const QString sql = QStringLiteral("SELECT * FROM t");
    EXPECT_FALSE(db.fetchOne(sql, {}, [](const Row& row) { return row.hasColumn(QStringLiteral("b")); }).value());
    db.execute(QStringLiteral("ALTER TABLE t ADD COLUMN b DEFAULT 7"));
    // value() unwraps the row, leaving the optional from the lookup by name. The row from before
    // the ALTER reads as the column's default, 7.
    EXPECT_EQ(db.fetchOne(sql, {}, [](const Row& row) { return row.value(QStringLiteral("b")); }).value(),
              DatabaseValue(7));
}

TEST_F(DatabaseTest, RunsScriptsOfSeveralStatements) {
    // The comment and the trailing blanks hold no statement, and the script must get past both
    // without an error.
    db.executeScript(
        QStringLiteral("CREATE TABLE a (x); -- comment\n"
                       "INSERT INTO a VALUES (1);\n INSERT INTO a VALUES (2);\n  "));
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT sum(x) FROM a")), DatabaseValue(3));
    // Unlike executeScript, execute takes a single statement and throws when another follows it.
    EXPECT_THROW(db.execute(QStringLiteral("SELECT 1; SELECT 2")), DatabaseError);
}

TEST_F(DatabaseTest, ErrorsCarryCodesMessageAndStatement) {
    db.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY NOT NULL, v TEXT NOT NULL)"));
    struct Case {
        QString sql;
        Arguments arguments;
        int code;
        int extended;
        const char* messagePart;
    };
    // The cases fail at different stages: two constraints while running, an unknown column while
    // preparing, and an argument count that does not match the placeholders. Where there is no
    // finer code, the extended code equals the plain one.
    const std::vector<Case> cases = {
        {"INSERT INTO t (id, v) VALUES ('a', ?)", {nullptr}, SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL, "t.v"},
        {"INSERT INTO t (id, v) VALUES ('dup', 'x')", {}, SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_PRIMARYKEY, "t.id"},
        {"SELECT nope FROM t", {}, SQLITE_ERROR, SQLITE_ERROR, "no such column: nope"},
        {"SELECT ?", {}, SQLITE_MISUSE, SQLITE_MISUSE, "expected 1, got 0"},
    };
    // Has to come before the loop: the second case fails only because this row already holds the
    // key 'dup'.
    db.execute(QStringLiteral("INSERT INTO t (id, v) VALUES ('dup', 'x')"));
    for (const auto& c : cases) {
        try {
            db.execute(c.sql, c.arguments);
            // Reached only if execute did not throw; without it a statement that wrongly succeeds
            // would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.sql.toStdString();
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), c.code) << c.sql.toStdString();
            EXPECT_EQ(error.extendedCode(), c.extended) << c.sql.toStdString();
            EXPECT_TRUE(error.message().contains(QLatin1String(c.messagePart))) << error.what();
            EXPECT_EQ(error.sql(), c.sql);
        }
    }
}

TEST_F(DatabaseTest, NestedTransactionRollsBackOnlyItsSavepoint) {
    db.execute(QStringLiteral("CREATE TABLE t (x)"));
    db.inTransaction([](Database& d) {
        d.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        // The exception is caught inside the outer callback, so the outer transaction never sees
        // it and goes on. Row 2 is undone, while 1 and 3 are committed together.
        EXPECT_THROW(d.inTransaction([](Database& inner) {
            inner.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
            throw std::runtime_error("undo the inner part");
        }),
                     std::runtime_error);
        d.inTransaction([](Database& inner) { inner.execute(QStringLiteral("INSERT INTO t VALUES (3)")); });
    });
    EXPECT_EQ(db.fetchAll(QStringLiteral("SELECT x FROM t ORDER BY x"), {},
                          [](const Row& r) { return *r.value(0).integer(); }),
              (std::vector<qint64>{1, 3}));
    EXPECT_FALSE(db.isInsideTransaction());

    // Here the exception leaves the outermost transaction, so everything in it is undone and
    // passed on to the caller. The count stays at the two rows from above.
    EXPECT_THROW(db.inTransaction([](Database& d) {
        d.execute(QStringLiteral("INSERT INTO t VALUES (4)"));
        throw std::runtime_error("undo all");
    }),
                 std::runtime_error);
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT count(*) FROM t")), DatabaseValue(2));
}

TEST_F(DatabaseTest, ForeignKeysAreEnforced) {
    db.executeScript(
        QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY);"
                       "CREATE TABLE c (p INTEGER REFERENCES p(id));"));
    try {
        // Table p is empty, so 7 has no parent row. SQLite checks foreign keys only on connections
        // where this is switched on, and the test itself does not do so.
        db.execute(QStringLiteral("INSERT INTO c VALUES (7)"));
        ADD_FAILURE() << "foreign key not enforced";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
}

TEST_F(DatabaseTest, CachedStatementCanRunNestedInItself) {
    db.executeScript(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);"));
    // The inner loop runs the same text while the outer one is still stepping through it. Sharing
    // one statement would reset the outer loop's position.
    const QString sql = QStringLiteral("SELECT x FROM t ORDER BY x");
    std::vector<qint64> pairs;
    db.forEachRow(sql, {}, [&](const Row& outer) {
        const qint64 x = *outer.value(0).integer();
        db.forEachRow(sql, {}, [&](const Row& inner) { pairs.push_back(x * 10 + *inner.value(0).integer()); });
    });
    // Each pair is outer * 10 + inner, so the full list shows that the outer loop went on to 2
    // after a complete inner run.
    EXPECT_EQ(pairs, (std::vector<qint64>{11, 12, 21, 22}));
}

// The tables a transaction wrote reach the commit listener after the commit, once; a rollback reports none.
TEST_F(DatabaseTest, ReportsWrittenTablesAfterCommitOnly) {
    db.executeScript(
        QStringLiteral("CREATE TABLE a (k PRIMARY KEY, v); CREATE TABLE b (x); CREATE TABLE c (y);"
                       "INSERT INTO b VALUES (1);"));
    std::vector<QSet<QString>> commits;
    // Set only after the tables are filled, so the setup's own writes are not among the recorded
    // commits.
    db.setCommitListener([&](const QSet<QString>& tables) {
        EXPECT_FALSE(db.isInsideTransaction());
        commits.push_back(tables);
    });
    struct Case {
        const char* sql;
        QSet<QString> tables;
    };
    // In the last case c is empty, so the subquery gives NULL and no row matches, yet a is still
    // reported: what counts is the table a statement writes to, not the rows changed. Table c is
    // only read and stays out, and the name comes in the schema's spelling, not as the statement's
    // A.
    const std::vector<Case> cases = {
        {"INSERT INTO a (k, v) VALUES (1, 1) ON CONFLICT (k) DO UPDATE SET v = excluded.v", {"a"}},
        {"DELETE FROM b", {"b"}},  // no WHERE: SQLite truncates without visiting rows
        {"UPDATE A SET v = 2 WHERE k = (SELECT y FROM c)", {"a"}},
    };
    for (const auto& c : cases) {
        commits.clear();
        db.inTransaction([&](Database& d) {
            d.execute(QString::fromLatin1(c.sql));
            EXPECT_TRUE(commits.empty()) << "published before the commit";
        });
        ASSERT_EQ(commits.size(), 1u) << c.sql;
        EXPECT_EQ(commits[0], c.tables) << c.sql;
    }
    commits.clear();
    EXPECT_ANY_THROW(db.inTransaction([](Database& d) {
        d.execute(QStringLiteral("INSERT INTO c VALUES (1)"));
        throw std::runtime_error("rolled back");
    }));
    // A transaction that only reads reports nothing. It also shows that the write to c rolled back
    // just before is forgotten and not carried into the next commit.
    db.inTransaction([](Database& d) { d.fetchValue(QStringLiteral("SELECT count(*) FROM c")); });
    EXPECT_TRUE(commits.empty());
    db.execute(QStringLiteral("INSERT INTO c VALUES (2)"));  // autocommit
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], QSet<QString>{"c"});
}

TEST_F(DatabaseTest, ReadTrackingRecordsTablesReadIncludingCountStar) {
    db.executeScript(QStringLiteral("CREATE TABLE a (x); CREATE TABLE b (y); CREATE TABLE c (z);"));
    QSet<QString> region;
    {
        // Names are collected into `region` only while this object lives; the query on c after the
        // block must leave no trace.
        Database::ReadTracking tracking(db, region);
        // count(*) names no column, so tracking that relied on column reads alone would miss this
        // table.
        db.fetchValue(QStringLiteral("SELECT count(*) FROM a"));
        db.fetchValue(QStringLiteral("SELECT y FROM B WHERE y IN (SELECT 1)"));
    }
    db.fetchValue(QStringLiteral("SELECT z FROM c"));
    EXPECT_EQ(region, (QSet<QString>{"a", "b"}));
}

// A double-quoted name is a name only: one that matches no column fails, in queries and in the schema,
// instead of reading as the text between the quotes.
TEST_F(DatabaseTest, DoubleQuotedNamesOfNoColumnFail) {
    db.execute("CREATE TABLE t (a TEXT)");
    db.execute("INSERT INTO t (a) VALUES ('x')");
    EXPECT_EQ(db.fetchValue(R"(SELECT "a" FROM t)"), DatabaseValue("x"));
    // In the second statement "a" is a real column holding x, so reading "x" as text would quietly
    // return a row. The last two check the same rule inside an index and a CHECK constraint.
    const std::vector<const char*> statements = {
        R"(SELECT "id" FROM t)",          R"(SELECT a FROM t WHERE "a" = "x")",          R"(UPDATE t SET a = "y")",
        R"(CREATE INDEX t_b ON t ("b"))", R"(CREATE TABLE u (v TEXT CHECK (v != "z")))",
    };
    for (const char* sql : statements) {
        try {
            db.execute(QString::fromUtf8(sql));
            ADD_FAILURE() << "ran: " << sql;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_ERROR) << sql;
            EXPECT_TRUE(error.message().startsWith("no such column")) << sql << ": " << error.message().toStdString();
        }
    }
    // The failed UPDATE must have left the row as it was.
    EXPECT_EQ(db.fetchValue("SELECT a FROM t"), DatabaseValue("x"));
}

}  // namespace
}  // namespace tavlin
