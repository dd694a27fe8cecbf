#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <iostream>
#include <random>
#include <set>

#include "engine_fixture.h"
#include "platform/manual_clock.h"
#include "store/settings_map.h"
#include "sync/server_address.h"
#include "sync/sync_engine.h"
#include "sync/sync_model.h"

namespace tavlin {
namespace {

using testsupport::kNow;
using testsupport::sha256Hex;
using Fault = testing::TestServer::Fault;
using namespace std::chrono_literals;

bool spinDevices(const std::function<bool()>& done, int limitMs = 20000) {
    return testsupport::waitUntil(done, limitMs);
}

// The sign-in state of one device, as the account model keeps it: learnt from the client's session on
// every load, and reported to the synchronisation model when it changes. An offline device is not
// signed in as far as syncing goes: its edits wait in the outbox.
class DeviceAccount : public SyncAccount {
public:
    explicit DeviceAccount(TavlinClient* client) : client_(client) {}
    bool isSignedIn() const override { return online && signedIn; }
    TavlinClient* client() const override { return client_; }
    QCoro::Task<void> load() override {
        auto reading = client_->session();
        const bool now = (co_await std::move(reading)).has_value();
        if (now == signedIn) co_return;
        signedIn = now;
        if (onChange) onChange();
    }
    QString failureMessage(const std::exception_ptr&) const override { return QStringLiteral("failed"); }

    bool online = true;
    bool signedIn = true;
    std::function<void()> onChange;

private:
    TavlinClient* client_;
};

// One device: a store in its own folder, an attachment folder, its own sign-in, client and models.
struct Device {
    Device(int number, testing::TestServer& server, const EntityID& user, Clock& clock, const QString& root)
        : folder(root + QStringLiteral("/device%1").arg(number)),
          store(folder + QStringLiteral("/velmora.sqlite"),
                [readings = std::make_shared<std::atomic<int>>(0), number] {
                    // Each device's clock runs at its own pace from the same start, a little apart.
                    return kNow + double(number) * 0.37 + double(readings->fetch_add(1)) * (0.01 + number * 0.003);
                }),
          files(folder + QStringLiteral("/attachments")),
          tokens(std::make_shared<InMemoryTokenStore>()),
          settings(folder + QStringLiteral("/velmora.ini"), QSettings::IniFormat) {
        const auto device = server.signIn(user, QStringLiteral("device %1").arg(number));
        testsupport::wait(tokens->save(AuthSession{user, QStringLiteral("ann@example.com"), device.deviceId,
                                                   device.accessToken, device.accessExpiresAt, device.refreshToken,
                                                   device.refreshExpiresAt, ServerAddress::origin(server.baseUrl())}));
        client = std::make_unique<TavlinClient>(
            server.baseUrl(), tokens, DeviceInfo{QStringLiteral("linux"), QStringLiteral("desk")}, [] { return kNow; });
        client->setTimeoutCap(std::chrono::seconds(30));
        account = std::make_unique<DeviceAccount>(client.get());
        model = std::make_unique<SyncModel>(store, files, *account, clock, settings);
        account->onChange = [this] { model->accountChanged(); };
    }
    // The program ends and starts again on the same folders and keyring (its requests finished first:
    // a run cut off in the middle is the end-to-end tests' part).
    void restart(Clock& clock) {
        model.reset();
        model = std::make_unique<SyncModel>(store, files, *account, clock, settings);
        account->onChange = [this] { model->accountChanged(); };
        model->start();
        model->setActive(true);
    }
    // Takes the device off the network (its edits wait) or back on it.
    void setOnline(bool online) {
        account->online = online;
        model->accountChanged();
    }
    // A new item with this title, and its id.
    EntityID add(const QString& title) {
        Item item;
        item.id = EntityID::generate(store.now());
        item.kind = ItemKind::task;
        item.title = title;
        item.createdAt = kNow;
        store.createItem(item);
        return item.id;
    }
    // The live items' titles, sorted (repeats kept).
    QStringList titles() const {
        const std::vector<QString> found = store.read([](Database& db) {
            return db.fetchAll(QStringLiteral("SELECT title FROM item WHERE deleted = 0 ORDER BY title"), {},
                               [](const Row& r) { return r.value(0).text().value_or(QString()); });
        });
        return QStringList(found.begin(), found.end());
    }
    ~Device() {
        spinDevices([&] { return !model->isSyncing(); });
        model.reset();
    }

