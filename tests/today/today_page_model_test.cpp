/*
 * Drives a page model with a hand-moved clock and checks what it shows against what the store
 * holds. SetUp shows a page for Friday; a test then types through the page or writes to the store
 * directly, moves clock_ and settles pending work before it looks. Typed notes reach the store
 * after a delay or when editing ends, while changes in the store come back to the page
 * asynchronously, so checks on them wait with eventually. The sign-in tests also go through shared
 * default settings, which outlive any one page.
 */
#include "today/today_page_model.h"

#include "store/shared_container.h"
#include "today_fixture.h"

#include <QCoroTask>

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using testsupport::berlinInstant;
using testsupport::berlinTime;
using testsupport::eventually;
using testsupport::settle;

// The day on which the fixture's clock starts, so page_ opens here: an entry at 13:00 on this date
// is timed, one at 9:00 the day before is overdue.
const LocalDate kPageFriday{2026, 3, 6};
const LocalDate kSaturday{2026, 3, 7};
const QString kPageDayNote = QStringLiteral("day_note");

// Holds a shown page in page_, which a test may replace or destroy. The stored text is read from
// the store itself, so it tells what was saved, not what the field displays.
class TodayPageModelTest : public testsupport::TodayFixture {
public:
    void SetUp() override {
        TodayFixture::SetUp();
        page_ = std::make_unique<TodayPageModel>(model_.get(), clock_);
        page_->show();
        settle();
    }
    void TearDown() override {
        // The page goes before the base class tears down, because it works on model_ and its
        // destruction can still save a note being typed.
        page_.reset();
        TodayFixture::TearDown();
    }
    QString stored(const LocalDate& day) const {
        const auto note = store_->dayNote(day);
        return note ? note->text : QStringLiteral("<none>");
    }
    // Types one text after another, `gap` apart, with the field focused.
    void type(std::initializer_list<const char*> texts, std::chrono::milliseconds gap) {
        page_->setNoteFocused(true);
        for (const char* text : texts) {
            page_->editNote(QString::fromUtf8(text));
            // Time also passes after the last text: two texts 300 ms apart take 600 ms, and the
            // last one is 300 ms old on return. The gap must stay below the 700 ms save delay if
            // no write is wanted in between.
            clock_.advance(gap);
        }
        settle();
    }

    std::unique_ptr<TodayPageModel> page_;
};

TEST_F(TodayPageModelTest, TypingAndDeletingWithinTheDelayWritesNothing) {
    // Each pause is shorter than the delay, so the single letter is never saved. Once the field is
    // empty again it matches the day without a note, and the 5 s that follow must not create an
    // empty one.
    type({"М", ""}, 300ms);
    clock_.advance(5s);
    settle();
    EXPECT_EQ(writesOf(kPageDayNote), 0);
    EXPECT_EQ(stored(kPageFriday), QStringLiteral("<none>"));
}

TEST_F(TodayPageModelTest, SteadyTypingWritesOnceAfterTheLastKeystroke) {
    // Keystrokes fall at 0, 400, 800 and 1200 ms. If they did not restart the delay, the first
    // would cause a write at 700 ms, well before typing ends at 1600 ms.
    type({"М", "Мы", "Мыс", "Мысль"}, 400ms);  // the last keystroke 400 ms ago
    EXPECT_EQ(writesOf(kPageDayNote), 0);
    // Now 400 + 299 = 699 ms after the last keystroke, one short of the delay; the next
    // millisecond must bring the write.
    clock_.advance(299ms);
    settle();
    EXPECT_EQ(writesOf(kPageDayNote), 0);
    clock_.advance(1ms);
    settle();
    EXPECT_EQ(writesOf(kPageDayNote), 1);
    EXPECT_EQ(stored(kPageFriday), QStringLiteral("Мысль"));
    clock_.advance(10s);
    page_->setNoteFocused(false);  // nothing left to save
    settle();
    EXPECT_EQ(writesOf(kPageDayNote), 1);
}

