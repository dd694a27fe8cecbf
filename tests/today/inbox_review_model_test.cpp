/*
 * Checks the review of inbox entries in two layers. The static rules of InboxReviewModel (default
 * times, quick choices, card symbol, photo path) run on fixed values without a store. The other
 * tests drive a whole review: entries are written to the store, open() builds and shows the model,
 * a decision writes its change, and undo() performs the offer the app model then holds. Writes and
 * list updates arrive later, so settle() or eventually() stands between an action and its check.
 * Skipped ids are kept in ReviewSession, outside any one review, which is why SetUp empties them.
 */
#include "today/inbox_review_model.h"

#include "alerts/reminder_engine.h"
#include "app/error_text.h"
#include "store/shared_container.h"
#include "support/fake_notification_centre.h"
#include "today_fixture.h"

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using testsupport::berlinInstant;
using testsupport::berlinTime;
using testsupport::eventually;
using testsupport::settle;

// Expected timings are built with this zone as well as the instant, so it has to be the zone
// berlinInstant() works in.
const QString kZone = QStringLiteral("Europe/Berlin");

// Pure rules: the default instants and the quick choices.
TEST(ReviewDefaults, DefaultStartIsTheNextWholeHourInsideTheDayElseTomorrowAtTen) {
    const Calendar berlin = *Calendar::named(kZone);
    struct Case {
        const char* name;
        Instant now;
        Instant expected;
    };
    // The next whole hour is strictly later than now, so 14:00 gives 15:00. It must also fall
    // inside the day: 19:10 gives 20:00, but from 20:00 the next would be 21:00, so the answer is
    // tomorrow at 10:00. Tomorrow is the next calendar date even just after midnight: 00:30 on the
    // 7th gives the 8th. In the clock-change case the result is 10:00 on the wall; ten hours
    // counted from that midnight would land on 11:00.
    const Case cases[] = {
        {"19:10", berlinInstant(2026, 3, 6, 19, 10), berlinInstant(2026, 3, 6, 20, 0)},
        {"20:00 exactly", berlinInstant(2026, 3, 6, 20, 0), berlinInstant(2026, 3, 7, 10, 0)},
        {"07:05", berlinInstant(2026, 3, 6, 7, 5), berlinInstant(2026, 3, 6, 8, 0)},
        {"23:40", berlinInstant(2026, 3, 6, 23, 40), berlinInstant(2026, 3, 7, 10, 0)},
        {"00:30", berlinInstant(2026, 3, 7, 0, 30), berlinInstant(2026, 3, 8, 10, 0)},
        {"14:00 exactly", berlinInstant(2026, 3, 6, 14, 0), berlinInstant(2026, 3, 6, 15, 0)},
        {"the night the clocks go forward", berlinInstant(2026, 3, 28, 23, 40), berlinInstant(2026, 3, 29, 10, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(InboxReviewModel::defaultStart(c.now, berlin), c.expected) << c.name;
    // The reminder default treats the small hours alike: at 00:05 on the 6th the next hour, 01:00,
    // is outside the day, so it goes to the 7th at 10:00 and not to the same morning.
    EXPECT_EQ(InboxReviewModel::defaultReminder(berlinInstant(2026, 3, 6, 0, 5), berlin),
              berlinInstant(2026, 3, 7, 10, 0));
}

TEST(ReviewDefaults, QuickRemindersFollowTheHour) {
    const Calendar berlin = *Calendar::named(kZone);
    using Q = QuickReminder;
    struct Case {
        const char* name;
        Instant now;
        std::vector<QuickReminder> expected;
    };
    // An hour from now drops the seconds: 17:59:30 gives 18:59. The evening choice is 19:00 and is
    // offered only before 18:00; at 18:00 exactly it would repeat the hour choice. At 23:30 the
    // hour choice crosses midnight to 00:30 on the 7th, and tomorrow morning is still 09:00 on
    // that same date.
    const Case cases[] = {
        {"17:59:30",
         berlinInstant(2026, 3, 6, 17, 59, 30),
         {Q{"Через час", berlinInstant(2026, 3, 6, 18, 59)}, Q{"Сегодня вечером", berlinInstant(2026, 3, 6, 19, 0)},
          Q{"Завтра утром", berlinInstant(2026, 3, 7, 9, 0)}}},
        {"18:00 exactly",
         berlinInstant(2026, 3, 6, 18, 0),
         {Q{"Через час", berlinInstant(2026, 3, 6, 19, 0)}, Q{"Завтра утром", berlinInstant(2026, 3, 7, 9, 0)}}},
        {"23:30",
         berlinInstant(2026, 3, 6, 23, 30),
         {Q{"Через час", berlinInstant(2026, 3, 7, 0, 30)}, Q{"Завтра утром", berlinInstant(2026, 3, 7, 9, 0)}}},
    };
    for (const Case& c : cases) EXPECT_EQ(InboxReviewModel::quickReminders(c.now, berlin), c.expected) << c.name;
}

TEST(ReviewCard, SymbolTitleAndPhotos) {
    Item note;
    note.kind = ItemKind::note;
    note.title = QStringLiteral("купить хлеб");
    Attachment voice;
    voice.kind = AttachmentKind::audio;
    voice.transcript = QStringLiteral("купить хлеб");
    Attachment photo;
    photo.kind = AttachmentKind::photo;
    photo.sha256 = QString(64, u'a');
    EXPECT_EQ(InboxReviewModel::cardSymbol(note, {}), QStringLiteral("note.text"));
    // With attachments present the card takes its symbol from them and not from the item's kind;
    // here the photo stands first.
    EXPECT_EQ(InboxReviewModel::cardSymbol(note, {photo, voice}), QStringLiteral("photo"));
    // The voice note is second in the list and is still found. The texts must be equal: one more
    // letter, as in the check below, makes the answer false.
    EXPECT_TRUE(InboxReviewModel::titleIsTranscript(note, {photo, voice}));
    voice.transcript = QStringLiteral("купить хлеба");
    EXPECT_FALSE(InboxReviewModel::titleIsTranscript(note, {voice}));

    const AttachmentFiles files(QStringLiteral("/var/files"));
    EXPECT_EQ(InboxReviewModel::photoPath(files, photo), QStringLiteral("/var/files/") + QString(64, u'a'));
    // The hash becomes a file name under the files directory, so only 64 hexadecimal digits give a
    // path. The others yield no path: a relative path, 63 digits, and 64 letters beyond f.
    for (const QString& bad : {QStringLiteral("../../etc/passwd"), QString(63, u'a'), QString(64, u'g'), QString()}) {
        photo.sha256 = bad;
        EXPECT_FALSE(InboxReviewModel::photoPath(files, photo).has_value()) << bad.toStdString();
    }
}

// review_ is null until a test calls open(); titles() and currentTitle() need it to be set.
class InboxReviewTest : public testsupport::TodayFixture {
protected:
    void SetUp() override {
        TodayFixture::SetUp();
        ReviewSession::skipped().clear();
    }
    void TearDown() override {
        // The review was given model_ as a raw pointer, so it is destroyed before the base
        // TearDown takes the model down.
        review_.reset();
        TodayFixture::TearDown();
    }
    // Inbox entries created a minute apart, oldest first.
    std::vector<Item> inbox(std::initializer_list<const char*> titles) {
        std::vector<Item> items;
        int minute = 0;
        for (const char* title : titles) {
            items.push_back(makeItem(QString::fromUtf8(title), ItemKind::note, ItemTiming::none(), true,
                                     berlinInstant(2026, 3, 5, 9, minute++)));
        }
        // Same order as the titles given, so items[0] is the oldest. These are copies from the
        // time of creation; read the store to see later changes.
        return items;
    }
    // Builds the review, then connects to closeRequested before show(), so a request made while
    // showing is counted too. On return the first list has been delivered. If review_ still holds
    // an older review, that one is destroyed only after the new one is built, so tests that reopen
    // reset it first.
    void open(std::optional<EntityID> startingAt = std::nullopt) {
        review_ = std::make_unique<InboxReviewModel>(model_.get(), clock_, startingAt);
        QObject::connect(review_.get(), &InboxReviewModel::closeRequested, [this] { ++closeRequests_; });
        review_->show();
        settle();
    }
    QStringList titles() const {
        QStringList out;
        for (const Item& item : review_->queue()) out << item.title;
        return out;
    }
    // Yields "<end>" when no card is current, so a finished review fails a comparison readably and
    // no empty optional is dereferenced.
    QString currentTitle() const { return review_->current() ? review_->current()->title : QStringLiteral("<end>"); }
    void undo() {
        // A failed ASSERT leaves only this helper. The calling test goes on, and its own checks
        // then fail as well.
        ASSERT_TRUE(model_->undoOffer().has_value());
        model_->performUndo(*model_->undoOffer());
        settle();
    }

    std::unique_ptr<InboxReviewModel> review_;
    // Counts over all the reviews a test opens; a test that reopens sets it back to 0 itself.
    int closeRequests_ = 0;
    testsupport::FakeNotificationCentre centre_;  // the model, gone in TearDown, may hold an engine on it
};

TEST_F(InboxReviewTest, AnEmptyInboxEndsAtOnce) {
    open();
    EXPECT_TRUE(review_->isLoaded());
    EXPECT_TRUE(review_->isFinished());
    // With nothing to count the title is the bare word, without its "1 из 4" part.
    EXPECT_EQ(review_->title(), QStringLiteral("Разбор"));
}

TEST_F(InboxReviewTest, TheQueueIsOldestFirstWithSkippedEntriesLast) {
    const auto items = inbox({"A", "B", "C", "D"});
    // B is marked before A, yet the queue ends in A, B: skipped entries are ordered by age among
    // themselves, not by when they were skipped.
    ReviewSession::skipped().insert(items[1].id);
    ReviewSession::skipped().insert(items[0].id);
    open();
    EXPECT_EQ(titles(), (QStringList{u"C"_qs, u"D"_qs, u"A"_qs, u"B"_qs}));
    EXPECT_EQ(review_->title(), QStringLiteral("Разбор 1 из 4"));
    // The title numbers the current card from 1, while the progress counts from 0, so the first of
    // four cards shows 1 and 0.
    EXPECT_EQ(review_->progressValue(), 0);
    EXPECT_EQ(review_->progressTotal(), 4);
    choose(AppLanguage::en);
    EXPECT_EQ(review_->title(), QStringLiteral("Review 1 of 4"));
}

TEST_F(InboxReviewTest, StartsOnTheNamedEntryWhenItIsInTheInbox) {
    const auto items = inbox({"A", "B", "C"});
    open(items[2].id);
    EXPECT_EQ(currentTitle(), QStringLiteral("C"));
    review_.reset();
    // A fresh id that no inbox entry has: the review falls back to the oldest entry.
    open(EntityID::generate(store_->now()));
    EXPECT_EQ(currentTitle(), QStringLiteral("A"));
}

TEST_F(InboxReviewTest, FollowsTheInboxWhileOpen) {
    const auto items = inbox({"A", "B", "C"});
    open();
    review_->skip();  // A to the end: B is current
    EXPECT_EQ(titles(), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs}));
    // D joins at the very end, behind the skipped A. A running queue is not sorted again; a review
    // opened now would put the skipped A last.
    makeItem(QStringLiteral("D"), ItemKind::note, ItemTiming::none(), true, berlinInstant(2026, 3, 6, 11, 0));
    EXPECT_TRUE(eventually([&] { return review_->queue().size() == 4u; }));
    EXPECT_EQ(titles(), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs, u"D"_qs}));
    EXPECT_EQ(review_->title(), QStringLiteral("Разбор 1 из 4"));
    // Completed on another device: a later entry leaves, the current one stays.
    store_->setDone(items[2].id, true);
    store_->setDone(items[1].id, true);
    // Both B and C were completed, but the size settles at 3 and not 2, because B is the card on
    // screen.
    EXPECT_TRUE(eventually([&] { return review_->queue().size() == 3u; }));
    EXPECT_EQ(titles(), (QStringList{u"B"_qs, u"A"_qs, u"D"_qs}));
    EXPECT_EQ(currentTitle(), QStringLiteral("B"));
}

