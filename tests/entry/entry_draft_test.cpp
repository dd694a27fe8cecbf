/*
 * Checks how a draft becomes a stored entry. A draft holds raw text, overrides and a set of
 * switched-off phrase components; resolved() combines them with a reading of the text at a given
 * instant, and entry() on that result builds the item and its reminders under ids from a
 * generator. The tests edit a draft, resolve it again after the change and compare. remove() and
 * choose() change the draft itself, so their effects are checked both on its fields and on what it
 * then resolves to. The clock and the Moscow calendar come from the fixture, which pins the
 * expected days.
 */
#include <gtest/gtest.h>

#include "entry/entry_draft.h"
#include "entry_fixture.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Sets the text alone, so with no overrides the resolved result comes from the phrase until a test
// changes another field.
EntryDraft draftOf(const char* text) {
    EntryDraft draft;
    draft.text = u(text);
    return draft;
}

// Numbered identifiers, so that built entries compare exactly.
struct CountingIds {
    // Starts at 1 so that the first id handed out equals idNumber(1). Call sites pass a fresh
    // generator, which restarts the numbering for each built entry.
    int next = 1;
    EntityID operator()(Instant) {
        EntityID::Bytes bytes{};
        // The counter goes into the last byte, the same one idNumber() fills; the two must stay in
        // step or no expected id would match. The cast keeps 8 bits, so numbers would repeat after
        // 255.
        bytes[15] = static_cast<uint8_t>(next++);
        return EntityID(bytes);
    }
};
EntityID idNumber(int n) {
    EntityID::Bytes bytes{};
    bytes[15] = static_cast<uint8_t>(n);
    return EntityID(bytes);
}

TEST(EntryDraft, EmptyDraftIsAnInboxNote) {
    const EntryDraft draft;
    const auto r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, std::nullopt);
    EXPECT_EQ(r.time, std::nullopt);
    EXPECT_EQ(r.rule, std::nullopt);
    EXPECT_EQ(r.kind, ItemKind::note);
    EXPECT_FALSE(r.alarm);
    EXPECT_EQ(r.title, QString());

    // The title is an argument of entry(), not read from the result, so a caller may pass the
    // resolved title or one of its own.
    const auto entry = r.entry(r.title, std::nullopt, cal(), kNow, CountingIds{});
    EXPECT_EQ(entry.item.kind, ItemKind::note);
    EXPECT_TRUE(entry.item.inInbox);
    EXPECT_EQ(entry.item.timing, ItemTiming::none());
    EXPECT_TRUE(entry.reminders.empty());
    // In a list it is not in the inbox.
    EXPECT_FALSE(r.entry(r.title, idNumber(9), cal(), kNow, CountingIds{}).item.inInbox);
}

TEST(EntryDraft, ResolvesPhrasesToDaysTimesAndKinds) {
    struct Case {
        const char* phrase;
        std::optional<LocalDate> date;
        // Expected dateIsImplicit. It is true when the day was derived, from a lone time or from a
        // rule, and also when there is no day.
        bool implicit;
        std::optional<ClockTime> time;
        ItemKind kind;
        // Compared with savedDuration(), the length that gets stored, which can differ from the
        // resolved duration: a timed task without one stores 60.
        std::optional<int> savedDuration;
    };
    // The rows run at Wednesday 2025-05-14, 10:00. A day alone makes a reminder, and a duration on
    // top makes a task: two hours give 120 minutes. A rule for Wednesdays starts today, while one
    // for the 1st skips the passed 1 May and starts on 1 June.
    const Case cases[] = {
        {"позвонить в 18:30", kToday, true, ClockTime(18, 30), ItemKind::reminder, {}},
        {"позвонить завтра", kToday.plus(1), false, {}, ItemKind::reminder, {}},
        {"встреча завтра в 10 на 2 часа", kToday.plus(1), false, ClockTime(10, 0), ItemKind::task, 120},
        // A rule without a day starts on the rule's first day on or after today: Monday.
        {"каждый понедельник спортзал", LocalDate{2025, 5, 19}, true, {}, ItemKind::reminder, {}},
        {"по средам бассейн", kToday, true, {}, ItemKind::reminder, {}},
        {"ежемесячно 1-го числа отчёт", LocalDate{2025, 6, 1}, true, {}, ItemKind::reminder, {}},
        // No day at all; the flag still says the person set none.
        {"купить хлеб", {}, true, {}, ItemKind::note, {}},
    };
    for (const Case& c : cases) {
        const auto r = draftOf(c.phrase).resolved(kNow, cal());
        EXPECT_EQ(r.date, c.date) << c.phrase;
        EXPECT_EQ(r.dateIsImplicit, c.implicit) << c.phrase;
        EXPECT_EQ(r.time, c.time) << c.phrase;
        EXPECT_EQ(r.kind, c.kind) << c.phrase;
        EXPECT_EQ(r.savedDuration(), c.savedDuration) << c.phrase;
    }
}

