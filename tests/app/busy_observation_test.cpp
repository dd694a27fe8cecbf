/*
 * Checks how the items and days off around an instant are observed into a BusyData. The first test
 * needs no store: it covers the pure step from an instant and a calendar to a date range and its
 * identity string. The others read and write an editor's data through a binding to fixture
 * members, first over a real in-memory store, then over fake streams that the test fires by hand.
 * Deliveries arrive through the event loop, so the tests wait or settle before they look at
 * delivered data.
 */
#include "app/busy_observation.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

#include <stdexcept>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::moscow;
using testsupport::settle;
using testsupport::waitUntil;

LocalDate date(int64_t y, int64_t m, int64_t d) {
    return LocalDate{y, m, d};
}

TEST(BusyRangeTest, RangeAndIdentityAroundAnInstant) {
    struct Case {
        const char* name;
        Calendar calendar;
        Instant at;
        LocalDate from;
        LocalDate through;
    };
    // The range runs from the day before the instant's local day through 21 days after it: 10
    // March gives 9 through 31 March, 23 days with both ends. The Moscow case pins the zone, since
    // 00:10 there on 10 March is 21:10 UTC on the 9th, and counting from the UTC day would begin
    // at 8 March.
    const Case cases[] = {
        // 23:30 in Berlin is already the next day in UTC: the day must come from the calendar's zone.
        {"late evening", berlin(), *berlin().instant(2026, 3, 10, 23, 30), date(2026, 3, 9), date(2026, 3, 31)},
        {"just after midnight", moscow(), *moscow().instant(2026, 3, 10, 0, 10), date(2026, 3, 9), date(2026, 3, 31)},
        // Across the spring change of the clocks the days still count as 23.
        {"over the clock change", berlin(), *berlin().instant(2026, 3, 20, 12, 0), date(2026, 3, 19),
         date(2026, 4, 10)},
        {"over the year's end", berlin(), *berlin().instant(2026, 12, 25, 8, 0), date(2026, 12, 24), date(2027, 1, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto range = BusyObservation::rangeAround(c.at, c.calendar);
        // Both ends are optionals, so they must be known to hold a date before they are
        // dereferenced below.
        ASSERT_TRUE(range.from && range.through);
        EXPECT_EQ(*range.from, c.from);
        EXPECT_EQ(*range.through, c.through);
        EXPECT_EQ(BusyObservation::identity(range.from, range.through),
                  c.from.toString() + QChar(0x2026) + c.through.toString());
    }
    // Without an instant both ends stay empty. The identity keeps its ellipsis even then, and a
    // missing end just leaves its side of it blank.
    const auto none = BusyObservation::rangeAround(std::nullopt, berlin());
    EXPECT_FALSE(none.from);
    EXPECT_FALSE(none.through);
    EXPECT_EQ(BusyObservation::identity(std::nullopt, std::nullopt), QString(QChar(0x2026)));
    EXPECT_EQ(BusyObservation::identity(date(2026, 3, 9), std::nullopt), QStringLiteral("2026-03-09") + QChar(0x2026));
}

// An editor holding a BusyData, observed on a real in-memory store.
class BusyObservationTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // The function given to the store returns the same instant on each call, so no result here
        // depends on the day the tests run.
        AppModel::Opened opened{TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 1); }),
                                AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt};
        model_ = std::make_unique<AppModel>(std::move(opened));
        // Lines meant for the console are collected, so that a test can assert either silence or
        // the one error it provoked.
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    void TearDown() override {
        // Runs what is still queued while the model and the data the binding points to are alive.
        // The test's own BusyObservation, a local of its body, is already gone by now.
        settle();
        LanguageFixture::TearDown();
    }
    // The reader hands out a copy and the writer replaces the whole value. An update of one half
    // must therefore start from a fresh read, or it would undo what the editor changed in the
    // other half meanwhile.
    BusyObservation::Binding binding() {
        return {[this] { return data_; },
                [this](const BusyData& value) {
                    data_ = value;
                    ++writes_;
                }};
    }
    const TavlinStore& store() const { return *model_->store(); }
    Item addItem(int n, Instant at) {
        Item item;
        // Pads n with zeros to the 12 digits of the last group, so 3 ends in 000000000003 and
        // different numbers give different ids.
        item.id = *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
        item.kind = ItemKind::task;
        item.title = QStringLiteral("item %1").arg(n);
        item.timing = ItemTiming::at(at, QStringLiteral("Europe/Berlin"));
        return store().createItem(item);
    }
    static QStringList titles(const BusyData& data) {
        QStringList out;
        for (const Occurrence& o : data.items) out << o.stored().title;
        return out;
    }

    std::unique_ptr<AppModel> model_;
    QObject context_;
    QStringList console_;
    BusyData data_;
    // Counts calls of the binding's writer only; a test that changes data_ directly leaves it
    // alone.
    int writes_ = 0;
};