TEST_F(InboxReviewTest, SkipsCycleUntilEverythingLeftWasSkipped) {
    inbox({"A", "B", "C"});
    open();
    // A skipped card goes to the back and the next one slides into its place, so index() stays 0.
    // After three skips A is current for the second time and all three ids are marked as skipped.
    for (const char* expected : {"B", "C", "A"}) {
        review_->skip();
        EXPECT_EQ(currentTitle(), QString::fromUtf8(expected));
        EXPECT_EQ(review_->index(), 0);
    }
    EXPECT_EQ(closeRequests_, 0);
    // No unskipped entry is left to move on to, so this fourth skip asks to close instead of
    // starting another round.
    review_->skip();
    EXPECT_EQ(closeRequests_, 1);
    // Reopened in the same run: one skip closes it.
    review_.reset();
    closeRequests_ = 0;
    open();
    // The three ids are still in ReviewSession::skipped() although the first review is gone, so
    // the very first skip finds nothing new to show.
    review_->skip();
    EXPECT_EQ(closeRequests_, 1);
}

TEST_F(InboxReviewTest, KeysWorkOnlyWhileTheDecisionButtonsAreShown) {
    inbox({"A"});
    open();
    EXPECT_TRUE(review_->pressKey(1));
    EXPECT_EQ(review_->mode(), ReviewPanel::remind);
    // The return value tells whether the key was used. With a panel open the digits must not act,
    // or typing in its fields could trigger a decision.
    for (int key : {1, 2, 3, 4}) EXPECT_FALSE(review_->pressKey(key)) << key;
    review_->back();
    EXPECT_FALSE(review_->mode().has_value());
    EXPECT_TRUE(review_->pressKey(3));
    EXPECT_EQ(review_->mode(), ReviewPanel::list);
    review_->back();
    EXPECT_FALSE(review_->pressKey(5));
    EXPECT_EQ(writesOf(QStringLiteral("item")), 1);  // only the creation: panels write nothing

    // Key 4 opens no panel: it keeps the entry as a note and writes at once. isWorking() then
    // holds until the result has come back through settle(), and blocks a second decision on the
    // same card.
    EXPECT_TRUE(review_->pressKey(4));
    EXPECT_TRUE(review_->isWorking());
    EXPECT_FALSE(review_->pressKey(1));  // nothing starts while the decision is written
    settle();
    EXPECT_FALSE(review_->isWorking());
    EXPECT_TRUE(review_->isFinished());
}

