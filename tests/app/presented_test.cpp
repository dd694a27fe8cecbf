/*
 * Compares the identity strings of requests built by the factories of `Presented` with a table of
 * expected texts, then checks that an occurrence of a series differs from the plain item.
 */
#include "app/presented.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

TEST(Presented, IdentityTexts) {
    Item item;
    item.id = *EntityID::fromString(u"0190c3b6-2d4e-7a11-8e4f-0c2b9a6d5e31");
    const Occurrence plain(item);
    const Occurrence ofSeries(item, OccurrenceStart::date(*LocalDate::fromString(u"2026-03-05")));
    Habit habit;
    // Written in upper case on purpose: the table expects this id in lower case, so the identity
    // must use the normalised form, not the text as typed.
    habit.id = *EntityID::fromString(u"0190C3B6-2D4E-7A11-8E4F-0C2B9A6D5E32");
    const EntityID list = *EntityID::fromString(u"0190c3b6-2d4e-7a11-8e4f-0c2b9a6d5e33");

    struct Case {
        Presented request;
        QString id;
    };
    // The first two rows differ in list and instant yet share "new": only the voice flag changes a
    // new entry's identity.
    const Case cases[] = {
        {Presented::newEntry(std::nullopt, std::nullopt, false), QStringLiteral("new")},
        {Presented::newEntry(list, Instant{100}, false), QStringLiteral("new")},
        {Presented::newEntry(list, Instant{100}, true), QStringLiteral("new-voice")},
        {Presented::item(plain), plain.id()},
        {Presented::item(ofSeries), ofSeries.id()},
        {Presented::reschedule(plain), QStringLiteral("reschedule-") + plain.id()},
        {Presented::dayOff(*LocalDate::fromString(u"2026-03-05")), QStringLiteral("day-off-2026-03-05")},
        {Presented::habitEditor(std::nullopt), QStringLiteral("habit-new")},
        {Presented::habitEditor(habit), QStringLiteral("habit-0190c3b6-2d4e-7a11-8e4f-0c2b9a6d5e32")},
        {Presented::account(), QStringLiteral("account")},
    };
    // Compared as `std::string`, which gtest prints as readable text on a mismatch.
    for (const Case& c : cases) EXPECT_EQ(c.request.id().toStdString(), c.id.toStdString());
    // One occurrence of a series is another sheet than the plain item.
    EXPECT_NE(Presented::item(plain).id(), Presented::item(ofSeries).id());
}

}  // namespace
}  // namespace tavlin