    QString folder;
    TavlinStore store;
    AttachmentFiles files;
    std::shared_ptr<InMemoryTokenStore> tokens;
    QSettings settings;
    std::unique_ptr<TavlinClient> client;
    std::unique_ptr<DeviceAccount> account;
    std::unique_ptr<SyncModel> model;
    std::vector<DeletedRecords> undo;

    std::vector<EntityID> ids(const char* table) const {
        return store.read([&](Database& db) {
            return db.fetchAll(
                QStringLiteral("SELECT id FROM %1 WHERE deleted = 0 ORDER BY id").arg(QLatin1String(table)), {},
                [](const Row& r) { return *EntityID::fromString(*r.value(0).text()); });
        });
    }

    // The live rows of every synced table without the local update time, and the live ledger states.
    QStringList contents() const {
        return store.read([](Database& db) {
            QStringList lines;
            for (const char* table : {"list", "item", "subtask", "reminder", "day_note", "day_off", "setting",
                                      "occurrence", "attachment"}) {
                const QString key =
                    QLatin1String(table) == QLatin1String("setting") ? QStringLiteral("key") : QStringLiteral("id");
                db.forEachRow(
                    QStringLiteral("SELECT * FROM %1 WHERE deleted = 0 ORDER BY %2").arg(QLatin1String(table), key), {},
                    [&](const Row& r) {
                        QString line = QLatin1String(table);
                        for (int i = 0; i < r.columnCount(); ++i)
                            if (r.columnName(i) != QLatin1String("updated_at"))
                                line += u'|' + r.columnName(i) + u'=' + r.value(i).description();
                        lines << line;
                    });
            }
            db.forEachRow(QStringLiteral("SELECT entity, entity_id, fields, deleted_hlc FROM sync_record "
                                         "WHERE deleted = 0 ORDER BY entity, entity_id"),
                          {}, [&](const Row& r) {
                              QString line = QStringLiteral("state");
                              for (int i = 0; i < r.columnCount(); ++i) line += u'|' + r.value(i).description();
                              lines << line;
                          });
            return lines;
        });
    }
    // The files the live attachment records name, each marked present or missing on this device. (Files
    // of records deleted here may linger until the garbage collection: not compared.)
    std::string liveFiles() const {
        QStringList hashes = store.liveAttachmentHashes().values();
        hashes.sort();
        QStringList lines;
        for (const QString& hash : hashes)
            lines << hash + (files.exists(hash) ? QStringLiteral(" present") : QStringLiteral(" missing"));
        return lines.join(u'\n').toStdString();
    }
};

class Editor {
public:
    Editor(Device& device, std::mt19937& random) : d_(device), random_(random) {}