// Each case ends the editing another way and must save without waiting for the delay. The table
// takes the test object because closing has to reset page_ itself.
TEST_F(TodayPageModelTest, LeavingSubmittingOrClosingSavesAtOnce) {
    struct Case {
        const char* name;
        std::function<void(TodayPageModelTest&)> finish;
    };
    const Case cases[] = {
        {"leaving the field", [](TodayPageModelTest& t) { t.page_->setNoteFocused(false); }},
        {"submitting", [](TodayPageModelTest& t) { t.page_->submitNote(); }},
        {"hiding the screen", [](TodayPageModelTest& t) { t.page_->hide(); }},
        {"closing the screen", [](TodayPageModelTest& t) { t.page_.reset(); }},
    };
    // The store is shared by the cases and its queue is not emptied between them, so the expected
    // count runs on: 1, 2, 3, 4.
    int writes = 0;
    for (const Case& c : cases) {
        // Every case needs a page of its own, as the earlier one may be hidden or gone.
        page_ = std::make_unique<TodayPageModel>(model_.get(), clock_);
        page_->show();
        settle();
        // The case's name serves as the text, so each save differs from the note the previous case
        // left for the same day.
        const QString text = QString::fromUtf8(c.name);
        page_->setNoteFocused(true);
        page_->editNote(text);
        // Only 100 ms of the 700 ms delay have passed, so a write found after finish comes from
        // finish and not from the delay.
        clock_.advance(100ms);
        c.finish(*this);
        settle();
        EXPECT_EQ(stored(kPageFriday), text) << c.name;
        EXPECT_EQ(writesOf(kPageDayNote), ++writes) << c.name;
        clock_.advance(2s);  // the cancelled delay writes nothing more
        settle();
        EXPECT_EQ(writesOf(kPageDayNote), writes) << c.name;
    }
}

TEST_F(TodayPageModelTest, TextTypedBeforeMidnightIsSavedToTheOldDay) {
    // Half a second before midnight: 600 ms later it is 00:00:00.100 on Saturday, with 100 ms of
    // the delay still to run. The save must therefore come from the change of day, and must go to
    // the day on which the text was typed.
    clock_.setWallClock(berlinTime(2026, 3, 6, 23, 59, 59, 500));
    page_->setNoteFocused(true);
    page_->editNote(QStringLiteral("итоги пятницы"));
    int focusReleases = 0;
    QObject::connect(page_.get(), &TodayPageModel::noteFocusReleased, [&] { ++focusReleases; });
    clock_.advance(600ms);  // midnight passes before the delay ends
    settle();
    EXPECT_EQ(stored(kPageFriday), QStringLiteral("итоги пятницы"));
    EXPECT_EQ(stored(kSaturday), QStringLiteral("<none>"));
    // The page has moved on with an empty field and without focus; otherwise Friday's text could
    // go on being edited as Saturday's note.
    EXPECT_EQ(page_->day(), kSaturday);
    EXPECT_EQ(page_->note(), QString());
    EXPECT_FALSE(page_->isNoteFocused());
    EXPECT_EQ(focusReleases, 1);
    // Runs past the end of the original delay, which must not write the text a second time or to
    // the new day.
    clock_.advance(5s);
    settle();
    EXPECT_EQ(writesOf(kPageDayNote), 1);
}

TEST_F(TodayPageModelTest, TheNewDayShowsItsOwnNote) {
    // Saturday's note is written while the page still shows Friday, so it can appear only once the
    // day changes.
    store_->setDayNote(kSaturday, QStringLiteral("суббота"));
    clock_.setWallClock(berlinTime(2026, 3, 7, 8, 0));  // the day watch fires when the clock is set
    // The day changes as soon as the clock is set, so it is checked without waiting; the note is
    // read afterwards and needs eventually.
    EXPECT_EQ(page_->day(), kSaturday);
    EXPECT_TRUE(eventually([&] { return page_->note() == QStringLiteral("суббота"); }));
    // Activation on the same date changes nothing.
    page_->advanceDay();
    EXPECT_EQ(page_->day(), kSaturday);
}