TEST_F(InboxReviewTest, EachDecisionWritesItsChangeAndItsUndoPutsItBack) {
    TavlinList list;
    list.id = EntityID::generate(store_->now());
    list.title = QStringLiteral("Дом");
    store_->createList(list);
    const Instant at = berlinInstant(2026, 3, 7, 10, 0);
    // One decision from start to undo: decide acts on the open review, check reads the item back
    // from the store, and message is the expected text of the undo offer.
    struct Case {
        const char* name;
        std::function<void(InboxReviewModel&, const Item&)> decide;
        std::function<void(const Item&)> check;
        QString message;
        // Compared with the full number of reminders on the item, which works because each case
        // makes a new item that has none.
        int remindersAdded;
    };
    const Case cases[] = {
        {"keep as note", [](InboxReviewModel& r, const Item& i) { r.keepAsNote(i); },
         [](const Item& i) { EXPECT_EQ(i.kind, ItemKind::note); }, u"Оставлено заметкой"_qs, 0},
        {"remind", [at](InboxReviewModel& r, const Item& i) { r.remind(i, at); },
         [at](const Item& i) {
             EXPECT_EQ(i.kind, ItemKind::reminder);
             EXPECT_EQ(i.timing, ItemTiming::at(at, kZone));
             // A reminder marks a moment, so unlike the calendar decision it leaves no length
             // behind.
             EXPECT_FALSE(i.durationMin.has_value());
         },
         u"Напоминание: сб, 7 мар., 10:00"_qs, 1},
        {"calendar", [at](InboxReviewModel& r, const Item& i) { r.schedule(i, at, 45); },
         [at](const Item& i) {
             EXPECT_EQ(i.kind, ItemKind::task);
             EXPECT_EQ(i.timing, ItemTiming::at(at, kZone));
             // 45 minutes from 10:00, which is where the 10:45 in the message below comes from.
             EXPECT_EQ(i.durationMin, 45);
         },
         u"В календаре: сб, 7 мар., 10:00–10:45"_qs, 1},
        {"list", [list](InboxReviewModel& r, const Item& i) { r.move(i, list); },
         [list](const Item& i) {
             EXPECT_EQ(i.listId, list.id);
             EXPECT_EQ(i.kind, ItemKind::task);
         },
         u"В список «Дом»"_qs, 0},
    };
    for (const Case& c : cases) {
        // Starts as an untimed task without a list. The checks after undo() expect exactly this
        // state again, so change both together.
        const Item item = makeItem(QString::fromUtf8(c.name), ItemKind::task, ItemTiming::none(), true);
        open();
        ASSERT_EQ(currentTitle(), item.title) << c.name;
        c.decide(*review_, item);
        settle();
        const Item written = *store_->item(item.id);
        EXPECT_FALSE(written.inInbox) << c.name;
        c.check(written);
        EXPECT_EQ(store_->reminders(item.id).size(), size_t(c.remindersAdded)) << c.name;
        ASSERT_TRUE(model_->undoOffer().has_value()) << c.name;
        EXPECT_EQ(model_->undoOffer()->message, c.message) << c.name;
        EXPECT_TRUE(review_->decided().count(item.id)) << c.name;
        EXPECT_TRUE(review_->isFinished()) << c.name;

        undo();
        const Item restored = *store_->item(item.id);
        EXPECT_TRUE(restored.inInbox) << c.name;
        EXPECT_EQ(restored.kind, ItemKind::task) << c.name;
        EXPECT_EQ(restored.timing, ItemTiming::none()) << c.name;
        EXPECT_FALSE(restored.listId.has_value()) << c.name;
        // Undo reverses the whole decision, including the reminder that remind or calendar added
        // beside the item.
        EXPECT_TRUE(store_->reminders(item.id).empty()) << c.name;
        // Back in the inbox: the card returns with it.
        EXPECT_TRUE(eventually([&] { return currentTitle() == item.title; })) << c.name;
        store_->setDone(item.id, true);  // out of the way of the next case
        review_.reset();
    }
}