TEST_F(BusyObservationTest, FillsBothHalvesAndFollowsChangesOfEachAlone) {
    addItem(1, *berlin().instant(2026, 3, 12, 9, 0));
    addItem(2, *berlin().instant(2026, 4, 2, 9, 0));  // outside 9 through 31 March
    BusyObservation busy(model_.get(), &context_, binding());
    busy.observeAround(*berlin().instant(2026, 3, 10, 23, 30), berlin());
    // The halves load separately, so both flags are needed before either list is judged.
    ASSERT_TRUE(waitUntil([&] { return data_.itemsLoaded && data_.daysOffLoaded; }));
    EXPECT_EQ(titles(data_), QStringList{QStringLiteral("item 1")});
    EXPECT_TRUE(data_.daysOff.empty());

    // The editor's own change of the items survives a day off arriving: only the days-off half is rewritten.
    data_.items.clear();
    store().setDayOff(date(2026, 3, 20), true);
    store().setDayOff(date(2026, 4, 5), true);  // outside
    ASSERT_TRUE(waitUntil([&] { return !data_.daysOff.empty(); }));
    EXPECT_EQ(data_.daysOff, (std::set<LocalDate>{date(2026, 3, 20)}));
    EXPECT_TRUE(data_.items.empty());

    addItem(3, *berlin().instant(2026, 3, 31, 22, 0));  // the last day of the range, late
    // The list was emptied above, so its filling again marks the new delivery. That delivery
    // carries the full list for the range, which is why item 1 comes back beside item 3.
    ASSERT_TRUE(waitUntil([&] { return !data_.items.empty(); }));
    EXPECT_EQ(titles(data_), (QStringList{QStringLiteral("item 1"), QStringLiteral("item 3")}));
    EXPECT_EQ(data_.daysOff, (std::set<LocalDate>{date(2026, 3, 20)}));
    EXPECT_TRUE(console_.isEmpty());
}

TEST_F(BusyObservationTest, OldRangeStaysUntilTheNewOneDelivers) {
    addItem(1, *berlin().instant(2026, 3, 12, 9, 0));
    BusyObservation busy(model_.get(), &context_, binding());
    busy.observeAround(*berlin().instant(2026, 3, 10, 9, 0), berlin());
    ASSERT_TRUE(waitUntil([&] { return data_.itemsLoaded; }));
    ASSERT_EQ(titles(data_), QStringList{QStringLiteral("item 1")});

    const int before = writes_;
    busy.observeAround(*berlin().instant(2026, 6, 1, 9, 0), berlin());
    EXPECT_EQ(titles(data_), QStringList{QStringLiteral("item 1")});  // not cleared by the change itself
    // itemsLoaded is still true from the first range and can't signal the new one. The write count
    // can: one write for each half.
    ASSERT_TRUE(waitUntil([&] { return writes_ >= before + 2; }));
    EXPECT_TRUE(data_.items.empty());
    EXPECT_EQ(busy.identity(), QStringLiteral("2026-05-31") + QChar(0x2026) + QStringLiteral("2026-06-22"));
}

