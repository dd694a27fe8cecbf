/*
 * Checks how lists and items are written to JSON, read back strictly, compared, and brought to a
 * consistent state by normalized(). The tests start from one sample record, change a field or a
 * JSON key, and look at what that single change does. Reading and normalizing are separate steps:
 * fromJSON rejects malformed keys and impossible timings but keeps unusual field combinations, and
 * normalized() returns an adjusted copy. Expected bytes are spelled out in full, so a change in
 * key names, order or number form shows up here.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/item.h"
#include "records/tavlin_list.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The results are dereferenced unchecked while static objects are set up, so both texts must
// remain valid UUIDs.
const EntityID kListId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000001");
const EntityID kListItemId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000002");

// The fields follow the declaration order of TavlinList, as designated initializers require in
// C++.
TavlinList sampleList() {
    return TavlinList{.id = kListId,
                      .title = QStringLiteral("Дом"),
                      .icon = QStringLiteral("list.bullet"),
                      .color = QString(),
                      .sort = 3,
                      .updatedAt = utcInstant(2025, 3, 1, 10),
                      .deleted = false};
}

// An open task with no list, timing or inbox flag. It is deliberately not in normalized form,
// since normalizing an open task like this would set inInbox. Fields left out here keep their
// defaults, which the tests below rely on.
Item sampleItem() {
    Item item;
    item.id = kListItemId;
    item.kind = ItemKind::task;
    item.title = QStringLiteral("Buy milk");
    item.body = QString();
    item.status = ItemStatus::open;
    item.timing = ItemTiming::none();
    item.sort = 7;
    item.createdAt = utcInstant(2025, 3, 1, 9);
    item.updatedAt = utcInstant(2025, 3, 1, 10, 0, 0.5);
    return item;
}

// Edits a copy, so one base object can serve several checks, and insert replaces a key that is
// already there. The result is bytes, so decoding it runs the whole path from parsing to the
// record.
QByteArray withKey(const QJsonObject& object, const char* key, const QJsonValue& value) {
    QJsonObject copy = object;
    copy.insert(QString::fromLatin1(key), value);
    return TavlinJSON::write(QJsonValue(copy));
}

// Leaves the key out entirely, which the strict reader treats differently from a null value.
QByteArray withoutKey(const QJsonObject& object, const char* key) {
    QJsonObject copy = object;
    copy.remove(QString::fromLatin1(key));
    return TavlinJSON::write(QJsonValue(copy));
}

TEST(TavlinList, WritesItsSevenKeysAndReadsBackEqual) {
    const TavlinList list = sampleList();
    EXPECT_EQ(
        TavlinJSON::encode(list),
        QByteArray(R"({"color":"","deleted":false,"icon":"list.bullet","id":"0190a000-0000-7000-8000-000000000001",)"
                   R"("sort":3,"title":"Дом","updated_at":"2025-03-01T10:00:00.000Z"})"));
    // Equality after the round trip needs times in whole milliseconds, as the sample's are.
    EXPECT_EQ(TavlinJSON::decode<TavlinList>(TavlinJSON::encode(list)), list);
}

TEST(TavlinList, InstantsFinerThanAMillisecondDoNotSurviveJSON) {
    TavlinList list = sampleList();
    // 0.4 ms rounds to .000 when written, so the time read back is slightly earlier and the lists
    // differ. Code that compares a stored list with one in memory has to allow for this.
    list.updatedAt = list.updatedAt + 0.0004;
    EXPECT_NE(TavlinJSON::decode<TavlinList>(TavlinJSON::encode(list)), list);
}

TEST(TavlinList, StrictReading) {
    const QJsonObject json = sampleList().toJSON();
    // One key is spoilt at a time, so the failure can be tied to that key. Absence and null give
    // different kinds: an empty color still has to be sent as text.
    EXPECT_TRUE(failsWith([&] { TavlinJSON::decode<TavlinList>(withoutKey(json, "color")); },
                          DecodingError::Kind::keyNotFound));
    EXPECT_TRUE(failsWith([&] { TavlinJSON::decode<TavlinList>(withKey(json, "color", QJsonValue::Null)); },
                          DecodingError::Kind::valueNotFound));
    EXPECT_TRUE(failsWith([&] { TavlinJSON::decode<TavlinList>(withKey(json, "sort", QStringLiteral("3"))); },
                          DecodingError::Kind::typeMismatch));
    // 0 is not taken for false, just as the text "3" above is not taken for a number.
    EXPECT_TRUE(failsWith([&] { TavlinJSON::decode<TavlinList>(withKey(json, "deleted", 0)); },
                          DecodingError::Kind::typeMismatch));
    // The text has the right JSON type but does not parse, which makes it corrupt data, and the
    // description repeats the offending text.
    EXPECT_TRUE(failsWith([&] { TavlinJSON::decode<TavlinList>(withKey(json, "id", QStringLiteral("nope"))); },
                          DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid UUID: nope")));
    // A day without a time is not enough for an instant.
    EXPECT_TRUE(
        failsWith([&] { TavlinJSON::decode<TavlinList>(withKey(json, "updated_at", QStringLiteral("2025-03-01"))); },
                  DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid ISO 8601 date: 2025-03-01")));
    // An extra key is ignored and gone on the next write.
    const TavlinList read = TavlinJSON::decode<TavlinList>(withKey(json, "extra", 1));
    EXPECT_EQ(read, sampleList());
    // Unknown keys are not carried along, so reading and then writing a list loses them.
    EXPECT_FALSE(read.toJSON().contains(QStringLiteral("extra")));
}

TEST(TavlinList, EqualityAndHashCoverEveryFieldAndCompareTextsCanonically) {
    TavlinList a = sampleList();
    TavlinList b = sampleList();
    b.updatedAt = b.updatedAt + 1;
    EXPECT_NE(a, b);
    // Undoes the change, so that from here on the two lists differ by nothing but the title.
    b.updatedAt = a.updatedAt;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // One title holds a precomposed e grave and the other an e followed by U+0300. They are
    // different code units but the same text, so the lists must be equal and hash alike.
    a.title = QString::fromUtf8("Cr\u00e8me");
    b.title = QString::fromUtf8("Cre\u0300me");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(Item, NormalizedKeepsTheInvariants) {
    // setUp changes a fresh sample item, and check sees the normalized result. Together the rows
    // describe three rules: a repeating item cannot be done, a duration belongs to tasks, and an
    // open task or reminder with neither list nor timing goes to the inbox. Otherwise the inbox
    // flag is left as it was.
    struct Case {
        const char* name;
        std::function<void(Item&)> setUp;
        std::function<void(const Item&)> check;
    } cases[] = {
        {"done repeating note with duration",
         [](Item& i) {
             // Breaks two rules at once: the repeat rule forces the status back to open and clears
             // doneAt, and the kind drops the duration.
             i.kind = ItemKind::note;
             i.status = ItemStatus::done;
             i.doneAt = utcInstant(2025, 3, 2);
             i.durationMin = 30;
             i.rrule = QStringLiteral("FREQ=DAILY");
         },
         [](const Item& i) {
             EXPECT_EQ(i.status, ItemStatus::open);
             EXPECT_EQ(i.doneAt, std::nullopt);
             EXPECT_EQ(i.durationMin, std::nullopt);
             EXPECT_FALSE(i.inInbox);  // a note never enters the inbox here
         }},
        {"open reminder without list or timing", [](Item& i) { i.kind = ItemKind::reminder; },
         [](const Item& i) { EXPECT_TRUE(i.inInbox); }},
        {"reminder in a list keeps its inbox flag",
         [](Item& i) {
             // Having a list means the item is not forced into the inbox, so the flag keeps its
             // default of false.
             i.kind = ItemKind::reminder;
             i.listId = kListId;
         },
         [](const Item& i) { EXPECT_FALSE(i.inInbox); }},
        {"dated reminder keeps its inbox flag (set)",
         [](Item& i) {
             i.kind = ItemKind::reminder;
             i.timing = ItemTiming::allDay(LocalDate{2025, 3, 14});
             // The flag is set although the item has a date. Normalizing adds the flag where it is
             // due but does not take it away here.
             i.inInbox = true;
         },
         [](const Item& i) { EXPECT_TRUE(i.inInbox); }},
        {"done task keeps its inbox flag", [](Item& i) { i.status = ItemStatus::done; },
         [](const Item& i) { EXPECT_FALSE(i.inInbox); }},
        {"done repeating task becomes open and enters the inbox",
         [](Item& i) {
             // The order of the rules matters. The repeat rule must reopen the item first; if the
             // inbox rule ran while the status was still done, the flag would stay false, as in
             // the row above, and a second call would change the result.
             i.status = ItemStatus::done;
             i.rrule = QStringLiteral("FREQ=WEEKLY");
         },
         [](const Item& i) {
             EXPECT_EQ(i.status, ItemStatus::open);
             EXPECT_TRUE(i.inInbox);
         }},
        {"empty rule counts as repeating",
         [](Item& i) {
             // The rule is an optional, and assigning a text to it makes it present whatever the
             // text holds. Presence decides whether an item repeats, not the content.
             i.status = ItemStatus::done;
             i.doneAt = utcInstant(2025, 3, 2);
             i.rrule = QString();
         },
         [](const Item& i) {
             EXPECT_EQ(i.status, ItemStatus::open);
             EXPECT_EQ(i.doneAt, std::nullopt);
         }},
        {"task keeps its duration", [](Item& i) { i.durationMin = 45; },
         [](const Item& i) { EXPECT_EQ(i.durationMin, 45); }},
        {"reminder drops a duration",
         [](Item& i) {
             // The same 45 minutes that a task keeps are removed here because of the kind alone.
             i.kind = ItemKind::reminder;
             i.durationMin = 45;
         },
         [](const Item& i) { EXPECT_EQ(i.durationMin, std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so changes made by one case do not leak into the next.
        Item item = sampleItem();
        c.setUp(item);
        // Taken after setUp, so it records what normalized() was given, not the untouched sample.
        const Item before = item;
        const Item normalized = item.normalized();
        c.check(normalized);
        EXPECT_EQ(item, before);                         // the original is unchanged
        EXPECT_EQ(normalized.normalized(), normalized);  // idempotent
        EXPECT_EQ(normalized.title, before.title);
    }
}

TEST(Item, WritesEighteenKeysWithExplicitNulls) {
    Item allDay = sampleItem();
    // An all-day timing fills the date key and leaves start_at and tz null. The date carries no
    // zone, so it means the same day wherever it is read.
    allDay.timing = ItemTiming::allDay(LocalDate{2025, 3, 14});
    EXPECT_EQ(TavlinJSON::encode(allDay),
              QByteArray(R"({"body":"","created_at":"2025-03-01T09:00:00.000Z","date":"2025-03-14","deleted":false,)"
                         R"("done_at":null,"duration_min":null,"id":"0190a000-0000-7000-8000-000000000002",)"
                         R"("important":false,"in_inbox":false,"kind":"task","list_id":null,"rrule":null,"sort":7,)"
                         R"("start_at":null,"status":"open","title":"Buy milk","tz":null,)"
                         R"("updated_at":"2025-03-01T10:00:00.500Z"})"));

    Item timed = sampleItem();
    // The start is written in UTC and the zone beside it as a name. 08:30Z stays 08:30 in the text
    // although clocks in Berlin show 09:30 on that day.
    timed.timing = ItemTiming::at(utcInstant(2025, 3, 14, 8, 30), QStringLiteral("Europe/Berlin"));
    timed.listId = kListId;
    timed.durationMin = 30;
    timed.rrule = QStringLiteral("FREQ=DAILY");
    const QJsonObject json = timed.toJSON();
    // The number of keys does not depend on which fields are set; an unset field is written as
    // null.
    EXPECT_EQ(json.size(), 18);
    EXPECT_EQ(json.value(QStringLiteral("start_at")), QJsonValue(QStringLiteral("2025-03-14T08:30:00.000Z")));
    EXPECT_EQ(json.value(QStringLiteral("tz")), QJsonValue(QStringLiteral("Europe/Berlin")));
    EXPECT_TRUE(json.value(QStringLiteral("date")).isNull());
    EXPECT_EQ(json.value(QStringLiteral("list_id")), QJsonValue(kListId.string()));

    const QJsonObject none = sampleItem().toJSON();
    for (const char* key : {"start_at", "tz", "date", "duration_min", "rrule", "list_id", "done_at"}) {
        SCOPED_TRACE(key);
        // Presence is asserted apart from null, because value() returns Undefined for an absent
        // key and isNull() is false for that, which would blur the cause of a failure.
        ASSERT_TRUE(none.contains(QString::fromLatin1(key)));
        EXPECT_TRUE(none.value(QString::fromLatin1(key)).isNull());
    }
    // Covers the three forms a timing can take: a date, an instant with a zone, and none.
    for (const Item& item : {allDay, timed, sampleItem()})
        EXPECT_EQ(TavlinJSON::decode<Item>(TavlinJSON::encode(item)), item);
}

TEST(Item, SettlesTheTimingFromItsThreeKeys) {
    const QJsonObject base = sampleItem().toJSON();
    // Applies the overrides to a copy of the sample's JSON. Keys not listed keep the sample's
    // values, which are null for the three timing keys, and an Undefined value stands for removing
    // the key.
    const auto read = [&](std::initializer_list<std::pair<const char*, QJsonValue>> keys) {
        QJsonObject json = base;
        for (const auto& [key, value] : keys) {
            if (value.isUndefined())
                json.remove(QString::fromLatin1(key));
            else
                json.insert(QString::fromLatin1(key), value);
        }
        return Item::fromJSON(json);
    };
    const QJsonValue date(QStringLiteral("2025-03-14"));
    const QJsonValue start(QStringLiteral("2025-03-14T08:30:00Z"));
    const QJsonValue tz(QStringLiteral("Europe/Moscow"));
    // Undefined has to be asked for by name, because a default-constructed QJsonValue is null.
    const QJsonValue missing(QJsonValue::Undefined);

    // A zone beside a date is accepted and dropped, so it does not appear in the timing.
    EXPECT_EQ(read({{"date", date}, {"tz", tz}}).timing, ItemTiming::allDay(LocalDate{2025, 3, 14}));
    // A zone alone fixes no moment, so it counts as no timing and not as an error.
    EXPECT_EQ(read({{"tz", tz}}).timing, ItemTiming::none());
    EXPECT_EQ(read({{"start_at", start}, {"tz", QStringLiteral("")}}).timing,
              ItemTiming::at(utcInstant(2025, 3, 14, 8, 30), QString()));
    EXPECT_EQ(read({{"start_at", start}, {"tz", tz}}).timing,
              ItemTiming::at(utcInstant(2025, 3, 14, 8, 30), QStringLiteral("Europe/Moscow")));
    // The timing keys may be absent altogether, unlike the strict keys of a list; absence has the
    // same effect as null.
    EXPECT_EQ(read({{"start_at", missing}, {"tz", missing}, {"date", missing}}).timing, ItemTiming::none());
    // A missing list_id reads as null does.
    EXPECT_EQ(read({{"list_id", missing}}), read({{"list_id", QJsonValue::Null}}));

    // The refused combinations share one message, so it names the rule and not the key that broke
    // it.
    const QString timingFailure = QStringLiteral("Item timing must be date, or start_at with tz, not both");
    EXPECT_TRUE(failsWith(
        [&] {
            read({{"date", date}, {"start_at", start}});
        },
        DecodingError::Kind::dataCorrupted, timingFailure));
    EXPECT_TRUE(failsWith(
        [&] {
            // Adding the zone does not help: a date together with a start is ambiguous in either
            // case.
            read({{"date", date}, {"start_at", start}, {"tz", tz}});
        },
        DecodingError::Kind::dataCorrupted, timingFailure));
    // Here tz is null because it comes from the base object; the next check removes it and must
    // fail the same way.
    EXPECT_TRUE(failsWith([&] { read({{"start_at", start}}); }, DecodingError::Kind::dataCorrupted, timingFailure));
    EXPECT_TRUE(failsWith(
        [&] {
            read({{"start_at", start}, {"tz", missing}});
        },
        DecodingError::Kind::dataCorrupted, timingFailure));
    // A bad date fails with its own text before the timing is settled.
    EXPECT_TRUE(failsWith(
        [&] {
            // This input also breaks the rule against a date with a start. Getting the date's own
            // message proves that the keys are parsed before their combination is judged.
            read({{"date", QStringLiteral("2025-02-30")}, {"start_at", start}});
        },
        DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid date: 2025-02-30")));
}

TEST(Item, EnumerationsReadOnlyTheirExactTexts) {
    const QJsonObject base = sampleItem().toJSON();
    // The texts try a different letter case, an unknown word and a leading space. Matching is
    // exact, with no trimming or case folding.
    for (const auto& [key, text] :
         {std::pair{"kind", "Task"}, std::pair{"status", "closed"}, std::pair{"kind", " task"}}) {
        SCOPED_TRACE(text);
        QJsonObject json = base;
        json.insert(QString::fromLatin1(key), QString::fromLatin1(text));
        EXPECT_TRUE(failsWith([&] { Item::fromJSON(json); }, DecodingError::Kind::dataCorrupted));
    }
    EXPECT_EQ(fromText<ItemKind>(QStringLiteral("reminder")), ItemKind::reminder);
    // The size and both end positions are pinned, so reordering the kinds or adding one has to be
    // done knowingly.
    const auto kinds = allCases<ItemKind>();
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], ItemKind::note);
    EXPECT_EQ(kinds[2], ItemKind::task);
}

TEST(Item, ReadingDoesNotNormalize) {
    // A note with a duration that is done although it repeats breaks several rules of
    // normalized(). It must still come back unchanged, so code that needs the invariants has to
    // call normalized() itself after reading.
    Item item = sampleItem();
    item.kind = ItemKind::note;
    item.durationMin = 30;
    item.status = ItemStatus::done;
    item.rrule = QStringLiteral("FREQ=DAILY");
    EXPECT_EQ(Item::fromJSON(item.toJSON()), item);
}

TEST(ItemTiming, AllDayNeverEqualsTheMidnightThatStartsIt) {
    // Both name 14 March, and in UTC they begin at the same moment, but a whole day and a point in
    // time are different timings.
    EXPECT_NE(ItemTiming::allDay(LocalDate{2025, 3, 14}),
              ItemTiming::at(utcInstant(2025, 3, 14), QStringLiteral("UTC")));
    // Zone names are compared as composed text too: o with U+0308 equals the single letter U+00F6.
    EXPECT_EQ(ItemTiming::at(utcInstant(2025, 3, 14), QString::fromUtf8("Zo\u0308ne")),
              ItemTiming::at(utcInstant(2025, 3, 14), QString::fromUtf8("Z\u00f6ne")));
}

}  // namespace