TEST_F(InboxReviewTest, ARemindDecisionAddsOneReminderAtTheStartAtTheEntrysLevel) {
    Item important = makeItem(QStringLiteral("важное"), ItemKind::task, ItemTiming::none(), true);
    important.important = true;
    // Takes over the copy the store returns, so the decision below works on the item as stored,
    // with its important flag.
    important = store_->updateItem(important);
    Item withReminder = makeItem(QStringLiteral("с напоминанием"), ItemKind::task, ItemTiming::none(), true);
    Reminder existing;
    existing.id = EntityID::generate(store_->now());
    existing.itemId = withReminder.id;
    existing.trigger = ReminderTrigger::offset(0);
    store_->createReminder(existing);
    open();
    review_->remind(important, berlinInstant(2026, 3, 7, 9, 0));
    settle();
    ASSERT_EQ(store_->reminders(important.id).size(), 1u);
    // The new reminder takes its level from the important flag. Its offset of 0 puts it at the
    // start time itself.
    EXPECT_EQ(store_->reminders(important.id).front().level, ReminderLevel::alarm);
    EXPECT_EQ(store_->reminders(important.id).front().trigger, ReminderTrigger::offset(0));

    // This entry already has a reminder, so scheduling adds none and the count stays at 1. The
    // important entry had none and got one.
    review_->schedule(withReminder, berlinInstant(2026, 3, 7, 9, 0), 30);
    settle();
    EXPECT_EQ(store_->reminders(withReminder.id).size(), 1u);
    undo();  // deletes no reminder, since none was added
    EXPECT_EQ(store_->reminders(withReminder.id).size(), 1u);
}