TEST(EntryDraft, ThreeStateOverrides) {
    // The phrase fills the day, time, duration, rule and alarm at once, so each override below has
    // a parsed value to compete with.
    EntryDraft draft = draftOf("встреча завтра в 10 на 2 часа каждый день важно");

    // Not overridden: the parse holds.
    auto r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, kToday.plus(1));
    EXPECT_EQ(r.time, ClockTime(10, 0));
    EXPECT_EQ(r.duration, 120);
    ASSERT_TRUE(r.rule);
    EXPECT_EQ(r.rule->string(), u("FREQ=DAILY"));
    EXPECT_TRUE(r.alarm);

    // Set to nothing: the phrase no longer counts.
    draft.date = clearedOverride<LocalDate>();
    draft.time = clearedOverride<ClockTime>();
    draft.duration = clearedOverride<int>();
    draft.rule = clearedOverride<RRule>();
    r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, std::nullopt);
    EXPECT_EQ(r.time, std::nullopt);
    EXPECT_EQ(r.duration, std::nullopt);
    EXPECT_EQ(r.rule, std::nullopt);
    EXPECT_EQ(r.kind, ItemKind::note);
    EXPECT_FALSE(r.alarm);  // no day, no alarm
    // Clearing an override does not hand the words back to the title: the phrase is still parsed
    // and its matched words are still cut out. Switching a component off through ignored does
    // return them.
    EXPECT_EQ(r.title, u("Встреча"));

    // A cleared day with a time still means today, but not implicitly.
    draft.time = std::optional<ClockTime>(ClockTime(15, 0));
    r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, kToday);
    // The day came from the time alone, yet the cleared date counts as a decision about the day,
    // so the flag is false. With no date override the same result would be flagged implicit.
    EXPECT_FALSE(r.dateIsImplicit);
    EXPECT_EQ(r.kind, ItemKind::reminder);

    // Values: each replaces the parse.
    draft.date = std::optional<LocalDate>(LocalDate{2025, 6, 2});
    // This duration is also what turns the kind from reminder into task further down, as no kind
    // override is set yet.
    draft.duration = std::optional<int>(45);
    // The spaces and the line break around the title are there to show that a title override is
    // trimmed.
    draft.title = u("  Планёрка\n");
    r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, (LocalDate{2025, 6, 2}));
    EXPECT_FALSE(r.dateIsImplicit);
    EXPECT_EQ(r.time, ClockTime(15, 0));
    EXPECT_EQ(r.duration, 45);
    EXPECT_EQ(r.kind, ItemKind::task);
    EXPECT_EQ(r.title, u("Планёрка"));

    // A kind override holds only while there is a day.
    draft.kind = ItemKind::reminder;
    EXPECT_EQ(draft.resolved(kNow, cal()).kind, ItemKind::reminder);
    draft.date = clearedOverride<LocalDate>();
    draft.time = clearedOverride<ClockTime>();
    // Asking for a task cannot bring back a day: with date and time both cleared the entry
    // resolves to a note, and a note gets no reminder.
    draft.kind = ItemKind::task;
    r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.kind, ItemKind::note);
    EXPECT_TRUE(r.entry(r.title, std::nullopt, cal(), kNow, CountingIds{}).reminders.empty());
}