    // A pull applied meanwhile on a worker may delete what the edit picked: like a person editing an entry
    // another device just deleted, the edit is then refused and dropped.
    void randomEdit() {
        try {
            edit();
        } catch (const StoreError&) {
        }
    }
    void setTitle(const EntityID& id, const QString& title) {
        try {
            if (auto item = d_.store.item(id)) {
                item->title = title;
                d_.store.updateItem(*item);
            }
        } catch (const StoreError&) {
        }
    }

private:
    void edit() {
        switch (pick(11)) {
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
                d_.store.setDayNote(day(), pick(4) == 0 ? QString() : word());
                break;
            case 5:
                d_.store.setDayOff(day(), pick(2) == 0);
                break;
            case 6:
                setting();
                break;
            case 7:
                list();
                break;
            case 8:
                attach();
                break;
            default:
                createItem();
                break;
        }
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <class T>
    std::optional<T> any(const std::vector<T>& values) {
        if (values.empty()) return std::nullopt;
        return values[std::size_t(pick(int(values.size())))];
    }
    QString word() {
        static const char* words[] = {"milk", "call mum", "Пётр", "gym", "tax", "🎂"};
        return QString::fromUtf8(words[pick(6)]);
    }
    LocalDate day() { return LocalDate{2026, 3, 10 + pick(3)}; }

    void createItem() {
        Item item;
        item.id = EntityID::generate(d_.store.now());
        item.kind = pick(2) ? ItemKind::task : ItemKind::note;
        item.title = word();
        item.createdAt = kNow;
        if (pick(2)) item.listId = any(d_.ids("list"));
        d_.store.createItem(item);
    }
    void editItem() {
        const auto id = any(d_.ids("item"));
        if (!id) return createItem();
        std::optional<Item> found = d_.store.item(*id);
        if (!found) return;
        Item item = *found;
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
                item.listId = any(d_.ids("list"));
                break;
        }
        d_.store.updateItem(item);
    }
    void deleteOrRevive() {
        if (!d_.undo.empty() && pick(2)) {
            try {
                d_.store.restore(d_.undo[std::size_t(pick(int(d_.undo.size())))]);
            } catch (const StoreError&) {
                // Already restored, or changed since: nothing to revive.
            }
            return;
        }
        if (const auto id = any(d_.ids("item"))) d_.undo.push_back(d_.store.deleteItem(*id));
    }
    void setting() {
        const QString key = QStringLiteral("setting.%1").arg(pick(3));
        if (pick(5) == 0) {
            try {
                d_.store.deleteSetting(key);
            } catch (const StoreError&) {
            }
            return;
        }
        d_.store.setSetting(key, pick(2) ? JSONValue(pick(100)) : JSONValue(word()));
    }
    void list() {
        if (const auto id = any(d_.ids("list")); id && pick(3) == 0) {
            d_.store.deleteList(*id);
            return;
        }
        TavlinList list;
        list.id = EntityID::generate(d_.store.now());
        list.title = word();
        d_.store.createList(list);
    }
    void attach() {
        const auto item = any(d_.ids("item"));
        if (!item) return createItem();
        const QByteArray bytes = QStringLiteral("file %1 %2").arg(pick(1000)).arg(word()).toUtf8();
        d_.files.store(bytes);
        Attachment attachment;
        attachment.id = EntityID::generate(d_.store.now());
        attachment.itemId = *item;
        attachment.sha256 = sha256Hex(bytes);
        attachment.mime = QStringLiteral("text/plain");
        attachment.size = bytes.size();
        attachment.filename = QStringLiteral("note.txt");
        d_.store.addAttachment(attachment);
    }

    Device& d_;
    std::mt19937& random_;
};

class TwoDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.setNow(kNow);
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(root_.isValid());
        user_ = server_.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
    }

    Device& addDevice() {
        devices_.push_back(std::make_unique<Device>(int(devices_.size()), server_, user_, clock_, root_.path()));
        Device& device = *devices_.back();
        QObject::connect(device.model.get(), &SyncModel::changed, device.model.get(),
                         [this, model = device.model.get()] {
                             if (model->lastError()) ++failedSyncsSeen_;
                         });
        device.model->start();
        device.model->setActive(true);
        return device;
    }

    // Moves the clock in 100 ms steps, letting the network and the models run after each.
    void advance(std::chrono::milliseconds by) {
        while (by.count() > 0) {
            const auto step = std::min(by, std::chrono::milliseconds(100));
            clock_.advance(step);
            by -= step;
            for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
        }
    }

    bool quiet() const {
        for (const auto& device : devices_) {
            if (!device->account->isSignedIn()) continue;
            if (device->model->isSyncing() || device->model->outbox().pending != 0) return false;
            if (device->store.syncCursor() != server_.serverSeq()) return false;
            if (device->store.initialUploadPending()) return false;
        }
        return true;
    }

    // Waits in real time for the syncs under way (their requests take real time, the clock does not).
    bool idle() {
        return spinDevices([&] {
            for (const auto& device : devices_)
                if (device->model->isSyncing()) return false;
            return true;
        });
    }

