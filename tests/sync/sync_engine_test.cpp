/*
 * Runs a SyncEngine against a scripted test server and checks the report or error of each run, the
 * requests it sent and what the local store and the server hold afterwards. A run uploads the
 * files its records need, pushes the outbox in bodies limited by count and bytes, then pulls pages
 * and moves the cursor. A store not yet bound to an account pulls once more before the push. Tests
 * therefore often call sync() first to get that binding run out of the way, and clear the server
 * log before the run they measure. Faults scripted for one method and path are used up in order,
 * one per request.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

#include <QFile>

#include <sys/stat.h>

namespace tavlin {
namespace {

using testsupport::EngineFixture;
using testsupport::sha256Hex;
using Fault = testing::TestServer::Fault;
using testsupport::kNow;

// Adds a second device to the fixture, so that a test can have records on the server that this
// device's store has not seen.
class SyncEngineTest : public EngineFixture {
protected:
    // Another device of the account, with a store of its own, pushes an item with this title.
    void pushOneFromAnotherDevice(const QString& title) {
        // This store is separate from localStore_, so the item can reach the device under test
        // only by a pull.
        TavlinStore other = testsupport::steppingStore(kNow.seconds + 100, 0.001);
        // Sharing the token store puts both clients in the same session, and so in the same
        // account. The clock lambda reads clientNow_ at each call and follows later changes to it.
        TavlinClient otherClient(server_.baseUrl(), store_, client_->device(), [this] { return clientNow_; });
        SyncEngine otherEngine(other, &otherClient, std::nullopt, std::nullopt, 500);
        Item item;
        item.id = EntityID::generate(other.now());
        item.title = title;
        item.createdAt = kNow;
        other.createItem(item);
        // Waiting here finishes the push before the caller goes on, and keeps the local store,
        // client and engine alive for as long as the coroutine uses them.
        await(otherEngine.sync());
    }
};

// With nothing in the outbox no push request is sent at all, so only the number of pulls tells a
// binding run (two) from an ordinary one (one).
TEST_F(SyncEngineTest, EmptyOutboxStillPullsAndFirstRunBindsTheAccount) {
    const SyncReport first = sync();
    EXPECT_TRUE(first.firstSync);
    EXPECT_EQ(first.pushed, 0);
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/sync/push")).empty());
    EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/pull")).size(), 2u);  // before and after the (empty) push

    server_.clearLog();
    const SyncReport second = sync();
    EXPECT_FALSE(second.firstSync);
    // The store is bound by now, so the pull before the push falls away and one request is the
    // whole run.
    EXPECT_EQ(paths(), std::vector<QString>{QStringLiteral("GET v1/sync/pull")});
}

TEST_F(SyncEngineTest, FirstRunPullsFinishesTheInitialUploadPushesAndPullsAgain) {
    // Another device of the account already pushed a record; this device has one of its own.
    pushOneFromAnotherDevice(QStringLiteral("from the phone"));
    const Item mine = createItem(QStringLiteral("from the desk"));
    // The other device's push went to the same server. Without this its requests would appear in
    // paths() below.
    server_.clearLog();

    const SyncReport report = sync();
    EXPECT_TRUE(report.firstSync);
    // One record from the other device. The item this device pushes is not counted as pulled,
    // although another pull follows the push.
    EXPECT_EQ(report.pulled, 1);
    EXPECT_EQ(report.pushed, 1);
    EXPECT_EQ(paths(), (std::vector<QString>{QStringLiteral("GET v1/sync/pull"), QStringLiteral("POST v1/sync/push"),
                                             QStringLiteral("GET v1/sync/pull")}));
    EXPECT_EQ(serverEntities().count(QStringLiteral("item")), 2u);
    // The initial upload must be marked as finished, and the cursor must have passed this device's
    // own push as well as the other device's record.
    EXPECT_FALSE(localStore_.initialUploadPending());
    EXPECT_EQ(localStore_.syncCursor(), server_.serverSeq());
}

// Another device of the account pushes `count` items titled "item N", then retitles the first
// `edited` of them (which moves them to the end of the server's order); the ids in creation order.
std::vector<EntityID> pushFromAnotherDevice(const QUrl& base, std::shared_ptr<testsupport::ScriptedTokenStore> tokens,
                                            const DeviceInfo& device, int count, int edited) {
    TavlinStore other = testsupport::steppingStore(kNow.seconds + 100, 0.001);
    TavlinClient otherClient(base, std::move(tokens), device, [] { return kNow; });
    SyncEngine otherEngine(other, &otherClient, std::nullopt, std::nullopt, 500);
    std::vector<EntityID> ids;
    for (int n = 0; n < count; ++n) {
        Item item;
        item.id = EntityID::generate(other.now());
        item.title = QStringLiteral("item %1").arg(n);
        item.createdAt = kNow;
        other.createItem(item);
        ids.push_back(item.id);
    }
    // The creations are pushed before any edit is made, so each item first has a place in the
    // server's order. With count 23 and edited 3, the second push leaves items 3 to 22 first and
    // items 0 to 2 behind them.
    testsupport::wait(otherEngine.sync());
    for (int n = 0; n < edited; ++n) {
        Item item = *other.item(ids[std::size_t(n)]);
        item.title = QStringLiteral("edited %1").arg(n);
        other.updateItem(item);
    }
    testsupport::wait(otherEngine.sync());
    return ids;
}

TEST_F(SyncEngineTest, PagedPullAsksForEachPageAtTheCursorOfThePageBeforeAndTakesEveryRecord) {
    const std::vector<EntityID> ids = pushFromAnotherDevice(server_.baseUrl(), store_, client_->device(), 23, 3);
    // A change budget of 500 and a page limit of 5: the 23 records come as four full pages and one
    // of three.
    makeEngine(500, 5);
    server_.clearLog();
    const auto held = server_.records(userId_);  // in the server's order
    ASSERT_EQ(held.size(), 23u);

    const SyncReport report = sync();
    EXPECT_EQ(report.pulled, 23);
    // Pages of five; the next page is asked for at the cursor the page before gave.
    std::vector<QString> expected;
    // Each value is the index of a page's first record, so the cursor for that page is the seq of
    // the record before it. The page at 5 is asked for with held[4].seq, and the first page with
    // 0.
    for (std::size_t at : {std::size_t(0), std::size_t(5), std::size_t(10), std::size_t(15), std::size_t(20)})
        expected.push_back(QStringLiteral("after=%1&limit=5").arg(at == 0 ? 0 : held[at - 1].seq));
    expected.push_back(QStringLiteral("after=%1&limit=5").arg(held.back().seq));  // the pull after the push
    std::vector<QString> queries;
    for (const auto& request : server_.requests(QStringLiteral("v1/sync/pull"))) queries.push_back(request.query);
    // Comparing the whole list also catches a page asked for twice, a skipped one, or an extra
    // request after the last page.
    EXPECT_EQ(queries, expected);
    EXPECT_EQ(localStore_.syncCursor(), server_.serverSeq());
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const std::optional<Item> item = localStore_.item(ids[n]);
        ASSERT_TRUE(item) << n;
        // The ids are in creation order, not in the server's order, so the three retitled items
        // are the first three here although they arrived last.
        EXPECT_EQ(item->title, n < 3 ? QStringLiteral("edited %1").arg(n) : QStringLiteral("item %1").arg(n));
    }
}

TEST_F(SyncEngineTest, AFailingPageAfterAnAppliedOneFailsTheRunAndTheNextRunGoesOnFromThere) {
    // With no edits the server's order is the creation order, which lets the checks below use the
    // index of an id as its place in the pages.
    const std::vector<EntityID> ids = pushFromAnotherDevice(server_.baseUrl(), store_, client_->device(), 12, 0);
    makeEngine(500, 5);
    server_.clearLog();
    Fault normal;
    normal.passThrough = true;
    // The order of these two calls matters: the first pull gets the server's ordinary answer, the
    // second gets the 503.
    server_.script("GET", QStringLiteral("v1/sync/pull"), normal);
    server_.script("GET", QStringLiteral("v1/sync/pull"), Fault(503, "busy"));

    EXPECT_EQ(syncFailure(), SyncError::server(503, QStringLiteral("busy")));
    EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/pull")).size(), 2u);
    const auto held = server_.records(userId_);
    ASSERT_EQ(held.size(), 12u);
    // The cursor stands at the fifth record, the last of the applied page. Records and cursor have
    // to agree: a cursor further on would lose items, and one further back would fetch them again.
    EXPECT_EQ(localStore_.syncCursor(), held[4].seq);
    for (std::size_t n = 0; n < ids.size(); ++n) EXPECT_EQ(localStore_.item(ids[n]).has_value(), n < 5) << n;

    const SyncReport report = sync();
    // Of the 12 records 5 were applied before the failure, so 7 are left. Starting over from 0
    // would report 12.
    EXPECT_EQ(report.pulled, 7);
    EXPECT_EQ(localStore_.syncCursor(), server_.serverSeq());
    for (const EntityID& id : ids) EXPECT_TRUE(localStore_.item(id));
}

TEST_F(SyncEngineTest, ManyChangesGoInPagesOfTwoThousandAndBodiesOfTheChangeBudget) {
    sync();
    // 2500 is more than one page of the outbox: the first 2000 changes fill four bodies of 500,
    // and the remaining 500 make the fifth.
    for (int n = 0; n < 2500; ++n) createItem(QStringLiteral("item %1").arg(n));
    server_.clearLog();

    const SyncReport report = sync();
    EXPECT_EQ(report.pushed, 2500);
    EXPECT_EQ(pushSizes(), (std::vector<int>{500, 500, 500, 500, 500}));
    EXPECT_EQ(localStore_.outboxSummary(), OutboxSummary{});
    EXPECT_EQ(serverEntities().count(QStringLiteral("item")), 2500u);
}

TEST_F(SyncEngineTest, AnswerListingNoChangeCompletesNothingAndEndsThePush) {
    sync();
    createItem(QStringLiteral("a"));
    createItem(QStringLiteral("b"));
    // The answer is a success but confirms neither change, so both have to stay pending.
    server_.script("POST", QStringLiteral("v1/sync/push"),
                   Fault(200, {}, {}, QByteArray(R"({"results":[],"server_seq":0})")));

    const SyncReport report = sync();
    EXPECT_EQ(report.pushed, 0);
    // Exactly one body: sending again what the server did not confirm, within the same run, could
    // go on without end.
    EXPECT_EQ(pushSizes().size(), 1u);
    EXPECT_EQ(localStore_.outboxSummary().pending, 2);
}

TEST_F(SyncEngineTest, RefusalNamingOneChangeMarksOnlyThatChange) {
    sync();
    for (int n = 0; n < 5; ++n) createItem(QStringLiteral("item %1").arg(n));
    // Read before the run, because pushed changes leave the outbox and their ids are needed below.
    const auto pending = localStore_.pendingChanges(10);
    // The index counts from 0 within the refused body, so changes[2] is the third item created.
    server_.script("POST", QStringLiteral("v1/sync/push"), Fault(400, "invalid_change", "changes[2]: bad title"));

    const SyncReport report = sync();
    EXPECT_EQ(report.rejected, 1);
    EXPECT_EQ(report.pushed, 4);
    // The refused body held all five changes. The named one is marked and the other four go again
    // in the same run.
    EXPECT_EQ(pushSizes(), (std::vector<int>{5, 4}));
    EXPECT_EQ(localStore_.outboxSummary(), (OutboxSummary{0, 1}));
    const QString body = QString::fromUtf8(server_.requests(QStringLiteral("v1/sync/push")).back().body);
    EXPECT_FALSE(body.contains(pending[2].changeId));
    EXPECT_TRUE(body.contains(pending[3].changeId));
}

TEST_F(SyncEngineTest, RefusalsWithoutUsableIndex) {
    struct Case {
        const char* name;
        QByteArray code;
        QByteArray message;
        int budget;
        int changes;
        std::optional<SyncError> failure;
        int budgetAfter;
    };
    // In the first case the new budget comes from the size of the refused body, not from the old
    // budget: 6 changes give 3, not 250. A body of one change cannot be split, so the second case
    // fails. In the last case the index 7 is read from the message and kept in the error, but a
    // body of two changes has no such entry to mark.
    const Case cases[] = {
        {"too many changes halves the budget", "too_many_changes", "too many", 500, 6, std::nullopt, 3},
        {"too many changes at budget 1 fails", "too_many_changes", "too many", 1, 1,
         SyncError::rejected(QStringLiteral("too_many_changes"), std::nullopt), 1},
        {"another code fails", "invalid_body", "changes: expected an array", 500, 2,
         SyncError::rejected(QStringLiteral("invalid_body"), std::nullopt), 500},
        {"index out of range fails", "invalid_change", "changes[7]: bad", 500, 2,
         SyncError::rejected(QStringLiteral("invalid_change"), 7), 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, because a lowered budget stays with the engine and would
        // carry over into the next case.
        makeEngine(c.budget);
        sync();
        for (int n = 0; n < c.changes; ++n) createItem(QStringLiteral("item %1").arg(n));
        server_.script("POST", QStringLiteral("v1/sync/push"), Fault(400, c.code, c.message));
        if (c.failure) {
            EXPECT_EQ(syncFailure(), c.failure);
            // A refusal that names no change of the body must not mark any: all stay pending and
            // none counts as rejected.
            EXPECT_EQ(localStore_.outboxSummary(), (OutboxSummary{c.changes, 0}));
            sync();  // leaves the outbox empty for the next case
        } else {
            const SyncReport report = sync();
            EXPECT_EQ(report.pushed, c.changes);
            EXPECT_EQ(report.rejected, 0);
        }
        EXPECT_EQ(engine_->maxPushChanges(), c.budgetAfter);
    }
}

TEST_F(SyncEngineTest, PayloadTooLargeLowersTheByteBudgetOnceThenFails) {
    sync();
    createItem(QStringLiteral("a"));
    server_.script("POST", QStringLiteral("v1/sync/push"), Fault(413, "payload_too_large"));
    // The item still goes in this run: the engine lowers its byte budget and sends the body again.
    EXPECT_EQ(sync().pushed, 1);
    EXPECT_EQ(engine_->maxPushBytes(), 1048576);

    createItem(QStringLiteral("b"));
    server_.script("POST", QStringLiteral("v1/sync/push"), Fault(413, "payload_too_large"));
    // The budget is already at its lower value, so a second 413 leaves nothing to try. The run
    // fails and the change stays pending.
    EXPECT_EQ(syncFailure(), SyncError::server(413, QStringLiteral("payload_too_large")));
    EXPECT_EQ(engine_->maxPushBytes(), 1048576);
    EXPECT_EQ(localStore_.outboxSummary().pending, 1);
}

TEST_F(SyncEngineTest, ChangeLargerThanTheSmallestBudgetIsSetAsideAndTheRestGoes) {
    sync();
    server_.setMaxPushBytes(1048576);
    createItem(QStringLiteral("before"));
    // 1,100,000 one-byte characters exceed the 1,048,576 bytes of the lowered budget, so this
    // change does not fit even in a body of its own.
    createItem(QStringLiteral("huge"), QString(1100000, QLatin1Char('x')));
    createItem(QStringLiteral("after"));

    const SyncReport report = sync();
    EXPECT_EQ(report.rejected, 1);
    EXPECT_EQ(report.pushed, 2);
    EXPECT_EQ(localStore_.outboxSummary(), (OutboxSummary{0, 1}));
    EXPECT_EQ(serverEntities().count(QStringLiteral("item")), 2u);
    // The change set aside is neither sent nor counted again, otherwise each later run would
    // report it anew.
    const SyncReport next = sync();
    EXPECT_EQ(next.rejected, 0);
    EXPECT_EQ(next.pushed, 0);
}

TEST_F(SyncEngineTest, RefusedFileHoldsItsRecordBackAndOthersGo) {
    sync();
    const QByteArray bytes("voice note bytes");
    const Attachment attachment = attach(bytes);
    createItem(QStringLiteral("plain"));
    // No error code is given here, so the report falls back to the HTTP status as its text. The
    // script covers one request, and the next run's upload succeeds.
    server_.script("PUT", QStringLiteral("v1/files/") + attachment.sha256, Fault(413));

    const SyncReport report = sync();
    EXPECT_EQ(report.fileErrors, QStringList{QStringLiteral("413")});
    // The attachment's item and the plain item are pushed; the attachment itself waits.
    EXPECT_EQ(serverEntities().count(QStringLiteral("attachment")), 0u);
    EXPECT_EQ(serverEntities().count(QStringLiteral("item")), 2u);
    EXPECT_EQ(localStore_.outboxSummary().pending, 1);

    // The next run uploads the file and then pushes the record.
    const SyncReport next = sync();
    EXPECT_TRUE(next.fileErrors.isEmpty());
    EXPECT_EQ(server_.file(attachment.sha256), bytes);
    EXPECT_EQ(serverEntities().count(QStringLiteral("attachment")), 1u);
    EXPECT_TRUE(localStore_.isFileUploaded(attachment.sha256));

    // An uploaded file is never sent again.
    server_.clearLog();
    // This changes the attachment's record but not its bytes, so the run has something to push
    // while the file itself must stay unsent.
    localStore_.setTranscript(attachment.id, QStringLiteral("hello"));
    sync();
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/files/") + attachment.sha256).empty());
}

TEST_F(SyncEngineTest, FileRefusalCodesAndMissingFiles) {
    sync();
    const Attachment coded = attach("first");
    // With false the record exists but its file is not placed on this device.
    const Attachment missing = attach("not on this device", false);
    server_.script("PUT", QStringLiteral("v1/files/") + coded.sha256, Fault(507, "insufficient_storage"));

    // Something other than a file where one belongs (a FIFO, which would hold its reader until a writer came)
    // counts as not here.
    const Attachment fifo = attach("a fifo stands here");
    const QString place = *files_->url(fifo.sha256);
    // The regular file has to go first, since mkfifo fails when the path already exists.
    ASSERT_TRUE(QFile::remove(place));
    ASSERT_EQ(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);

    const SyncReport report = sync();
    // Only the upload the server refused is an error. Its code is reported in place of the status
    // 507, and the two absent files add nothing.
    EXPECT_EQ(report.fileErrors, QStringList{QStringLiteral("insufficient_storage")});
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/files/") + missing.sha256).empty());
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/files/") + fifo.sha256).empty());
    // The records whose files are not here are pushed without an upload.
    EXPECT_EQ(serverEntities().count(QStringLiteral("attachment")), 2u);
}

TEST_F(SyncEngineTest, FileUploadTransportFailureFailsTheRunBeforeAnyBody) {
    sync();
    const Attachment attachment = attach("bytes");
    Fault drop;
    drop.drop = true;
    // Twice: the HTTP layer itself resends once on a connection closed before any answer.
    server_.script("PUT", QStringLiteral("v1/files/") + attachment.sha256, drop);
    server_.script("PUT", QStringLiteral("v1/files/") + attachment.sha256, drop);
    const auto failed = syncFailure();
    ASSERT_TRUE(failed);
    // Unlike a 413 or 507 for one file, which only holds that record back, a lost connection ends
    // the whole run, and no push is attempted.
    EXPECT_EQ(failed->value(), SyncError::Case::network);
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/sync/push")).empty());
}

TEST_F(SyncEngineTest, StalledCursorIsAnInvalidResponseAfterTheEarlierPages) {
    sync();
    server_.script("GET", QStringLiteral("v1/sync/pull"),
                   Fault(200, {}, {}, QByteArray(R"({"records":[],"next_after":0,"has_more":true,"server_seq":3})")));
    // The answer promises more but leaves the cursor where it was. Following it would ask for the
    // same page without end.
    EXPECT_EQ(syncFailure(), SyncError(SyncError::Case::invalidResponse));

    // Pages before the stall stay applied.
    server_.script("GET", QStringLiteral("v1/sync/pull"),
                   Fault(200, {}, {}, QByteArray(R"({"records":[],"next_after":5,"has_more":true,"server_seq":9})")));
    server_.script("GET", QStringLiteral("v1/sync/pull"),
                   Fault(200, {}, {}, QByteArray(R"({"records":[],"next_after":5,"has_more":true,"server_seq":9})")));
    // The first answer moves the cursor to 5. The second, asked for at 5, gives 5 again and is the
    // stall.
    EXPECT_EQ(syncFailure(), SyncError(SyncError::Case::invalidResponse));
    EXPECT_EQ(localStore_.syncCursor(), 5);
}

TEST_F(SyncEngineTest, NoSessionIsNotSignedInAndSendsNothing) {
    await(store_->clear());
    // Client and engine are made anew after the token store is emptied, so neither can go on with
    // the session it had.
    makeClient(server_.baseUrl());
    makeEngine(500);
    server_.clearLog();
    EXPECT_EQ(syncFailure(), SyncError(SyncError::Case::notSignedIn));
    EXPECT_TRUE(server_.log().empty());
    EXPECT_FALSE(localStore_.initialUploadPending());
}

TEST_F(SyncEngineTest, DownloadChecksTheHashBeforeAndAfter) {
    const QByteArray bytes("attachment bytes");
    const QString hash = sha256Hex(bytes);
    // Upper case, one digit short and empty: a hash must be 64 lower-case hex digits, and anything
    // else is refused before a request is made.
    for (const QString& bad : {hash.toUpper(), hash.left(63), QString()}) {
        EXPECT_EQ(failure(engine_->download(bad)), SyncError(SyncError::Case::invalidResponse));
    }
    EXPECT_TRUE(server_.log().empty());

    // Bytes that do not match the hash are never stored.
    server_.script("GET", QStringLiteral("v1/files/") + hash,
                   Fault(200, {}, {}, QByteArray("something else"), {{"Content-Type", "application/octet-stream"}}));
    // The status is 200, so only hashing the received bytes can show that they are the wrong ones.
    EXPECT_EQ(failure(engine_->download(hash)), SyncError(SyncError::Case::invalidResponse));
    EXPECT_FALSE(files_->exists(hash));

    // The real file is stored; a file already here sends nothing.
    server_.script("GET", QStringLiteral("v1/files/") + hash,
                   Fault(200, {}, {}, bytes, {{"Content-Type", "application/octet-stream"}}));
    await(engine_->download(hash));
    EXPECT_TRUE(files_->exists(hash));
    server_.clearLog();
    await(engine_->download(hash));
    EXPECT_TRUE(server_.log().empty());
}

TEST_F(SyncEngineTest, RunsStartInCallOrderOneAfterTheOtherEvenAfterAFailure) {
    sync();
    server_.clearLog();
    Fault held(500, "busy");
    // The server keeps the answer back until releaseHeld(), which leaves time to look at the state
    // while the first run is still under way.
    held.hold = true;
    server_.script("GET", QStringLiteral("v1/sync/pull"), held);

    std::optional<SyncReport> second;
    std::exception_ptr firstError;
    bool firstDone = false;
    bool secondDone = false;
    // The lambdas stay alive as long as their coroutines.
    auto runFirst = [&]() -> QCoro::Task<void> {
        try {
            auto running = engine_->sync();
            co_await std::move(running);
        } catch (...) {
            firstError = std::current_exception();
        }
        firstDone = true;
    };
    auto runSecond = [&]() -> QCoro::Task<void> {
        auto running = engine_->sync();
        second = co_await std::move(running);
        secondDone = true;
    };
    // A QCoro task starts running when it is called, so these two lines fix the order in which the
    // engine gets the calls.
    auto first = runFirst();
    auto later = runSecond();
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    // The second run has not started: only the first pull has arrived.
    EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/pull")).size(), 1u);
    EXPECT_FALSE(secondDone);
    server_.releaseHeld();
    ASSERT_TRUE(testsupport::spinUntil([&] { return firstDone && secondDone; }));
    ASSERT_TRUE(firstError);
    EXPECT_THROW(std::rethrow_exception(firstError), SyncError);
    ASSERT_TRUE(second);
    // One pull for each run: the failure of the first neither stops the second nor makes it start
    // over.
    EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/pull")).size(), 2u);
}

// While a push stalls, every further sync asked for (one per edit, say) waits in one run that starts when the
// stall ends: one more push and pull, not one per call.
TEST_F(SyncEngineTest, SyncsAskedForDuringAStallShareOneRun) {
    sync();
    server_.clearLog();
    Fault held(200);
    // Together the two flags give the request its ordinary answer, only late, so the change is
    // really pushed once the hold ends.
    held.passThrough = true;
    held.hold = true;
    server_.script("POST", QStringLiteral("v1/sync/push"), held);
    createItem(QStringLiteral("before the stall"));

    constexpr int asked = 40;
    int reported = 0;
    std::vector<QCoro::Task<void>> callers;
    auto call = [&]() -> QCoro::Task<void> {
        auto running = engine_->sync();
        co_await std::move(running);
        ++reported;
    };
    callers.push_back(call());
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    for (int n = 0; n < asked; ++n) {
        // The item comes between the two halves of the calls. All 40 still share one run, because
        // that run reads the outbox only when it starts, after the stall.
        if (n == asked / 2) createItem(QStringLiteral("during the stall"));
        callers.push_back(call());
    }
    server_.releaseHeld();
    // All 41 callers must return, the one whose push stalled and the 40 waiting ones, each with
    // the outcome of its run.
    ASSERT_TRUE(testsupport::spinUntil([&] { return reported == asked + 1; }));
    // The first body holds the item from before the stall, the second the one made during it. A
    // run for each call would show up as 41 pulls below.
    EXPECT_EQ(pushSizes(), (std::vector<int>{1, 1}));
    EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/pull")).size(), 2u);
    // A call after the shared run ended starts a run of its own.
    sync();
    EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/pull")).size(), 3u);
}

// An engine closed while its run waits for the server (the application quitting during a sync): the run
// ends with an error when the answer comes, and nothing of the answer reaches the store.
TEST_F(SyncEngineTest, ARunWhoseEngineIsClosedMeanwhileEndsWithoutGoingOn) {
    sync();
    const int64_t cursor = localStore_.syncCursor();
    // Another device of the account pushes a record that the held pull would bring.
    pushOneFromAnotherDevice(QStringLiteral("pulled after the close"));
    server_.clearLog();
    Fault held(200);
    held.passThrough = true;
    held.hold = true;
    server_.script("GET", QStringLiteral("v1/sync/pull"), held);

    bool done = false;
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto running = engine_->sync();
            co_await std::move(running);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    // Destroys the engine while its run is suspended on the held answer. When the coroutine
    // resumes it must notice this before it touches any member.
    engine_.reset();
    server_.releaseHeld();
    ASSERT_TRUE(testsupport::spinUntil([&] { return done; }));
    // Only the presence of an error is checked, not its kind. The unchanged cursor then shows that
    // the page, which held a new record, was not applied.
    EXPECT_TRUE(error);
    EXPECT_EQ(localStore_.syncCursor(), cursor);
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/sync/push")).empty());
}

}  // namespace
}  // namespace tavlin