TEST_F(TodayPageModelTest, ANoteChangedElsewhereWhileTheFieldIsIdle) {
    store_->setDayNote(kPageFriday, QStringLiteral("с телефона"));
    EXPECT_TRUE(eventually([&] { return page_->note() == QStringLiteral("с телефона"); }));  // not focused: shown

    // Focused without typing: the field keeps its text while focused, and leaving it adopts the newer note.
    page_->setNoteFocused(true);
    store_->setDayNote(kPageFriday, QStringLiteral("снова с телефона"));
    // Waiting on storedNote proves that the newer note has reached the page. Without it, the next
    // check could pass merely because the change had not arrived yet.
    EXPECT_TRUE(eventually([&] { return page_->storedNote() == QStringLiteral("снова с телефона"); }));
    EXPECT_EQ(page_->note(), QStringLiteral("с телефона"));
    // Counted after the direct writes to the store, so that whatever they queued is in the
    // baseline and only a write by the page would raise it.
    const int writes = writesOf(kPageDayNote);
    page_->setNoteFocused(false);
    settle();
    // Focus alone is no edit: on leaving, the page takes over the newer note and does not write
    // its older text back.
    EXPECT_EQ(page_->note(), QStringLiteral("снова с телефона"));
    EXPECT_EQ(stored(kPageFriday), QStringLiteral("снова с телефона"));
    EXPECT_EQ(writesOf(kPageDayNote), writes);
}

TEST_F(TodayPageModelTest, TheFieldKeepsWhatThePersonTypedOverAChangeFromElsewhere) {
    page_->setNoteFocused(true);
    page_->editNote(QStringLiteral("моё"));
    store_->setDayNote(kPageFriday, QStringLiteral("чужое"));
    // The other text must have arrived before the field is left, so that the save really meets a
    // conflict. The clock stands still here, so the delay cannot save first.
    EXPECT_TRUE(eventually([&] { return page_->storedNote() == QStringLiteral("чужое"); }));
    EXPECT_EQ(page_->note(), QStringLiteral("моё"));
    page_->setNoteFocused(false);
    settle();
    EXPECT_EQ(stored(kPageFriday), QStringLiteral("моё"));
}

TEST_F(TodayPageModelTest, SectionsAndTheEmptyDay) {
    // Nothing is known before the first read: no empty-day line yet.
    TodayPageModel unread(model_.get(), clock_);
    // A page that was never shown has no entries but has not read any either: isEmpty is true, yet
    // the empty-day line also needs isLoaded.
    EXPECT_FALSE(unread.isLoaded());
    EXPECT_FALSE(unread.showsEmptyDay());
    EXPECT_TRUE(unread.isEmpty());
    EXPECT_TRUE(eventually([&] { return page_->isLoaded(); }));
    EXPECT_TRUE(page_->showsEmptyDay());
    EXPECT_TRUE(page_->isEmpty());
    makeItem(QStringLiteral("вчерашнее"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 5, 9, 0), QStringLiteral("Europe/Berlin")));
    EXPECT_TRUE(eventually([&] { return !page_->isEmpty(); }));  // only an overdue entry: no empty-day line
    EXPECT_FALSE(page_->showsEmptyDay());
    ASSERT_EQ(page_->sections().overdue.size(), 1u);
    EXPECT_TRUE(page_->sections().timed.empty());
    makeItem(QStringLiteral("обед"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 6, 13, 0), QStringLiteral("Europe/Berlin")));
    makeItem(QStringLiteral("весь день"), ItemKind::task, ItemTiming::allDay(kPageFriday));
    // The all-day entry is created last, so once it shows, the timed one made before it is
    // expected in the same sections.
    EXPECT_TRUE(eventually([&] { return page_->sections().allDay.size() == 1u; }));
    EXPECT_EQ(page_->sections().timed.size(), 1u);
    EXPECT_EQ(page_->sections().allDay.size(), 1u);
}

