/*
 * Checks how applyPulled merges pages of remote records into the ledger, the rows, the clock and
 * the account's cursor. Every field is a register with its own stamp: the newer stamp normally
 * wins, the ledger keeps the value as received, and the row is derived from the merged state. A
 * page takes effect as a whole or not at all, and only for the bound account. The tests also watch
 * the outbox, because applying pulled data must not be mistaken for an edit made on this device,
 * while follow-ups such as joining two day notes do queue changes.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include "db/database_error.h"
#include "records/records.h"
#include "replication/wire_coding.h"
#include "sync_store_fixture.h"

namespace tavlin {
namespace {

using testsupport::SyncStoreTest;

class PulledPagesTest : public SyncStoreTest {
protected:
    // The account has to be bound first, since a page for any other account is ignored. The
    // initial upload is ended as well, because while it runs a pulled birthdays setting follows a
    // rule of its own.
    void SetUp() override {
        ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
        finishUpload();
    }
    // The outbox is emptied last, so a test starts without entries left over from binding and
    // uploading.
    void finishUpload() {
        store.finishInitialUpload();
        execute(QStringLiteral("DELETE FROM outbox"));
    }
    std::optional<QString> clockText() const { return meta(QStringLiteral("hlc_last")); }
    // Ask only about a record the ledger already holds, as the fetched value is dereferenced
    // without a check. A value that is not an integer reads as -1, which matches neither 0 nor 1.
    std::int64_t pinned(const QString& entity, const QString& key) const {
        return store.read([&](Database& db) {
            return db
                .fetchValue(QStringLiteral("SELECT pinned FROM sync_record WHERE entity = ? AND entity_id = ?"),
                            {entity, key})
                ->integer()
                .value_or(-1);
        });
    }
    QString key(int n) const { return id(n).string(); }
};

TEST_F(PulledPagesTest, APageIsAllOrNothing) {
    createItem(1);
    // A failure injected while the second record is written.
    execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON item WHEN NEW.title = 'refused' "
                       "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    const QStringList before = snapshot();
    const std::vector<RemoteRecord> page = {
        remote(QStringLiteral("item"), key(2), itemValues(QStringLiteral("fine")), stamp(1e8), false, 7),
        remote(QStringLiteral("item"), key(3), itemValues(QStringLiteral("refused")), stamp(1e8), false, 8),
        remote(QStringLiteral("item"), key(4), itemValues(QStringLiteral("fine too")), stamp(1e8), false, 9),
    };
    EXPECT_THROW(store.applyPulled(page, 9, QStringLiteral("A")), DatabaseError);
    EXPECT_EQ(snapshot(), before);  // no row, no state, no clock step, no cursor
    EXPECT_EQ(store.syncCursor(), 0);

    execute(QStringLiteral("DROP TRIGGER refuse"));
    // The identical page now applies in full. Had the failed attempt left any state behind, the
    // first record would count as already known and the result would be less than 3.
    EXPECT_EQ(store.applyPulled(page, 9, QStringLiteral("A")), 3);
    EXPECT_EQ(store.syncCursor(), 9);
    EXPECT_EQ(row<Item>(id(3))->title, QStringLiteral("refused"));
    // Only the first 23 characters have to agree, so the two stamps may differ in what follows.
    EXPECT_EQ(clockText()->left(23), stamp(1e8).left(23));
}

TEST_F(PulledPagesTest, OlderRegistersAreNotAppliedWhileTheClockAndCursorStillMove) {
    createItem(1);
    const RecordState local = *store.syncState(QStringLiteral("item"), key(1));
    // A clock that was set back (its stored stamp older than the states it wrote).
    setMeta(QStringLiteral("hlc_last"), stamp(-1e6, 0, store.nodeId()));
    const QString older = stamp(1000);  // 2025-01-01, before the local write of 2025-03-01
    const QStringList before = snapshot();

    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("item"), key(1), {{QStringLiteral("title"), "stale"}}, older)},
                                31, QStringLiteral("A")),
              0);
    EXPECT_EQ(row<Item>(id(1))->title, QStringLiteral("item 1"));
    EXPECT_EQ(store.syncState(QStringLiteral("item"), key(1)), local);
    // The snapshot differs although item and ledger state are the same, because it also covers the
    // clock and the cursor.
    EXPECT_NE(snapshot(), before);
    EXPECT_EQ(store.syncCursor(), 31);
    const auto clock = HLC::fromString(*clockText());
    ASSERT_TRUE(clock);
    // A text that begins with this prefix and goes on sorts after the bare prefix, so a clock at
    // exactly the pulled time passes too.
    EXPECT_GE(clock->description(), older.left(23)) << "the clock moved past the pulled stamp";
    EXPECT_EQ(clock->node, store.nodeId());
}

TEST_F(PulledPagesTest, AStateMissingARequiredFieldIsPinnedUntilALaterPullCompletesIt) {
    // A record this device never saw, incomplete: kept in the ledger only.
    const QString k = key(5);
    // An incomplete record still counts as applied, because its title register is now in the
    // ledger.
    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("item"), k, {{QStringLiteral("title"), "half"}}, stamp(10))}, 1,
                                QStringLiteral("A")),
              1);
    EXPECT_FALSE(row<Item>(id(5)));
    EXPECT_EQ(pinned(QStringLiteral("item"), k), 1);
    EXPECT_EQ(store.pinnedRecordCount(), 1);

    // The rest of the fields arrive: the row is written and the pin lifted.
    JSONValue::Object rest = itemValues(QStringLiteral("ignored"));
    // With the title taken out, the finished row can get its title only from the first pull. It
    // reads "half", which shows that registers merge field by field across pages.
    rest.erase(QStringLiteral("title"));
    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("item"), k, rest, stamp(20))}, 2, QStringLiteral("A")), 1);
    EXPECT_EQ(row<Item>(id(5))->title, QStringLiteral("half"));
    EXPECT_FALSE(row<Item>(id(5))->deleted);
    EXPECT_EQ(pinned(QStringLiteral("item"), k), 0);
    EXPECT_EQ(store.pinnedRecordCount(), 0);

    // A newer value that breaks the record hides the existing row and pins it again.
    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("item"), k, {{QStringLiteral("kind"), "gadget"}}, stamp(1e8))},
                                3, QStringLiteral("A")),
              1);
    EXPECT_TRUE(row<Item>(id(5))->deleted);
    EXPECT_EQ(row<Item>(id(5))->title, QStringLiteral("half"));
    EXPECT_EQ(store.pinnedRecordCount(), 1);
    // Hiding the row is no deletion by the user. Were it queued, this device would delete the
    // record for the whole account.
    store.finishInitialUpload();
    EXPECT_TRUE(outbox().empty());
}

// An entity unknown to this device is stored in the ledger without a row. A deletion with no
// fields for an item never seen here needs no row either. Neither is pinned, since nothing is
// waiting for missing fields.
TEST_F(PulledPagesTest, RecordsOutsideTheCatalogueAndBareDeletionsCountAsApplied) {
    const std::vector<RemoteRecord> page = {
        remote(QStringLiteral("gadget"), QStringLiteral("g1"), {{QStringLiteral("x"), 1}}, stamp(5)),
        remote(QStringLiteral("item"), key(8), {}, stamp(5), true),
    };
    EXPECT_EQ(store.applyPulled(page, 4, QStringLiteral("A")), 2);
    EXPECT_TRUE(store.syncState(QStringLiteral("gadget"), QStringLiteral("g1")).has_value());
    EXPECT_EQ(pinned(QStringLiteral("gadget"), QStringLiteral("g1")), 0);
    EXPECT_EQ(pinned(QStringLiteral("item"), key(8)), 0);
    EXPECT_FALSE(row<Item>(id(8)));
    EXPECT_EQ(store.pinnedRecordCount(), 0);
}

// The store is bound to A. A page for B returns 0 and does not even create B's cursor entry, as
// cursors are kept by account.
TEST_F(PulledPagesTest, APageForAnotherAccountIsIgnored) {
    const QStringList before = snapshot();
    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("item"), key(2), itemValues(QStringLiteral("x")), stamp(5))}, 12,
                                QStringLiteral("B")),
              0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(meta(QStringLiteral("cursor.B")), std::nullopt);
}

// Qt's message handler is a plain function pointer and cannot capture, so the messages are
// gathered at namespace scope. A test has to clear the list before it installs the handler.
QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings << message;
}

// Upper case and braces are two other spellings of one id. Such records get neither a row nor a
// ledger state and are left out of the count, so only the third record makes up the result of 1.
TEST_F(PulledPagesTest, ARecordWhoseIdIsNotCanonicalIsSkippedAndLogged) {
    const QString lower = QStringLiteral("0190a1b2-c3d4-7e5f-8a6b-00000000abcd");
    const QString upper = lower.toUpper();
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const std::int64_t applied =
        store.applyPulled({remote(QStringLiteral("item"), upper, itemValues(QStringLiteral("shouting")), stamp(5)),
                           remote(QStringLiteral("item"), QStringLiteral("{") + lower + u'}',
                                  itemValues(QStringLiteral("braced")), stamp(5)),
                           remote(QStringLiteral("item"), key(3), itemValues(QStringLiteral("fine")), stamp(5))},
                          3, QStringLiteral("A"));
    // Put back before the expectations, so that later messages go to the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.value(0).contains(upper));
    EXPECT_FALSE(row<Item>(*EntityID::fromString(lower)));
    EXPECT_FALSE(store.syncState(QStringLiteral("item"), upper));
    EXPECT_FALSE(store.syncState(QStringLiteral("item"), lower));
    EXPECT_EQ(row<Item>(id(3))->title, QStringLiteral("fine"));
    // The cursor moves past the skipped records; one bad id does not hold up the page.
    EXPECT_EQ(store.syncCursor(), 3);
}

TEST_F(PulledPagesTest, APulledDayNoteForADateWithAnotherLeavesOneLiveNote) {
    const LocalDate day{2025, 3, 8};
    store.setDayNote(day, QStringLiteral("mine"));  // created here, not sent yet
    const DayNote mine = *store.dayNote(day);
    const QString theirs = key(1);  // orders before every generated id: it survives
    const JSONValue::Object values = {{QStringLiteral("date"), day.toString()}, {QStringLiteral("text"), "theirs"}};

    // A deleted pulled note changes nothing else.
    EXPECT_EQ(
        store.applyPulled({remote(QStringLiteral("day_note"), key(2), values, stamp(5), true)}, 1, QStringLiteral("A")),
        1);
    // The pulled note is applied to its own row, but being deleted it does not compete for the
    // date, so the local note stays in place.
    EXPECT_EQ(store.dayNote(day)->id, mine.id);

    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("day_note"), theirs, values, stamp(5))}, 2, QStringLiteral("A")),
              1);
    // Reads the table directly, because dayNote returns a single note and would not reveal a
    // second live one.
    const auto notes = store.read([&](Database& db) {
        return db.fetchAll(QStringLiteral("SELECT id, text FROM day_note WHERE date = ? AND deleted = 0"),
                           {day.toString()},
                           [](const Row& r) { return *r.value(0).text() + u'=' + *r.value(1).text(); });
    });
    EXPECT_EQ(notes, (std::vector<QString>{theirs + QStringLiteral("=theirs\n\nmine")}));
    // The local note never left this device: its create and delete are withdrawn.
    EXPECT_EQ(outboxSummary(), (QStringList{QStringLiteral("update day_note ") + theirs}));
}

TEST_F(PulledPagesTest, DuringTheInitialUploadTheAccountsBirthdaysListReplacesTheLocalOne) {
    const EntityID local = id(10), remoteList = id(11);
    TavlinList list;
    list.id = local;
    list.title = QStringLiteral("Birthdays");
    store.createList(list);
    store.setSetting(TavlinStore::birthdaysSettingKey(), JSONValue(local.string()));
    createItem(1, ItemKind::task, [&](Item& i) { i.listId = local; });
    createItem(2, ItemKind::task, [&](Item& i) { i.listId = local; });
    store.deleteItem(id(2));
    // Binding to another account starts a new initial upload, and here it is deliberately left
    // unfinished. The assertion below confirms that the local setting is still queued for it.
    ASSERT_TRUE(store.bindAccount(QStringLiteral("B")));
    ASSERT_TRUE(queue().contains(QStringLiteral("setting default_list.birthdays")));

    // The account's value carries an older stamp than the local one, and still wins.
    EXPECT_EQ(store.applyPulled({remote(QStringLiteral("setting"), TavlinStore::birthdaysSettingKey(),
                                        {{QStringLiteral("value"), remoteList.string()}}, stamp(-1e6))},
                                1, QStringLiteral("B")),
              1);
    EXPECT_EQ(store.setting(TavlinStore::birthdaysSettingKey())->value, JSONValue(remoteList.string()));
    // The item follows the setting at once, even though list 11 itself has not been pulled yet.
    EXPECT_EQ(row<Item>(id(1))->listId, remoteList);
    EXPECT_EQ(row<Item>(id(2))->listId, local) << "deleted items stay";
    EXPECT_TRUE(row<TavlinList>(local)->deleted);
    // The replaced setting and the old list leave the upload queue. If they stayed, the upload
    // would send a value that has just lost and a list that is already deleted.
    EXPECT_FALSE(queue().contains(QStringLiteral("setting default_list.birthdays")));
    EXPECT_FALSE(queue().contains(QStringLiteral("list ") + local.string()));
    EXPECT_EQ(outboxSummary(), (QStringList{QStringLiteral("update item ") + id(1).string()}));
    // Ending the upload must not bring the old list back into the outbox either.
    store.finishInitialUpload();
    for (const QString& line : outboxSummary()) EXPECT_FALSE(line.contains(local.string()) && line.contains(u"list"));
}

// Texts from the server reach the row without control characters: an escape sequence loses its ESC, a bell, a
// NUL, DEL, C1 and direction characters are dropped, a title is one line, and a title that shows nothing is the empty
// title. The ledger keeps what was received, so every device merges the same registers.
TEST_F(PulledPagesTest, PulledTextsReachTheRowWithoutControlCharacters) {
    struct Case {
        QString title, body;
        QString rowTitle, rowBody;
    };
    const QString nul(QChar(0));
    // In the first title the literal is split after \x07 because B is a hex digit and would
    // otherwise be read as part of the escape. Only the control characters go, so "]0;" and "[2J"
    // stay as plain text. Line breaks and tabs survive in a body but become spaces in a title. A
    // title of nothing but blanks and invisible characters turns empty, while a body of one space
    // is kept, and so is a joiner at the end of a title that shows something.
    const Case cases[] = {
        {QStringLiteral("\x1b]0;owned\x07"
                        "Buy milk\x1b[2J"),
         QStringLiteral("line 1\nline\t2\r\n\x1b[31mred"), QStringLiteral("]0;ownedBuy milk[2J"),
         QStringLiteral("line 1\nline\t2\r\n[31mred")},
        {QStringLiteral("a") + nul + QStringLiteral("b\x7f") + QChar(0x9b) + QStringLiteral("c"),
         nul + QChar(0x85) + QStringLiteral("x"), QStringLiteral("abc"), QStringLiteral("x")},
        {QStringLiteral("two\nlines\tand tab"), QString(), QStringLiteral("two lines and tab"), QString()},
        {QString::fromUtf8("\u200b\u200d\u2060\ufeff"), QString(), QString(), QString()},
        {QString::fromUtf8(" \u200b\t\u3164\u00ad "), QStringLiteral(" "), QString(), QStringLiteral(" ")},
        {QString::fromUtf8("Пётр 🎂 \u200d"), QStringLiteral("plain"), QString::fromUtf8("Пётр 🎂 \u200d"),
         QStringLiteral("plain")},
        // Direction characters that would show "gnp.exe" as "exe.png"; a mark stays only beside Hebrew.
        {QString::fromUtf8("bidi \u202egnp.exe\u2066\u200f"),
         QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd!\u200f\u2067"), QStringLiteral("bidi gnp.exe"),
         QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd!\u200f")},
        {QString::fromUtf8("\u202e\u200e\u2069"), QString(), QString(), QString()},
    };
    std::int64_t seq = 0;
    // Incremented before use, so the eight cases take ids 21 to 28. The subtask further down
    // relies on item 21.
    int n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Item item = makeItem(++n);
        item.title = c.title;
        item.body = c.body;
        const RemoteRecord pulled = remote(QStringLiteral("item"), key(n), WireCoding::values(item), stamp(10));
        ASSERT_EQ(store.applyPulled({pulled}, ++seq, QStringLiteral("A")), 1);
        const auto stored = row<Item>(id(n));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, c.rowTitle);
        EXPECT_EQ(stored->body, c.rowBody);
        EXPECT_EQ(store.item(id(n))->title, c.rowTitle);
        const auto state = store.syncState(QStringLiteral("item"), key(n));
        EXPECT_EQ(state->fields.at(QStringLiteral("title")).value, JSONValue(c.title)) << "the register is as received";
        // The same record pulled again is no change.
        const QStringList before = snapshot();
        // The comparison is made with the register and not with the cleaned row. Otherwise each
        // repeated pull of such a text would look like a change.
        EXPECT_EQ(store.applyPulled({pulled}, seq, QStringLiteral("A")), 0);
        EXPECT_EQ(snapshot(), before);
    }

    // The other synced texts: a list's and a subtask's title, a day note.
    TavlinList list;
    list.id = id(40);
    list.title = QStringLiteral("\x1b[5mList\x07");
    Subtask subtask;
    subtask.id = id(41);
    subtask.itemId = id(21);
    subtask.title = QStringLiteral("step\none\x1b");
    DayNote note;
    note.id = id(42);
    note.date = LocalDate{2025, 3, 10};
    note.text = QStringLiteral("dear\x08\x08 diary\n\x1b[0m");
    ASSERT_EQ(store.applyPulled({remote(QStringLiteral("list"), key(40), WireCoding::values(list), stamp(11)),
                                 remote(QStringLiteral("subtask"), key(41), WireCoding::values(subtask), stamp(11)),
                                 remote(QStringLiteral("day_note"), key(42), WireCoding::values(note), stamp(11))},
                                ++seq, QStringLiteral("A")),
              3);
    EXPECT_EQ(row<TavlinList>(id(40))->title, QStringLiteral("[5mList"));
    EXPECT_EQ(row<Subtask>(id(41))->title, QStringLiteral("step one"));
    // A day note is treated like a body: its line break stays, whereas the subtask's title above
    // had its break turned into a space.
    EXPECT_EQ(row<DayNote>(id(42))->text, QStringLiteral("dear diary\n[0m"));
    store.finishInitialUpload();
    EXPECT_TRUE(outbox().empty()) << "showing a pulled text cleaned is no change of this device";
}

// The row shows the pulled register cleaned; that difference is no local change. Editing another field sends
// that field only, so the device never sends the cleaned text back over a newer one of another device; a text
// the person does change travels as usual.
TEST_F(PulledPagesTest, ACleanedPulledTextIsNotSentBack) {
    // Gathers the field names from all queued payloads and then empties the outbox, so each call
    // reports only the edits made since the previous one.
    const auto sentFields = [&] {
        QStringList fields;
        for (const OutboxEntry& entry : outbox())
            fields += QJsonDocument::fromJson(entry.payload).object().value(QStringLiteral("fields")).toObject().keys();
        execute(QStringLiteral("DELETE FROM outbox"));
        return fields;
    };
    const QString raw = QStringLiteral("\x1b]0;owned\x07Title");
    const QString zeroWidth = QString::fromUtf8("\u200b\u200b");
    Item item = makeItem(1);
    item.title = raw;
    item.body = QStringLiteral("body\x07");
    ASSERT_EQ(store.applyPulled({remote(QStringLiteral("item"), key(1), WireCoding::values(item), stamp(10))}, 1,
                                QStringLiteral("A")),
              1);
    TavlinList list;
    list.id = id(2);
    list.title = zeroWidth;
    ASSERT_EQ(store.applyPulled({remote(QStringLiteral("list"), key(2), WireCoding::values(list), stamp(10))}, 2,
                                QStringLiteral("A")),
              1);

    // The whole item is written back with its cleaned title and body, as an editing screen would
    // do. The store has to recognise these as the cleaned form of its registers and not as new
    // text.
    Item shown = *store.item(id(1));
    ASSERT_EQ(shown.title, QStringLiteral("]0;ownedTitle"));
    shown.important = true;
    store.updateItem(shown);
    const QStringList sent = sentFields();
    EXPECT_TRUE(sent.contains(QStringLiteral("important"))) << sent.join(u' ').toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("title")) || sent.contains(QStringLiteral("body")))
        << sent.join(u' ').toStdString();
    // The register still holds the raw text, so an edit to another field does not replace it with
    // the cleaned one.
    EXPECT_EQ(store.syncState(QStringLiteral("item"), key(1))->fields.at(QStringLiteral("title")).value,
              JSONValue(raw));

    TavlinList shownList = *row<TavlinList>(id(2));
    // A title made of zero-width characters reads as empty. Saving that empty title again must not
    // count as clearing it, hence only the icon is sent.
    ASSERT_EQ(shownList.title, QString());
    shownList.icon = QStringLiteral("star");
    store.updateList(shownList);
    EXPECT_EQ(sentFields(), QStringList{QStringLiteral("icon")});

    // Read again to start from the stored state after the first edit. The body is still the
    // cleaned text, yet only the title, which really differs, is sent.
    shown = *store.item(id(1));
    shown.title = QStringLiteral("Renamed");
    store.updateItem(shown);
    EXPECT_EQ(sentFields(), QStringList{QStringLiteral("title")});
}

}  // namespace
}  // namespace tavlin