    // Lets time pass until every device is idle, has sent everything and has pulled everything.
    bool settle(std::chrono::seconds limit = 1200s) { return converged(limit).has_value(); }
    // The same, giving the time (on the test's clock) until all was quiet; none when it never was.
    std::optional<double> converged(std::chrono::seconds limit = 1200s) {
        const QDateTime start = clock_.now();
        for (auto waited = 0s; waited < limit; waited += 1s) {
            advance(1s);
            if (!idle()) return std::nullopt;
            if (quiet()) {
                const double took = double(start.msecsTo(clock_.now())) / 1000.0;
                // Stays quiet over the longest debounce.
                advance(2s);
                if (quiet()) return took;
            }
        }
        return std::nullopt;
    }
    // Waits for convergence and prints how long it took.
    void expectConverged(const char* scenario) {
        const std::optional<double> took = converged();
        ASSERT_TRUE(took) << scenario;
        std::cout << "[ converged ] " << scenario << " in " << *took << " s\n";
    }

    // Fetches every attachment file a device's records name.
    void fetchFiles(Device& device) {
        const QSet<QString> hashes = device.store.liveAttachmentHashes();
        for (const QString& hash : hashes) {
            bool done = false;
            std::exception_ptr error;
            auto fetch = [&]() -> QCoro::Task<void> {
                try {
                    auto downloading = device.model->download(hash);
                    co_await std::move(downloading);
                } catch (...) {
                    error = std::current_exception();
                }
                done = true;
            };
            auto task = fetch();
            ASSERT_TRUE(spinDevices([&] { return done; }));
            EXPECT_FALSE(error) << hash.toStdString();
        }
    }

    void expectSame(const Device& a, const Device& b) {
        const QStringList first = a.contents();
        const QStringList other = b.contents();
        EXPECT_EQ(other.size(), first.size());
        for (const QString& line : other)
            if (!first.contains(line))
                ADD_FAILURE() << "only on " << b.folder.toStdString() << ": " << line.toStdString();
        for (const QString& line : first)
            if (!other.contains(line))
                ADD_FAILURE() << "only on " << a.folder.toStdString() << ": " << line.toStdString();
        EXPECT_EQ(a.liveFiles(), b.liveFiles());
        EXPECT_FALSE(QString::fromStdString(b.liveFiles()).contains(QStringLiteral("missing")));
    }

    // The server holds every live record of this device (as the live records' keys).
    void expectServerHoldsAll(const Device& device) {
        std::set<QString> held;
        for (const auto& record : server_.records(user_))
            if (!record.deleted.value(QStringLiteral("value")).toBool()) held.insert(record.entity + u'/' + record.id);
        const std::set<QString> live = device.store.read([](Database& db) {
            std::set<QString> keys;
            db.forEachRow(QStringLiteral("SELECT entity, entity_id FROM sync_record WHERE deleted = 0"), {},
                          [&](const Row& r) { keys.insert(*r.value(0).text() + u'/' + *r.value(1).text()); });
            return keys;
        });
        EXPECT_EQ(held, live) << device.folder.toStdString();
    }
    // The pulls so far that asked for everything from the start.
    std::size_t pullsFromTheStart() const {
        std::size_t count = 0;
        for (const auto& request : server_.requests(QStringLiteral("v1/sync/pull")))
            if (QUrlQuery(request.query).queryItemValue(QStringLiteral("after")) == u"0") ++count;
        return count;
    }

    // Random edits on the first two devices, with a concurrent edit of one title now and then, while the
    // models sync through the server; then quiet, and a check that both ended alike.
    void editAndConverge(unsigned seed, const std::function<void(std::mt19937&)>& beforeStep) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        Device& a = addDevice();
        Device& b = addDevice();
        for (int step = 0; step < 120; ++step) {
            beforeStep(random);
            Device& device = pick(2) ? a : b;
            Editor(device, random).randomEdit();
            if (pick(10) == 0) {
                // Both devices change the title of an entry both know, before either syncs.
                const auto shared = a.ids("item");
                for (const EntityID& id : shared)
                    if (b.store.item(id)) {
                        Editor(a, random).setTitle(id, QStringLiteral("from a %1").arg(step));
                        Editor(b, random).setTitle(id, QStringLiteral("from b %1").arg(step));
                        break;
                    }
            }
            advance(std::chrono::milliseconds(100 * pick(20)));
        }
        ASSERT_TRUE(settle());
        fetchFiles(a);
        fetchFiles(b);
        EXPECT_GT(a.contents().size(), 40);
        expectSame(a, b);

