/*
 * Runs several in-memory stores against a simulated server and checks that they end with the same
 * contents. A change travels from a store's outbox to the relay, is merged there under a new
 * sequence number, and reaches the other stores in pages read from their cursors. One test makes
 * random edits on three devices with partial pushes and pulls in between; the other follows texts
 * with control characters from one device to two others. Both sync in rounds until the outboxes
 * are empty and the cursors have caught up, because a device that syncs early in a round misses
 * what later ones push.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>

#include "records/json.h"
#include "replication/merge.h"
#include "replication/raw_json.h"
#include "replication/sync_wire.h"
#include "store/tavlin_store.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::utcInstant;

// Shared by all replicas, since their cursors count in the sequence of one relay.
const QString account = QStringLiteral("user-1");

// Plays the server: merges every pushed change into its copy of the record, gives the record the
// next sequence number and serves the records changed after a cursor, in sequence order.
class Relay {
public:
    // Each push takes a new number, even if the merge leaves the record as it was. A record keeps
    // just its latest one: pushed as 3 and again as 9, it is served once, at 9.
    void push(const QByteArray& wireChange) {
        const QJsonObject object = TavlinJSON::read(wireChange).toObject();
        const auto key =
            std::pair(object.value(QStringLiteral("entity")).toString(), object.value(QStringLiteral("id")).toString());
        const RecordChange change = RecordChange::fromJSON(object);
        auto found = records_.find(key);
        // Stays empty for a record the relay has not met, and the merge then starts from nothing.
        std::optional<RecordState> stored;
        if (found != records_.end()) stored = found->second.state;
        records_[key] = Entry{Merge::apply(stored, change).state, ++lastSeq_};
    }

    // The page after `cursor` as the bytes a server would send, and the position after it.
    std::pair<QByteArray, std::int64_t> page(std::int64_t cursor, std::size_t limit) const {
        std::vector<RemoteRecord> changed;
        for (const auto& [key, entry] : records_)
            if (entry.seq > cursor)
                changed.push_back(
                    RemoteRecord{key.first, key.second, entry.seq, entry.state.fields, entry.state.deleted});
        // Must come before the cut. The map is ordered by key, so cutting first could drop a low
        // number while the returned position moves past it, and that record would be skipped for
        // good. With records at 2, 5 and 9, cursor 2 and limit 1, the page holds 5 and the next
        // position is 5.
        std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
        if (changed.size() > limit) changed.resize(limit);
        QByteArrayList texts;
        for (const auto& record : changed) texts << record.encode();
        // An empty page returns the cursor it was given, so a device that is up to date stays
        // where it is.
        return {"[" + texts.join(',') + "]", changed.empty() ? cursor : changed.back().seq};
    }

    std::int64_t lastSeq() const { return lastSeq_; }

private:
    struct Entry {
        RecordState state;
        std::int64_t seq = 0;
    };
    std::map<std::pair<QString, QString>, Entry> records_;
    // The first push gets 1, so a device at cursor 0 is served everything.
    std::int64_t lastSeq_ = 0;
};

// One device: its own store and clock, and the undo sets of its deletions.
struct Replica {
    explicit Replica(int number)
        : readings(std::make_shared<std::atomic<int>>(0)), store(TavlinStore::inMemory([r = readings, number] {
              // Each device's clock runs at its own pace from the same start, a little apart.
              return utcInstant(2025, 3, 1, 10) + double(number) * 0.37 +
                     double(r->fetch_add(1)) * (1.0 + number * 0.25);
          })) {}

    // Declared before the store because the store's clock copies this pointer during construction.
    // Reading k of device n lies n * 0.37 + k * (1 + n * 0.25) after the common start: device 2
    // reads 0.74, 2.24, 3.74 and so on.
    std::shared_ptr<std::atomic<int>> readings;
    TavlinStore store;
    // Entries stay after a restore, so the same deletion can be tried again later.
    std::vector<DeletedRecords> undo;

    // The records and the position after them go to the store in one call.
    void pull(const Relay& relay, std::size_t limit) {
        const auto [bytes, next] = relay.page(store.syncCursor(), limit);
        store.applyPulled(RemoteRecord::decodeArray(bytes), next, account);
    }
    // Ends because the last record pushed holds lastSeq: while the cursor is behind it, the page
    // is not empty and moves the cursor on.
    void pullAll(const Relay& relay) {
        while (store.syncCursor() < relay.lastSeq()) pull(relay, 6);
    }
    // Rows are completed once the relay has taken the changes. At most `limit` of them go, so a
    // small limit leaves the rest in the outbox.
    void push(Relay& relay, std::int64_t limit) {
        std::vector<std::int64_t> sent;
        for (const PendingChange& change : store.pendingChanges(limit)) {
            relay.push(change.json);
            sent.push_back(change.rowId);
        }
        store.completeChanges(sent);
    }
    // The engine's order: bind, then the initial upload when owed, else push and pull.
    void sync(Relay& relay) {
        store.bindAccount(account);
        if (store.initialUploadPending()) {
            // The account's records come in before finishInitialUpload queues the local ones. The
            // creates it queues are sent by the push loop below, in this same call.
            pullAll(relay);
            store.finishInitialUpload();
        }
        while (store.outboxSummary().pending > 0) push(relay, 5);
        // This also fetches the device's own pushes, which took new numbers; without it the cursor
        // would stay short of lastSeq.
        pullAll(relay);
    }

    std::vector<EntityID> ids(const char* table, bool liveOnly) const {
        return store.read([&](Database& db) {
            return db.fetchAll(
                QStringLiteral("SELECT id FROM %1%2 ORDER BY id")
                    .arg(QLatin1String(table), liveOnly ? QStringLiteral(" WHERE deleted = 0") : QString()),
                {}, [](const Row& r) { return *EntityID::fromString(*r.value(0).text()); });
        });
    }

    // The live rows of every synced table without the local update time, and the live ledger states.
    QStringList contents() const {
        return store.read([](Database& db) {
            QStringList lines;
            for (const char* table : {"list", "item", "subtask", "reminder", "day_note", "day_off", "setting",
                                      "occurrence", "attachment"}) {
                // Settings are identified by key, the other tables by id. Ordering by it puts
                // equal tables in equal line order.
                const QString key =
                    QLatin1String(table) == QLatin1String("setting") ? QStringLiteral("key") : QStringLiteral("id");
                db.forEachRow(
                    QStringLiteral("SELECT * FROM %1 WHERE deleted = 0 ORDER BY %2").arg(QLatin1String(table), key), {},
                    [&](const Row& r) {
                        // Column names go into the line so that a mismatch can be read straight
                        // from the test output.
                        QString line = QLatin1String(table);
                        for (int i = 0; i < r.columnCount(); ++i)
                            if (r.columnName(i) != QLatin1String("updated_at"))
                                line += u'|' + r.columnName(i) + u'=' + r.value(i).description();
                        lines << line;
                    });
            }
            // Comparing the ledger too catches replicas whose rows look alike but whose stored
            // registers differ.
            db.forEachRow(QStringLiteral("SELECT entity, entity_id, fields, deleted_hlc, pinned FROM sync_record "
                                         "WHERE deleted = 0 ORDER BY entity, entity_id"),
                          {}, [&](const Row& r) {
                              QString line = QStringLiteral("state");
                              for (int i = 0; i < r.columnCount(); ++i) line += u'|' + r.value(i).description();
                              lines << line;
                          });
            return lines;
        });
    }
};

// Makes one random edit on a replica through the store's public writes. Its choices come from the
// test's generator, and what must outlast it, such as the undo sets, lives in the replica, so a
// temporary Editor per edit is enough. It holds references and must not outlive either object.
class Editor {
public:
    Editor(Replica& replica, std::mt19937& random) : r_(replica), random_(random) {}

    void randomEdit() {
        // Out of ten draws, creating and editing an item take two each and the other edits one
        // each.
        switch (pick(10)) {
            case 0:
                createItem();
                break;
            case 1:
            case 2:
                editItem();
                break;
            case 3:
                deleteOrRevive();
                break;
            case 4:
                // One note in four is written with an empty text.
                r_.store.setDayNote(day(), pick(4) == 0 ? QString() : word());
                break;
            case 5:
                r_.store.setDayOff(day(), pick(2) == 0);
                break;
            case 6:
                setting();
                break;
            case 7:
                birthdays();
                break;
            case 8:
                list();
                break;
            default:
                createItem();
                break;
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <class T>
    std::optional<T> any(const std::vector<T>& values) {
        // Without this, pick(0) would ask the distribution for the range 0 to -1, which is
        // undefined.
        if (values.empty()) return std::nullopt;
        return values[std::size_t(pick(int(values.size())))];
    }
    QString word() {
        // The mix includes Cyrillic and an emoji that takes two UTF-16 units.
        static const char* words[] = {"milk", "call mum", "Пётр", "gym", "tax", "🎂"};
        return QString::fromUtf8(words[pick(6)]);
    }
    // Just three days, 10 to 12 March, so that devices often write the same record.
    LocalDate day() { return LocalDate{2025, 3, 10 + pick(3)}; }
    std::optional<EntityID> liveList() { return any(r_.ids("list", true)); }

    void createItem() {
        Item item;
        item.id = EntityID::generate(r_.store.now());
        item.kind = pick(2) ? ItemKind::task : ItemKind::note;
        item.title = word();
        item.createdAt = utcInstant(2025, 3, 1);
        if (pick(2)) item.listId = liveList();
        r_.store.createItem(item);
    }
    void editItem() {
        const auto id = any(r_.ids("item", true));
        // With no live item to edit, the turn makes one instead.
        if (!id) return createItem();
        Item item = *r_.store.item(*id);
        switch (pick(4)) {
            case 0:
                item.title = word();
                break;
            case 1:
                item.important = !item.important;
                break;
            case 2:
                item.body = word() + u' ' + word();
                break;
            default:
                // Moves the item to a random live list, or out of its list when none is live.
                item.listId = liveList();
                break;
        }
        r_.store.updateItem(item);
    }
    void deleteOrRevive() {
        if (!r_.undo.empty() && pick(2)) {
            const DeletedRecords records = r_.undo[std::size_t(pick(int(r_.undo.size())))];
            // The undo set may be out of date, because it was restored before or because a pull
            // has changed the records since. The store then throws, and the edit counts as done.
            try {
                r_.store.restore(records);
            } catch (const StoreError&) {
                // Already restored, or changed since: nothing to revive.
            }
            return;
        }
        if (const auto id = any(r_.ids("item", true))) r_.undo.push_back(r_.store.deleteItem(*id));
    }
    void setting() {
        // Three keys shared by all devices, so that sets and deletes of one setting collide.
        const QString key = QStringLiteral("setting.%1").arg(pick(3));
        if (pick(5) == 0) {
            // The key may not exist on this device; the error is expected and dropped.
            try {
                r_.store.deleteSetting(key);
            } catch (const StoreError&) {
            }
            return;
        }
        // The value switches between number and text, so a merge can meet both types under one
        // key.
        r_.store.setSetting(key, pick(2) ? JSONValue(pick(100)) : JSONValue(word()));
    }
    // Each device that finds no birthdays list makes its own, as a new installation does; items go
    // into the list the device currently follows.
    void birthdays() {
        const std::optional<EntityID> current =
            r_.store.read([](Database& db) { return TavlinStore::birthdaysListId(db); });
        if (!current) {
            TavlinList list;
            list.id = EntityID::generate(r_.store.now());
            list.title = QStringLiteral("Дни рождения");
            list.icon = QStringLiteral("gift");
            r_.store.createList(list);
            // Written after the list, so the setting does not name a list that is not there yet.
            // Devices that do this before syncing each make a list and compete for this one
            // setting.
            r_.store.setSetting(TavlinStore::birthdaysSettingKey(), JSONValue(list.id.string()));
            return;
        }
        Item item;
        item.id = EntityID::generate(r_.store.now());
        item.kind = ItemKind::reminder;
        item.title = QStringLiteral("birthday of ") + word();
        item.createdAt = utcInstant(2025, 3, 1);
        item.listId = current;
        r_.store.createItem(item);
    }
    void list() {
        // With a live list at hand, one turn in three deletes one. The birthdays list can be hit
        // as well, after which birthdays() has to cope.
        if (const auto id = liveList(); id && pick(3) == 0) {
            r_.store.deleteList(*id);
            return;
        }
        TavlinList list;
        list.id = EntityID::generate(r_.store.now());
        list.title = word();
        r_.store.createList(list);
    }

    Replica& r_;
    std::mt19937& random_;
};

TEST(SyncConvergenceTest, ThreeDevicesEditingConcurrentlyEndWithEqualTables) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Names the seed in a failure, so the failing run can be picked out.
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Relay relay;
        std::vector<std::unique_ptr<Replica>> replicas;
        for (int n = 0; n < 3; ++n) replicas.push_back(std::make_unique<Replica>(n));
        // Two devices write (and delete) before they are signed in; a record deleted then is not part of
        // the initial upload, so its revival must carry the whole record.
        for (int n = 0; n < 2; ++n)
            for (int edit = 0; edit < 6; ++edit) Editor(*replicas[std::size_t(n)], random).randomEdit();
        // Devices 0 and 1 already hold records here, which now wait for the initial upload. Device
        // 2 joins empty.
        for (auto& replica : replicas) replica->store.bindAccount(account);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

        for (int step = 0; step < 160; ++step) {
            const int which = pick(3);
            Replica& replica = *replicas[std::size_t(which)];
            // Three of the six actions are edits. The others are a full sync, a small push and a
            // small pull.
            const int action = pick(6);
            switch (action) {
                case 0:
                    replica.sync(relay);
                    break;
                case 1:
                    replica.store.bindAccount(account);
                    // Skipped while the initial upload is owed, because sync() pulls the account's
                    // records before it sends any.
                    if (!replica.store.initialUploadPending()) replica.push(relay, 1 + pick(4));
                    break;
                case 2:
                    replica.store.bindAccount(account);
                    // One to four records at a time, so edits happen on replicas whose cursor
                    // stands in the middle of the sequence.
                    replica.pull(relay, std::size_t(1 + pick(4)));
                    break;
                default:
                    Editor(replica, random).randomEdit();
                    break;
            }
        }

        // Quiet down: every device syncs until nothing is left to send or to fetch.
        for (int round = 0; round < 10; ++round) {
            for (auto& replica : replicas) replica->sync(relay);
            bool quiet = true;
            // Quiet means that every device has an empty outbox and has read up to the last
            // number. One that still owes changes forces another round, up to ten.
            for (auto& replica : replicas)
                quiet = quiet && replica->store.outboxSummary() == OutboxSummary{} &&
                        replica->store.syncCursor() == relay.lastSeq();
            if (quiet) break;
        }
        const QStringList first = replicas[0]->contents();
        // Guards against a pass in which the replicas agree because they hold next to nothing.
        EXPECT_GT(first.size(), 20);
        for (std::size_t n = 1; n < replicas.size(); ++n) {
            const QStringList other = replicas[n]->contents();
            EXPECT_EQ(other, first) << "replica " << n;
            // Lists the lines found on one side alone, since the comparison of the full lists is
            // hard to read.
            if (other != first) {
                for (const QString& line : other)
                    if (!first.contains(line)) ADD_FAILURE() << "only on replica " << n << ": " << line.toStdString();
                for (const QString& line : first)
                    if (!other.contains(line)) ADD_FAILURE() << "only on replica 0: " << line.toStdString();
            }
        }
        // Equal tables are not enough: no record may be left pinned on any device either.
        for (auto& replica : replicas) EXPECT_EQ(replica->store.pinnedRecordCount(), 0);
    }
}

// A device that stores texts as they come (an older or a foreign client) sends titles and texts with control
// characters. The other devices show them cleaned alike, keep the received registers, never send the cleaned
// text back, and their own edits of other fields still travel: every table and ledger ends equal.
TEST(SyncConvergenceTest, HostileTextsAreShownCleanedAlikeAndNeverSentBack) {
    Relay relay;
    Replica sender(0), a(1), b(2);
    std::vector<Replica*> all{&sender, &a, &b};
    // Binds the devices and gets the initial upload out of the way, so the writes below travel as
    // ordinary changes.
    for (Replica* replica : all) replica->sync(relay);

    // On the receivers the controls vanish, their printable remains stay and the line break turns
    // into a space: ESC "]0;owned" BEL "Pay " becomes "]0;ownedPay ". In the body the line break
    // and the tab are kept.
    const QString rawTitle = QStringLiteral("\x1b]0;owned\x07Pay \x1b[1mrent\x1b[0m\n") + QChar(0) + QChar(0x9b);
    const QString rawBody = QStringLiteral("line 1\nline 2\t\x1b[2J\x7f");
    Item item;
    item.id = EntityID::generate(sender.store.now());
    item.kind = ItemKind::task;
    item.title = rawTitle;
    item.body = rawBody;
    item.createdAt = utcInstant(2025, 3, 1);
    sender.store.createItem(item);
    Subtask step;
    step.id = EntityID::generate(sender.store.now());
    step.itemId = item.id;
    step.title = QStringLiteral("\x07step\x1b");
    sender.store.createSubtask(step);
    sender.sync(relay);

    // Returns false if ten rounds were not enough, which fails the test where it is asserted.
    const auto quiet = [&] {
        for (int round = 0; round < 10; ++round) {
            for (Replica* replica : all) replica->sync(relay);
            bool done = true;
            for (Replica* replica : all)
                done = done && replica->store.outboxSummary() == OutboxSummary{} &&
                       replica->store.syncCursor() == relay.lastSeq();
            if (done) return true;
        }
        return false;
    };
    // Reads the ledger and not the item, so it gives the title as received, before any cleaning.
    const auto titleRegister = [&](const Replica& replica) {
        return replica.store.syncState(QStringLiteral("item"), item.id.string())->fields.at(QStringLiteral("title"));
    };
    // The sender is compared by its ledger lines alone, since its own tables may hold the raw
    // texts.
    const auto stateLines = [](const Replica& replica) {
        return replica.contents().filter(QRegularExpression("^state\\|"));
    };
    const auto expectClean = [](const Replica& replica) {
        for (const QString& line : replica.contents()) {
            // The ledger keeps the received text, control characters included, so its lines are
            // left out.
            if (line.startsWith(u"state|")) continue;
            for (const QChar c : line)
                EXPECT_FALSE(c.unicode() == 0 || c.unicode() == 0x07 || c.unicode() == 0x1b || c.unicode() == 0x7f ||
                             (c.unicode() >= 0x80 && c.unicode() <= 0x9f))
                    << line.toStdString();
        }
    };

    ASSERT_TRUE(quiet());
    // Kept from before the edits, to show later that the title register has moved on.
    const Register sent = titleRegister(sender);
    for (Replica* replica : {&a, &b}) {
        EXPECT_EQ(replica->store.item(item.id)->title, QStringLiteral("]0;ownedPay [1mrent[0m "));
        EXPECT_EQ(replica->store.item(item.id)->body, QStringLiteral("line 1\nline 2\t[2J"));
        EXPECT_EQ(replica->store.subtasks(item.id).at(0).title, QStringLiteral("step"));
    }

    // Each device edits another field of the item; the sender makes the title invisible.
    Item onA = *a.store.item(item.id);
    // The item read here carries the cleaned title, and updateItem gets the whole record. The
    // write must still count as a change of `important` alone.
    onA.important = true;
    a.store.updateItem(onA);
    Item onB = *b.store.item(item.id);
    onB.sort = 7;
    b.store.updateItem(onB);
    Item onSender = *sender.store.item(item.id);
    // Zero width space, word joiner, zero width no-break space and a plain space: not empty, but
    // nothing to see.
    onSender.title = QString::fromUtf8("\u200b\u2060\ufeff ");
    sender.store.updateItem(onSender);
    ASSERT_TRUE(quiet());

    // The two receivers must agree in every row and ledger line.
    EXPECT_EQ(a.contents(), b.contents());
    EXPECT_EQ(stateLines(a), stateLines(sender));
    EXPECT_NE(titleRegister(a), sent) << "the sender's later title";
    EXPECT_EQ(titleRegister(a), titleRegister(sender)) << "no device sent its cleaned title back";
    for (Replica* replica : {&a, &b}) {
        const Item shown = *replica->store.item(item.id);
        EXPECT_EQ(shown.title, QString()) << "a title that shows nothing is the empty title";
        // Both edits have to arrive on both devices, next to the sender's later title.
        EXPECT_TRUE(shown.important);
        EXPECT_EQ(shown.sort, 7);
        expectClean(*replica);
        EXPECT_EQ(replica->store.pinnedRecordCount(), 0);
    }
}

}  // namespace
}  // namespace tavlin