TEST_F(BusyObservationTest, NoDateObservesNothingAndWritesNothing) {
    data_.itemsLoaded = true;  // what the editor held before stays as it was
    data_.items.push_back(Occurrence(Item{}));
    BusyObservation busy(model_.get(), &context_, binding());
    busy.observeAround(std::nullopt, berlin());
    // Gives a stray delivery the chance to arrive; without this the zero below would prove little.
    settle();
    EXPECT_EQ(writes_, 0);
    EXPECT_EQ(data_.items.size(), 1u);
    EXPECT_TRUE(data_.itemsLoaded);
    EXPECT_FALSE(data_.daysOffLoaded);
}

// The streams replaced by counting fakes, to see when they restart and what a failing one does.
class BusyRestartTest : public BusyObservationTest {
protected:
    // Each fake counts its opening and keeps a closure that sends a value or an error through the
    // executor it was given, so delivery stays under the test's control.
    BusyObservation::Streams countingStreams() {
        return {[this](const TavlinStore&, Executor executor, auto onValue, auto onError) {
                    ++occurrenceOpens_;
                    occurrenceValue_ = [executor, onValue](std::vector<Occurrence> v) {
                        executor([onValue, v] { onValue(v); });
                    };
                    occurrenceError_ = [executor, onError] {
                        executor([onError] { onError(std::make_exception_ptr(std::runtime_error("read failed"))); });
                    };
                    return Observation();
                },
                [this](const TavlinStore&, Executor executor, auto onValue, auto) {
                    ++dayOffOpens_;
                    dayOffValue_ = [executor, onValue](std::vector<DayOff> v) {
                        executor([onValue, v] { onValue(v); });
                    };
                    return Observation();
                }};
    }
    int occurrenceOpens_ = 0;
    int dayOffOpens_ = 0;
    // These closures are empty until a stream has been opened, so observeAround must come before
    // any call of them. A restart replaces them with those of the newest stream.
    std::function<void(std::vector<Occurrence>)> occurrenceValue_;
    std::function<void()> occurrenceError_;
    std::function<void(std::vector<DayOff>)> dayOffValue_;
};

TEST_F(BusyRestartTest, AnotherTimeOfTheSameDayRestartsNothingTheNextDayRestartsBoth) {
    BusyObservation busy(model_.get(), &context_, binding(), countingStreams());
    busy.observeAround(*berlin().instant(2026, 3, 10, 9, 0), berlin());
    // 09:00 and 17:00 on 10 March give the same range and so the same identity, and the open
    // streams are kept. 11 March moves the range to 10 March through 1 April.
    busy.observeAround(*berlin().instant(2026, 3, 10, 17, 0), berlin());
    EXPECT_EQ(occurrenceOpens_, 1);
    EXPECT_EQ(dayOffOpens_, 1);
    busy.observeAround(*berlin().instant(2026, 3, 11, 9, 0), berlin());
    EXPECT_EQ(occurrenceOpens_, 2);
    EXPECT_EQ(dayOffOpens_, 2);
    EXPECT_EQ(busy.identity(), QStringLiteral("2026-03-10") + QChar(0x2026) + QStringLiteral("2026-04-01"));
}

TEST_F(BusyRestartTest, AFailingStreamIsReportedAndTheOtherGoesOn) {
    BusyObservation busy(model_.get(), &context_, binding(), countingStreams());
    busy.observeAround(*berlin().instant(2026, 3, 10, 9, 0), berlin());
    Item item;
    item.title = QStringLiteral("kept");
    occurrenceValue_({Occurrence(item)});
    // The value must have landed before the error is sent, since the test then checks that the
    // failure leaves it in place.
    settle();
    occurrenceError_();
    settle();
    // Stops the test here unless there is exactly one line, as the next check indexes it.
    ASSERT_EQ(console_.size(), 1);
    EXPECT_TRUE(console_[0].startsWith(QStringLiteral("Tavlin error: ")));
    EXPECT_TRUE(model_->errorMessage().has_value());
    DayOff off;
    off.date = date(2026, 3, 15);
    // Sent after the other stream has failed, to show that days off are still written and the
    // items read earlier remain.
    dayOffValue_({off});
    settle();
    EXPECT_EQ(titles(data_), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(data_.daysOff, (std::set<LocalDate>{date(2026, 3, 15)}));
}

}  // namespace
}  // namespace tavlin