TEST_F(InboxReviewTest, DecisionsThatLeaveAReminderLetTheEngineAskWhetherToNotify) {
    TavlinList list;
    list.id = EntityID::generate(store_->now());
    list.title = QStringLiteral("Дом");
    store_->createList(list);
    // The person has not answered yet, the state in which a question about notifications still
    // makes sense.
    centre_.authorization = NotificationCentre::Authorization::notDetermined;
    model_->attachNotifications(centre_);
    const Instant at = berlinInstant(2026, 3, 7, 10, 0);
    struct Case {
        const char* name;
        std::function<void(InboxReviewModel&, const Item&)> decide;
        bool mayAsk;
    };
    const Case cases[] = {
        {"remind", [at](InboxReviewModel& r, const Item& i) { r.remind(i, at); }, true},
        {"calendar", [at](InboxReviewModel& r, const Item& i) { r.schedule(i, at, 30); }, true},
        {"keep as note", [](InboxReviewModel& r, const Item& i) { r.keepAsNote(i); }, false},
        {"list", [list](InboxReviewModel& r, const Item& i) { r.move(i, list); }, false},
    };
    // A key that was removed reads as false, so "not set" and "may not ask" look the same here.
    const auto mayAsk = [] { return SharedContainer::standardDefaults()->value(ReminderEngine::mayAskKey).toBool(); };
    for (const Case& c : cases) {
        // The flag lives in the defaults and outlasts a review. Left over from the remind case, it
        // would make "keep as note" seem to allow the question.
        SharedContainer::standardDefaults()->remove(ReminderEngine::mayAskKey);
        const Item item = makeItem(QString::fromUtf8(c.name), ItemKind::note, ItemTiming::none(), true);
        open();
        ASSERT_EQ(currentTitle(), item.title) << c.name;
        c.decide(*review_, item);
        settle();
        EXPECT_FALSE(store_->item(item.id)->inInbox) << c.name;
        EXPECT_EQ(mayAsk(), c.mayAsk) << c.name;
        review_.reset();
    }
}