        // A third device signing in later receives everything.
        Device& c = addDevice();
        ASSERT_TRUE(settle());
        fetchFiles(c);
        expectSame(a, c);
    }

    void TearDown() override {
        // Every device stops its live channel and finishes its sync before anything is destroyed.
        for (const auto& device : devices_) device->model->setActive(false);
        EXPECT_TRUE(idle());
        for (int n = 0; n < 20; ++n) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        devices_.clear();
    }

    testing::TestServer server_;
    QTemporaryDir root_;
    EntityID user_;
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1785000000, Qt::UTC), QTimeZone("Europe/Berlin")};
    std::vector<std::unique_ptr<Device>> devices_;
    int failedSyncsSeen_ = 0;
};

TEST_F(TwoDevicesTest, RandomEditsOnTwoDevicesConvergeThroughTheServer) {
    editAndConverge(7, [](std::mt19937&) {});
    // The live channel carried the news: both first devices were connected.
    EXPECT_GE(server_.requests(QStringLiteral("v1/live")).size(), 2u);
}

TEST_F(TwoDevicesTest, DroppedConnectionsAndServerErrorsLoseNothing) {
    editAndConverge(11, [this](std::mt19937& random) {
        const int roll = std::uniform_int_distribution<int>(0, 9)(random);
        if (roll > 3) return;
        static const std::pair<QByteArray, QString> targets[] = {{"POST", QStringLiteral("v1/sync/push")},
                                                                 {"GET", QStringLiteral("v1/sync/pull")}};
        const auto& [method, path] = targets[std::uniform_int_distribution<int>(0, 1)(random)];
        // Failed syncs are retried on the back-off, which edits do not cut short: one fault waits at a time.
        if (server_.scriptedFaults(method, path) > 0) return;
        Fault fault;
        switch (roll) {
            case 0:
                fault.drop = true;
                server_.script(method, path, fault);
                break;
            case 1:
                server_.script(method, path, Fault(500, "internal"));
                break;
            case 2:
                server_.script(method, path, Fault(429, "rate_limited", "slow", std::nullopt, {{"Retry-After", "2"}}));
                break;
            default:
                server_.script(method, path, Fault(503, "busy"));
                break;
        }
    });
    // The faults really reached the devices.
    EXPECT_GT(failedSyncsSeen_, 5);
}

// The server loses what it had (a restore from an old backup does the same) while the devices keep
// editing: both find its sequence behind their cursors, pull everything, offer everything again, and
// end alike with the server holding every live record.
TEST_F(TwoDevicesTest, AServerThatLostItsChangesGetsEverythingBack) {
    std::mt19937 random(23);
    Device& a = addDevice();
    Device& b = addDevice();
    for (int step = 0; step < 40; ++step) {
        Editor(step % 2 ? a : b, random).randomEdit();
        advance(200ms);
    }
    ASSERT_TRUE(settle());
    ASSERT_GT(server_.serverSeq(), 20);

    server_.forgetChanges();
    // Edits around the loss, on both devices.
    for (int step = 0; step < 10; ++step) {
        Editor(step % 2 ? a : b, random).randomEdit();
        advance(200ms);
    }
    expectConverged("a server that lost its data");
    fetchFiles(a);
    fetchFiles(b);
    expectSame(a, b);
    EXPECT_TRUE(a.model->serverWasReset());
    EXPECT_TRUE(b.model->serverWasReset());
    std::set<QString> held;
    for (const auto& record : server_.records(user_))
        if (!record.deleted.value(QStringLiteral("value")).toBool()) held.insert(record.entity + u'/' + record.id);
    const std::set<QString> live = a.store.read([](Database& db) {
        std::set<QString> keys;
        db.forEachRow(QStringLiteral("SELECT entity, entity_id FROM sync_record WHERE deleted = 0"), {},
                      [&](const Row& r) { keys.insert(*r.value(0).text() + u'/' + *r.value(1).text()); });
        return keys;
    });
    EXPECT_EQ(held, live);
}