TEST_F(TodayPageModelTest, TheDayReadAheadIsTakenOnceByTheScreenOfThatDayAndBroughtUpToDate) {
    makeItem(QStringLiteral("вчерашнее"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 5, 9, 0), QStringLiteral("Europe/Berlin")));
    const Calendar calendar(clock_.timeZone());
    TodayPageModel::readDayAhead(*model_, clock_);  // the day a screen made now opens on: Friday
    // Written while the read ahead may still run: the screen shows it all the same.
    makeItem(QStringLiteral("обед"), ItemKind::task,
             ItemTiming::at(berlinInstant(2026, 3, 6, 13, 0), QStringLiteral("Europe/Berlin")));
    // What was read ahead is handed over only for the same day and the same calendar. Friday in
    // Tokyo begins eight hours before Friday in Berlin, so the same date there covers other
    // entries.
    EXPECT_EQ(model_->takeDayReadAhead(kSaturday, calendar), nullptr);
    EXPECT_EQ(model_->takeDayReadAhead(kPageFriday, Calendar(QTimeZone("Asia/Tokyo"))), nullptr);

    TodayPageModel screen(model_.get(), clock_);
    screen.show();
    EXPECT_EQ(model_->takeDayReadAhead(kPageFriday, calendar), nullptr) << "the screen took what was read ahead";
    // The timed entry was created after the read ahead began, so the screen must catch up with the
    // store and not stop at what it took.
    ASSERT_TRUE(eventually([&] { return screen.isLoaded() && screen.sections().timed.size() == 1u; }));
    ASSERT_EQ(screen.sections().overdue.size(), 1u);
    EXPECT_EQ(screen.sections().overdue.front().stored().title, QStringLiteral("вчерашнее"));
    // Later changes keep reaching it.
    makeItem(QStringLiteral("весь день"), ItemKind::task, ItemTiming::allDay(kPageFriday));
    EXPECT_TRUE(eventually([&] { return screen.sections().allDay.size() == 1u; }));
    // The fixture's own page reads the same day on its own observation: both settle on the same sections.
    EXPECT_TRUE(eventually([&] { return screen.sections() == page_->sections(); }));
    EXPECT_EQ(screen.sections(), page_->sections());

    // One that no screen took is not kept past the start-up work.
    model_->readDayAhead(kSaturday, calendar);
    QCoro::waitFor(model_->bootstrap());
    // The day and calendar match this time, so a null result means the read was dropped, not
    // refused.
    EXPECT_EQ(model_->takeDayReadAhead(kSaturday, calendar), nullptr);
}

TEST_F(TodayPageModelTest, RescheduleIsOfferedForOpenEntriesOnly) {
    Item open = makeItem(QStringLiteral("открытая"), ItemKind::task, ItemTiming::allDay(kPageFriday));
    // Same entry with only the status changed, and never stored: the answer depends on the
    // occurrence passed in.
    Item done = open;
    done.status = ItemStatus::done;
    EXPECT_TRUE(TodayPageModel::canReschedule(Occurrence(open)));
    EXPECT_FALSE(TodayPageModel::canReschedule(Occurrence(done)));
    // The finished entry goes first, while nothing is presented; after the open one, a refusal
    // could not be told from the sheet already there.
    page_->reschedule(Occurrence(done));
    EXPECT_FALSE(model_->presented().has_value());
    page_->reschedule(Occurrence(open));
    ASSERT_TRUE(model_->presented().has_value());
    EXPECT_EQ(model_->presented()->id(), Presented::reschedule(Occurrence(open)).id());
}