// An overridden day is only the earliest start when the phrase has a rule. Wednesday 14 May is not
// a Monday, so the entry moves five days on to 19 May, and the flag stays false because the day
// was set by hand.
TEST(EntryDraft, RuleSnapsTheDayToTheFirstOccurrence) {
    EntryDraft draft = draftOf("спортзал по понедельникам в 19");
    draft.date = std::optional<LocalDate>(kToday);  // a Wednesday
    const auto r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, (LocalDate{2025, 5, 19}));
    EXPECT_FALSE(r.dateIsImplicit);
    EXPECT_FALSE(r.isInPast(at(2030, 1, 1), cal()));  // a repeating entry is never past

    const auto entry = r.entry(r.title, std::nullopt, cal(), kNow, CountingIds{});
    // 19:00 in Moscow is 16:00 UTC. The zone name is kept beside the instant, so both have to
    // match.
    EXPECT_EQ(entry.item.timing, ItemTiming::at(utcInstant(2025, 5, 19, 16, 0), u("Europe/Moscow")));
    EXPECT_EQ(entry.item.rrule, u("FREQ=WEEKLY;BYDAY=MO"));
    EXPECT_FALSE(entry.item.inInbox);
    ASSERT_EQ(entry.reminders.size(), 1u);
}

TEST(EntryDraft, BuildsTheItemAndItsReminder) {
    // Differs from kNow by 12.5 seconds, so that the timestamps can only match if they come from
    // the instant given to entry() and not from the one given to resolved().
    const Instant created = kNow + 12.5;
    // 200 is well clear of the small numbers CountingIds gives out, so a list id mixed up with an
    // item or reminder id would show.
    const EntityID list = idNumber(200);

    // A timed task with an alarm, in a list.
    EntryDraft task = draftOf("встреча завтра в 10 на 2 часа, важно");
    auto r = task.resolved(kNow, cal());
    auto entry = r.entry(u("Встреча с Олегом"), list, cal(), created, CountingIds{});
    Item expected;
    // The item takes the first id and its reminder the second. Swapping the order of the generator
    // calls in entry() would break both comparisons.
    expected.id = idNumber(1);
    expected.listId = list;
    expected.kind = ItemKind::task;
    expected.title = u("Встреча с Олегом");
    expected.status = ItemStatus::open;
    expected.inInbox = false;
    // Tomorrow at 10:00 in Moscow, three hours ahead of UTC.
    expected.timing = ItemTiming::at(utcInstant(2025, 5, 15, 7, 0), u("Europe/Moscow"));
    expected.durationMin = 120;
    expected.important = true;
    expected.createdAt = created;
    expected.updatedAt = created;
    EXPECT_EQ(entry.item, expected);
    ASSERT_EQ(entry.reminders.size(), 1u);
    Reminder reminder;
    reminder.id = idNumber(2);
    reminder.itemId = idNumber(1);
    // Offset 0 rings at the start of the entry itself.
    reminder.trigger = ReminderTrigger::offset(0);
    reminder.level = ReminderLevel::alarm;
    reminder.updatedAt = created;
    EXPECT_EQ(entry.reminders[0], reminder);

    // An all-day reminder: one notify reminder at the start, no duration.
    r = draftOf("позвонить завтра").resolved(kNow, cal());
    entry = r.entry(r.title, std::nullopt, cal(), created, CountingIds{});
    EXPECT_EQ(entry.item.kind, ItemKind::reminder);
    EXPECT_EQ(entry.item.timing, ItemTiming::allDay(kToday.plus(1)));
    EXPECT_EQ(entry.item.durationMin, std::nullopt);
    EXPECT_EQ(entry.item.rrule, std::nullopt);
    EXPECT_FALSE(entry.item.inInbox);
    ASSERT_EQ(entry.reminders.size(), 1u);
    EXPECT_EQ(entry.reminders[0].level, ReminderLevel::notify);
    EXPECT_EQ(entry.reminders[0].trigger, ReminderTrigger::offset(0));

    // A task with a time and no duration stores 60; without a time, none; an explicit 0 stays 0.
    EntryDraft timedTask = draftOf("созвон завтра в 9");
    timedTask.kind = ItemKind::task;
    // The 60 minutes are filled in for storage because the task has a time but no length.
    EXPECT_EQ(timedTask.resolved(kNow, cal()).savedDuration(), 60);
    timedTask.duration = std::optional<int>(0);
    // Zero is a chosen value, not a missing one, so the default of 60 must not replace it.
    EXPECT_EQ(timedTask.resolved(kNow, cal()).entry(u("x"), std::nullopt, cal(), kNow, CountingIds{}).item.durationMin,
              0);
    EntryDraft dayTask = draftOf("созвон завтра");
    dayTask.kind = ItemKind::task;
    EXPECT_EQ(dayTask.resolved(kNow, cal()).savedDuration(), std::nullopt);

    // An alarm asked for without a day is no alarm; "important" on a note makes nothing important.
    EXPECT_FALSE(draftOf("будильник").resolved(kNow, cal()).alarm);
    EntryDraft note = draftOf("позвонить завтра");
    note.important = true;
    note.kind = ItemKind::note;
    r = note.resolved(kNow, cal());
    // The resolved alarm depends on there being a day, and not on the kind. It is entry() that
    // drops the importance and the reminder for a note, while the timing is kept.
    EXPECT_TRUE(r.alarm);
    entry = r.entry(r.title, std::nullopt, cal(), kNow, CountingIds{});
    EXPECT_FALSE(entry.item.important);
    EXPECT_TRUE(entry.reminders.empty());
    EXPECT_EQ(entry.item.timing, ItemTiming::allDay(kToday.plus(1)));

    // A switched-off alarm word stays in the title and rings nothing.
    EntryDraft quiet = draftOf("позвонить завтра важно");
    quiet.ignored.insert(PhraseComponent::alarm);
    r = quiet.resolved(kNow, cal());
    EXPECT_FALSE(r.alarm);
    EXPECT_EQ(r.title, u("Позвонить важно"));
}