// After the loss one device writes more than the server lost, in one push: the server's sequence is
// past the other device's cursor before that device asks, so the other device sees no sequence going
// back. The writer finds the loss in the sequences its changes got, sends everything again and says so
// with a new generation; the other device takes it as its sign to pull everything again.
TEST_F(TwoDevicesTest, WritesAfterTheLossThatOutnumberWhatWasLostReachTheOtherDevice) {
    Device& a = addDevice();
    Device& b = addDevice();
    for (int n = 0; n < 8; ++n) (n % 2 ? a : b).add(QStringLiteral("before %1").arg(n));
    ASSERT_TRUE(settle());
    const int64_t lost = server_.serverSeq();
    ASSERT_GT(lost, 7);

    server_.forgetChanges();
    for (int64_t n = 0; n < lost + 10; ++n) a.add(QStringLiteral("after %1").arg(n));
    expectConverged("writes after the loss outnumber what was lost");
    EXPECT_EQ(b.titles().size(), 8 + lost + 10);
    expectSame(a, b);
    expectServerHoldsAll(a);
    expectServerHoldsAll(b);
    EXPECT_TRUE(a.model->serverWasReset());
    EXPECT_TRUE(b.model->serverWasReset());
    const std::optional<Setting> generation = a.store.setting(SyncEngine::generationSetting);
    ASSERT_TRUE(generation);
    EXPECT_TRUE(generation->value.asString());

    // The generation pulled back by its writer, or by a device signing in later, starts nothing again.
    const std::size_t fromTheStart = pullsFromTheStart();
    Device& c = addDevice();
    a.add(QStringLiteral("later on a"));
    b.add(QStringLiteral("later on b"));
    ASSERT_TRUE(settle());
    expectSame(a, c);
    expectSame(a, b);
    EXPECT_FALSE(c.model->serverWasReset());
    EXPECT_EQ(pullsFromTheStart(), fromTheStart + 1);  // the new device's first pull
}

// A device that was offline over the loss pushes more than the server lost in one body: the answer's
// sequence is past its cursor and the pull after it finds nothing missing, but the changes got sequences
// it had already pulled past. It sends everything again, so the server has its earlier records too.
TEST_F(TwoDevicesTest, AChangeGivenASequenceBelowTheCursorShowsTheServerLostItsData) {
    Device& a = addDevice();
    for (int n = 0; n < 8; ++n) a.add(QStringLiteral("before %1").arg(n));
    ASSERT_TRUE(settle());
    const int64_t lost = server_.serverSeq();
    a.setOnline(false);
    server_.forgetChanges();
    for (int64_t n = 0; n < lost + 5; ++n) a.add(QStringLiteral("offline %1").arg(n));
    a.setOnline(true);
    expectConverged("a push after the loss");
    EXPECT_TRUE(a.model->serverWasReset());
    expectServerHoldsAll(a);
    EXPECT_EQ(a.store.syncCursor(), server_.serverSeq());
}

TEST_F(TwoDevicesTest, OfflineEditsOfOneEntryMergeByField) {
    struct Case {
        const char* scenario;
        bool sameField;
    };
    for (const Case& c : {Case{"different fields", false}, Case{"the same field", true}}) {
        SCOPED_TRACE(c.scenario);
        devices_.clear();
        Device& a = addDevice();
        Device& b = addDevice();
        const EntityID id = a.add(QStringLiteral("shared"));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(b.store.item(id));
        b.setOnline(false);
        Item onA = *a.store.item(id);
        onA.title = QStringLiteral("title from a");
        a.store.updateItem(onA);
        ASSERT_TRUE(settle());
        // B's edit comes later than A's (its clock is ahead by then).
        while (b.store.now().seconds <= a.store.now().seconds + 1) {
        }
        Item onB = *b.store.item(id);
        if (c.sameField)
            onB.title = QStringLiteral("title from b");
        else
            onB.body = QStringLiteral("body from b");
        b.store.updateItem(onB);
        ASSERT_TRUE(testsupport::spinUntil([&] { return b.model->outbox().pending >= 1; }));
        b.setOnline(true);
        expectConverged(c.sameField ? "offline edits of the same field" : "offline edits of different fields");
        for (const Device* device : {&a, &b}) {
            const Item item = *device->store.item(id);
            EXPECT_EQ(item.title, c.sameField ? QStringLiteral("title from b") : QStringLiteral("title from a"));
            EXPECT_EQ(item.body, c.sameField ? QString() : QStringLiteral("body from b"));
        }
        expectSame(a, b);
        for (const auto& device : devices_) device->model->setActive(false);
        ASSERT_TRUE(idle());
    }
}