TEST_F(TodayPageModelTest, TheSignInHintShowsOnlyWhileSignedOutAndNotDismissed) {
    struct Case {
        AccountPresence presence;
        bool dismissed;
        bool shown;
    };
    const Case cases[] = {
        {AccountPresence::unknown, false, false},  {AccountPresence::signedIn, false, false},
        {AccountPresence::signedOut, false, true}, {AccountPresence::signedOut, true, false},
        {AccountPresence::signedIn, true, false},
    };
    for (const Case& c : cases) {
        // The setting changes beneath a page that already exists, so the hint has to follow its
        // current value. The third and fourth cases differ in nothing else.
        SharedContainer::standardDefaults()->setValue(QString::fromLatin1(TodayPageModel::signInHintKey), c.dismissed);
        page_->setAccountPresence(c.presence);
        EXPECT_EQ(page_->showsSignInHint(), c.shown) << int(c.presence) << c.dismissed;
    }
    // The last case left the hint dismissed; without removing that, it would not show for the
    // signed-out account below.
    SharedContainer::standardDefaults()->remove(QString::fromLatin1(TodayPageModel::signInHintKey));
    page_->setAccountPresence(AccountPresence::signedOut);
    EXPECT_TRUE(page_->showsSignInHint());
    page_->dismissSignInHint();
    EXPECT_FALSE(page_->showsSignInHint());
    // Persisted: a new screen keeps it closed.
    TodayPageModel again(model_.get(), clock_);
    again.setAccountPresence(AccountPresence::signedOut);
    EXPECT_FALSE(again.showsSignInHint());
}

// The account's last answer on this device stands in while it loads: an unknown presence does not replace it,
// a new answer does and is the one remembered next time.
TEST_F(TodayPageModelTest, TheLastAnswerStandsInForTheAccountUntilItAnswers) {
    const QString key = QString::fromLatin1(TodayPageModel::lastPresenceKey);
    // Settings outlast a page, so a remembered answer or a dismissal from earlier would decide the
    // checks below; both are cleared first.
    SharedContainer::standardDefaults()->remove(key);
    SharedContainer::standardDefaults()->remove(QString::fromLatin1(TodayPageModel::signInHintKey));
    {
        // This page is gone before the next is made, so the answer can pass between them only
        // through the settings.
        TodayPageModel first(model_.get(), clock_);
        first.awaitAccountPresence();
        EXPECT_FALSE(first.showsSignInHint());  // never answered here: nothing stands in
        first.setAccountPresence(AccountPresence::signedOut);
    }
    EXPECT_EQ(SharedContainer::standardDefaults()->value(key).toString(), QStringLiteral("signedOut"));
    {
        TodayPageModel next(model_.get(), clock_);
        int changes = 0;
        QObject::connect(&next, &TodayPageModel::signInHintChanged, &next, [&] { ++changes; });
        next.awaitAccountPresence();
        EXPECT_TRUE(next.showsSignInHint());
        next.setAccountPresence(AccountPresence::unknown);  // the account is still loading
        EXPECT_TRUE(next.showsSignInHint());
        // Showing the hint may already have raised the signal, so the repeated answer is measured
        // from here and not from zero.
        const int before = changes;
        next.setAccountPresence(AccountPresence::signedOut);  // the same answer: nothing changes on the screen
        EXPECT_EQ(changes, before);
        next.setAccountPresence(AccountPresence::signedIn);
        EXPECT_FALSE(next.showsSignInHint());
    }
    EXPECT_EQ(SharedContainer::standardDefaults()->value(key).toString(), QStringLiteral("signedIn"));
    TodayPageModel last(model_.get(), clock_);
    last.awaitAccountPresence();
    // The remembered answer is now signedIn, so the hint stays hidden until the account itself
    // reports signedOut.
    EXPECT_FALSE(last.showsSignInHint());
    last.setAccountPresence(AccountPresence::signedOut);
    EXPECT_TRUE(last.showsSignInHint());
    SharedContainer::standardDefaults()->remove(key);
}

TEST_F(TodayPageModelTest, TheTitleIsTheDayInTheInterfaceLanguage) {
    EXPECT_EQ(page_->title(), QStringLiteral("пятница, 6 марта"));
    // The same page must follow the switch of language without being made again. The English title
    // is checked by its parts, which leaves their order and punctuation open.
    choose(AppLanguage::en);
    EXPECT_TRUE(page_->title().contains(QStringLiteral("Friday"))) << page_->title().toStdString();
    EXPECT_TRUE(page_->title().contains(QStringLiteral("March"))) << page_->title().toStdString();
    EXPECT_TRUE(page_->title().contains(QStringLiteral("6"))) << page_->title().toStdString();
}

}  // namespace
}  // namespace tavlin