// remove() both forgets the override and adds the component to ignored. Without the second step
// the words in the text would bring the value straight back.
TEST(EntryDraft, RemovingAChipSwitchesTheComponentOff) {
    EntryDraft draft = draftOf("встреча завтра в 10 на 2 часа важно");
    draft.kind = ItemKind::task;
    draft.duration = std::optional<int>(30);
    draft.important = true;
    draft.remove(PhraseComponent::duration);
    EXPECT_TRUE(draft.ignored.contains(PhraseComponent::duration));
    EXPECT_EQ(draft.duration, std::nullopt);
    // The task kind goes along with the duration; otherwise the entry would stay a task and be
    // stored with the default length.
    EXPECT_EQ(draft.kind, std::nullopt);
    auto r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.duration, std::nullopt);
    EXPECT_EQ(r.kind, ItemKind::reminder);
    // The duration words return to the title, while the day, time and alarm words are still
    // matched and cut out.
    EXPECT_EQ(r.title, u("Встреча на 2 часа"));

    // A kind override other than task survives the duration's removal.
    draft.kind = ItemKind::note;
    draft.remove(PhraseComponent::duration);
    EXPECT_EQ(draft.kind, ItemKind::note);

    draft.time = std::optional<ClockTime>(ClockTime(8, 0));
    draft.remove(PhraseComponent::time);
    EXPECT_EQ(draft.time, std::nullopt);
    draft.remove(PhraseComponent::alarm);
    EXPECT_FALSE(draft.important);
    EXPECT_FALSE(draft.resolved(kNow, cal()).alarm);
    draft.date = std::optional<LocalDate>(kToday);
    draft.remove(PhraseComponent::date);
    EXPECT_EQ(draft.date, std::nullopt);
    // Removal never edits the text. With four components now ignored the phrase reads as plain
    // words, so the title is the whole text with a capital first letter.
    EXPECT_EQ(draft.text, u("встреча завтра в 10 на 2 часа важно"));
    r = draft.resolved(kNow, cal());
    EXPECT_EQ(r.date, std::nullopt);
    EXPECT_EQ(r.title, u("Встреча завтра в 10 на 2 часа важно"));
}