TEST_F(TwoDevicesTest, ADeleteReachesTheOtherDevice) {
    Device& a = addDevice();
    Device& b = addDevice();
    const EntityID kept = a.add(QStringLiteral("kept"));
    const EntityID gone = a.add(QStringLiteral("gone"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(b.store.item(gone));
    b.store.deleteItem(gone);
    ASSERT_TRUE(testsupport::spinUntil([&] { return b.model->outbox().pending >= 1; }));
    expectConverged("a delete");
    EXPECT_FALSE(a.store.item(gone));
    EXPECT_TRUE(a.store.item(kept));
    expectSame(a, b);
}

// 200 adds on one device while the server stops answering for a while: every one arrives once.
TEST_F(TwoDevicesTest, ABurstWithTheServerCutArrivesWhole) {
    Device& a = addDevice();
    Device& b = addDevice();
    ASSERT_TRUE(settle());
    QStringList added;
    for (int n = 0; n < 200; ++n) {
        if (n == 80) {
            // Unreachable: every request dropped (each twice, as the HTTP layer resends once by itself).
            Fault drop;
            drop.drop = true;
            for (int k = 0; k < 4; ++k)
                for (const auto& [method, path] :
                     {std::pair<QByteArray, QString>{"POST", QStringLiteral("v1/sync/push")},
                      std::pair<QByteArray, QString>{"GET", QStringLiteral("v1/sync/pull")}})
                    server_.script(method, path, drop);
        }
        added << a.add(QStringLiteral("burst %1").arg(n, 3, 10, QLatin1Char('0'))).string();
        advance(50ms);
    }
    expectConverged("a burst with the server cut");
    EXPECT_GT(failedSyncsSeen_, 0);
    const QStringList titles = b.titles();
    EXPECT_EQ(titles.size(), 200);
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), 200);
    expectSame(a, b);
}

// 200 adds on one device whose program ends in the middle of them and starts again: every one
// arrives once.
TEST_F(TwoDevicesTest, ABurstWithTheProgramRestartedArrivesWhole) {
    Device& a = addDevice();
    Device& b = addDevice();
    ASSERT_TRUE(settle());
    for (int n = 0; n < 200; ++n) {
        if (n == 100) {
            ASSERT_TRUE(idle());
            a.restart(clock_);
        }
        a.add(QStringLiteral("burst %1").arg(n, 3, 10, QLatin1Char('0')));
        advance(30ms);
    }
    expectConverged("a burst with the program restarted");
    const QStringList titles = b.titles();
    EXPECT_EQ(titles.size(), 200);
    EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), 200);
    expectSame(a, b);
}

// The sequence that once freed the live loop's wait twice: B offline, A signs the other devices out,
// B adds an entry, B back online. B ends signed out (its entry kept locally, never sent), A goes on.
TEST_F(TwoDevicesTest, ARemoteSignOutWhileOfflineEndsTheOtherSessionCleanly) {
    Device& a = addDevice();
    Device& b = addDevice();
    ASSERT_TRUE(settle());
    b.setOnline(false);
    EXPECT_EQ(testsupport::wait(a.client->signOutOtherDevices()), 1);
    b.add(QStringLiteral("written while signed out elsewhere"));
    advance(3s);
    b.setOnline(true);
    ASSERT_TRUE(testsupport::spinUntil([&] {
        advance(100ms);
        return !b.account->signedIn;
    }));
    advance(120s);
    EXPECT_FALSE(b.model->isLive());
    EXPECT_TRUE(b.titles().contains(QStringLiteral("written while signed out elsewhere")));
    a.add(QStringLiteral("after"));
    expectConverged("a remote sign-out while offline");
    EXPECT_FALSE(a.titles().contains(QStringLiteral("written while signed out elsewhere")));
}

}  // namespace
}  // namespace tavlin