TEST_F(InboxReviewTest, UndoKeepsWhatChangedElsewhereSinceTheDecision) {
    TavlinList home, work;
    home.id = EntityID::generate(store_->now());
    home.title = QStringLiteral("Дом");
    work.id = EntityID::generate(store_->now());
    work.title = QStringLiteral("Работа");
    store_->createList(home);
    store_->createList(work);
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none(), true);
    open();
    review_->move(item, home);
    settle();
    Item moved = *store_->item(item.id);
    moved.listId = work.id;
    store_->updateItem(moved);
    // The decision set the list to home and took the entry out of the inbox. Undo reverts only
    // fields that still hold what the decision wrote: the list is work by now and stays, while the
    // inbox flag is unchanged since and goes back to true.
    undo();
    const Item after = *store_->item(item.id);
    EXPECT_EQ(after.listId, work.id);
    EXPECT_TRUE(after.inInbox);
}

TEST_F(InboxReviewTest, UndoNeverReopensAnEntryCompletedElsewhereBeforeTheDecision) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none(), true);
    open();
    // Completed on another device while the card still shows the open copy.
    store_->setDone(item.id, true);
    // current() is the copy loaded before the completion, so it still says open. Undo must put
    // back the kind, note to task, without writing that outdated status over done.
    review_->keepAsNote(*review_->current());
    settle();
    undo();
    const Item after = *store_->item(item.id);
    EXPECT_EQ(after.status, ItemStatus::done);
    EXPECT_EQ(after.kind, ItemKind::task);
}