TEST(EntryDraft, ChoosingAKind) {
    // A note drops the schedule and the alarm.
    EntryDraft draft = draftOf("встреча завтра в 10 на 2 часа каждый день");
    draft.important = true;
    // An override on top of the phrase's own rule, so that choosing a note has to deal with both
    // sources.
    draft.rule = std::optional<RRule>(RRule());
    draft.choose(ItemKind::note, kNow, cal());
    EXPECT_EQ(draft.kind, ItemKind::note);
    // Date and time become cleared overrides, while duration and rule merely lose theirs. The
    // phrase's words for all four are silenced by the ignored set checked below.
    EXPECT_EQ(draft.date, clearedOverride<LocalDate>());
    EXPECT_EQ(draft.time, clearedOverride<ClockTime>());
    EXPECT_EQ(draft.duration, std::nullopt);
    EXPECT_EQ(draft.rule, std::nullopt);
    EXPECT_FALSE(draft.important);
    for (auto c : {PhraseComponent::date, PhraseComponent::time, PhraseComponent::duration, PhraseComponent::repeat})
        EXPECT_TRUE(draft.ignored.contains(c));
    EXPECT_EQ(draft.resolved(kNow, cal()).kind, ItemKind::note);

    // A reminder gets the next free slot for what is missing and keeps what is there.
    EntryDraft plain = draftOf("купить хлеб");
    plain.choose(ItemKind::reminder, at(2025, 5, 14, 21, 40), cal());
    EXPECT_EQ(plain.date, std::optional<LocalDate>(kToday));
    EXPECT_EQ(plain.time, std::optional<ClockTime>(ClockTime(22, 0)));
    EXPECT_EQ(plain.kind, ItemKind::reminder);

    EntryDraft dated = draftOf("купить хлеб послезавтра");
    dated.choose(ItemKind::task, kNow, cal());
    EXPECT_EQ(dated.date, std::nullopt);  // the phrase's day is kept
    // From exactly 10:00 the slot is 11:00, so a full hour that has just begun is not offered.
    // Only the time is filled in, as the phrase gives the day.
    EXPECT_EQ(dated.time, std::optional<ClockTime>(ClockTime(11, 0)));
    const auto r = dated.resolved(kNow, cal());
    EXPECT_EQ(r.date, kToday.plus(2));
    EXPECT_EQ(r.kind, ItemKind::task);
    EXPECT_EQ(r.savedDuration(), 60);
}

TEST(EntryDraft, NextSlotAndStartedDrafts) {
    struct Case {
        Instant after;
        LocalDate day;
        ClockTime time;
    };
    // The slot is the next full hour strictly after the instant: 21:40 gives 22:00. When that
    // would be later than 22:00, as from 22:00 or 22:05, it becomes 9:00 the next day, across a
    // year's end too. Just after midnight there is no wait for the morning: 0:30 gives 1:00.
    const Case cases[] = {
        {at(2025, 5, 14, 22, 0), kToday.plus(1), ClockTime(9, 0)},
        {at(2025, 5, 14, 0, 30), kToday, ClockTime(1, 0)},
        {at(2025, 5, 14, 21, 40), kToday, ClockTime(22, 0)},
        {at(2025, 5, 14, 22, 5), kToday.plus(1), ClockTime(9, 0)},
        {at(2025, 12, 31, 23, 59), LocalDate{2026, 1, 1}, ClockTime(9, 0)},
    };
    for (const Case& c : cases) {
        const auto slot = EntryDraft::nextSlot(c.after, cal());
        EXPECT_EQ(slot.day, c.day) << c.after.seconds;
        EXPECT_EQ(slot.time, c.time) << c.after.seconds;
    }

    // Starting from an instant fills in a one-hour task at that wall time; without an instant the
    // draft equals an empty one.
    const EntryDraft started(at(2025, 5, 20, 14, 30), cal());
    EXPECT_EQ(started.kind, ItemKind::task);
    const auto r = started.resolved(kNow, cal());
    EXPECT_EQ(r.date, (LocalDate{2025, 5, 20}));
    EXPECT_EQ(r.time, ClockTime(14, 30));
    EXPECT_EQ(r.duration, 60);
    EXPECT_EQ(r.kind, ItemKind::task);
    EXPECT_EQ(EntryDraft(std::nullopt, cal()), EntryDraft());
}

TEST(EntryDraft, PastCheck) {
    // Phrases are resolved at kNow, while isInPast() takes its own instant. The last check uses
    // this: 11:00 is ahead at 10:00 but past at 11:01.
    const auto resolvedAt = [](const char* phrase) { return draftOf(phrase).resolved(kNow, cal()); };
    EXPECT_TRUE(resolvedAt("позвонить в 9").isInPast(kNow, cal()));
    EXPECT_FALSE(resolvedAt("позвонить в 11").isInPast(kNow, cal()));
    EXPECT_FALSE(resolvedAt("позвонить сегодня").isInPast(kNow, cal()));  // no time
    EXPECT_FALSE(resolvedAt("каждый день в 9").isInPast(kNow, cal()));    // repeating
    EXPECT_TRUE(resolvedAt("позвонить в 11").isInPast(at(2025, 5, 14, 11, 1), cal()));
}

}  // namespace