TEST_F(InboxReviewTest, ADecisionOnADeletedEntryShowsTheErrorAndKeepsTheCard) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none(), true);
    open();
    store_->deleteItem(item.id);
    // The write fails because the item is gone. The person has to see why, so the card stays in
    // place, the model is ready for another decision, and no undo is offered for a change that
    // never happened.
    review_->keepAsNote(*review_->current());
    settle();
    EXPECT_EQ(model_->errorMessage(), QStringLiteral("Эта запись уже удалена — возможно, на другом устройстве."));
    EXPECT_FALSE(review_->isWorking());
    EXPECT_EQ(currentTitle(), QStringLiteral("A"));
    EXPECT_FALSE(model_->undoOffer().has_value());
}

TEST_F(InboxReviewTest, ClosingDuringAWriteKeepsTheUndo) {
    const Item item = makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none(), true);
    open();
    review_->keepAsNote(item);
    review_.reset();  // the sheet closes while the write runs
    settle();
    EXPECT_EQ(store_->item(item.id)->kind, ItemKind::note);
    // The offer is held by the app model, so the end of the write has to reach it without going
    // through the review, which no longer exists.
    ASSERT_TRUE(model_->undoOffer().has_value());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Оставлено заметкой"));
}

TEST_F(InboxReviewTest, TheCalendarPanelMovesOnceToTheFirstFreeWindow) {
    clock_.setWallClock(berlinTime(2026, 3, 6, 14, 10));  // default start 15:00
    const Item item = makeItem(QStringLiteral("письмо"), ItemKind::note, ItemTiming::none(), true);
    // No duration is given, yet the meeting blocks the time from 15:00 up to 16:00. The default
    // start falls right on it, which forces the panel to move.
    makeItem(QStringLiteral("встреча"), ItemKind::task, ItemTiming::at(berlinInstant(2026, 3, 6, 15, 0), kZone));
    open();
    review_->openCalendar();
    EXPECT_EQ(review_->start(), berlinInstant(2026, 3, 6, 15, 0));
    EXPECT_TRUE(review_->freeSlots().empty());  // nothing known yet: no slots, no suggestion, no "free"
    EXPECT_FALSE(review_->showsTimeFree());
    // Becomes true once busy time is known and the start has been settled: 15:00 is taken, so it
    // moves to 16:00. That hour is free, hence no suggestion next to it.
    EXPECT_TRUE(eventually([&] { return review_->isAutoPlaced(); }));
    EXPECT_EQ(review_->start(), berlinInstant(2026, 3, 6, 16, 0));
    EXPECT_TRUE(review_->showsTimeFree());
    EXPECT_FALSE(review_->suggestionText().has_value());
    EXPECT_EQ(review_->freeSlots().size(), 3u);
    // Searched from now (14:10, so the grid's 14:15): an hour from 14:15 would run into the meeting.
    EXPECT_EQ(review_->freeSlots().front().start, berlinInstant(2026, 3, 6, 16, 0));

    // Off the quarter-hour grid: the suggestion names the next quarter hour.
    review_->setStart(berlinInstant(2026, 3, 6, 16, 5));
    EXPECT_EQ(review_->suggestionText(), QStringLiteral("Свободно: пт, 6 мар., 16:15–17:15"));
    // "Free" and a suggestion exclude each other: while 16:15 is being proposed, 16:05 is not
    // announced as free.
    EXPECT_FALSE(review_->showsTimeFree());
    // A later busy change does not move the start again.
    makeItem(QStringLiteral("звонок"), ItemKind::task, ItemTiming::at(berlinInstant(2026, 3, 6, 16, 0), kZone));
    // The call at 16:00 overlaps the hour from 16:05, so it is named as a conflict, and the start
    // set by hand is left alone.
    EXPECT_TRUE(eventually([&] { return !review_->conflictText().isEmpty(); }));
    EXPECT_EQ(review_->start(), berlinInstant(2026, 3, 6, 16, 5));
    EXPECT_EQ(review_->conflictText(), QStringLiteral("Время занято: «звонок»"));
    (void)item;
}

TEST_F(InboxReviewTest, ConflictsNameEveryBusyEntryButTheEntryItself) {
    clock_.setWallClock(berlinTime(2026, 3, 6, 8, 10));
    // Timed and in the inbox at once, so the entry under review is itself busy at 10:00. It must
    // not be reported as its own conflict.
    const Item own =
        makeItem(QStringLiteral("своя"), ItemKind::task, ItemTiming::at(berlinInstant(2026, 3, 6, 10, 0), kZone), true);
    makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::at(berlinInstant(2026, 3, 6, 10, 0), kZone));
    makeItem(QStringLiteral("B"), ItemKind::task, ItemTiming::at(berlinInstant(2026, 3, 6, 10, 30), kZone));
    open();
    ASSERT_EQ(currentTitle(), own.title);
    review_->openCalendar();
    // Wait for the automatic placement first; arriving after setStart() it could move the start
    // away from 10:00.
    EXPECT_TRUE(eventually([&] { return review_->isAutoPlaced(); }));
    review_->setStart(berlinInstant(2026, 3, 6, 10, 0));
    // The hour from 10:00 to 11:00 meets both A at 10:00 and B at 10:30. The conjunction and the
    // quotation marks follow the language, as the English text below shows.
    EXPECT_EQ(review_->conflictText(), QStringLiteral("Время занято: «A» и «B»"));
    choose(AppLanguage::en);
    EXPECT_EQ(review_->conflictText(), QStringLiteral("Busy: “A” and “B”"));
}

TEST_F(InboxReviewTest, ReopeningTheCalendarPanelWaitsForFreshBusyTime) {
    clock_.setWallClock(berlinTime(2026, 3, 6, 14, 10));
    makeItem(QStringLiteral("письмо"), ItemKind::note, ItemTiming::none(), true);
    open();
    review_->openCalendar();
    // Nothing is busy yet, so the start stays at the default 15:00. The flag says that the
    // placement is done, not that the start was moved.
    EXPECT_TRUE(eventually([&] { return review_->isAutoPlaced(); }));
    EXPECT_EQ(review_->start(), berlinInstant(2026, 3, 6, 15, 0));
    review_->back();
    // Became busy while the panel was closed.
    makeItem(QStringLiteral("встреча"), ItemKind::task, ItemTiming::at(berlinInstant(2026, 3, 6, 15, 0), kZone));
    settle();
    review_->openCalendar();
    EXPECT_FALSE(review_->isAutoPlaced());  // the old lists are not trusted
    // The flag is cleared on reopening and returns with the new busy time. Judged by the earlier
    // data 15:00 would still look free; with the meeting known the start becomes 16:00.
    EXPECT_TRUE(eventually([&] { return review_->isAutoPlaced(); }));
    EXPECT_EQ(review_->start(), berlinInstant(2026, 3, 6, 16, 0));
}

}  // namespace
}  // namespace tavlin
