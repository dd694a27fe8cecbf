/*
 * Checks how EntityID parses, orders, hashes and encodes, and how UUIDv7Generator fills the time,
 * counter and random fields of an identifier. The generator tests queue bytes in a ScriptedRandom,
 * pass its source() to a generator and read the fields back out of the finished identifier with
 * timeField and counterField. A generator remembers its last time and counter, so the order of the
 * make calls within a test is part of what is tested. Bytes must be queued before the first make,
 * because an empty queue yields zeros. The remaining tests compare name-based identifiers and
 * namespaces with fixed texts.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <deque>

#include "json_expectations.h"
#include "records/entity_id.h"
#include "records/namespaces.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// A random source that hands out queued bytes, then zeros.
struct ScriptedRandom {
    // Held by shared pointer so that each closure from source() drains this same queue, even after
    // the generator has taken its own copy of the closure.
    std::shared_ptr<std::deque<uint8_t>> bytes = std::make_shared<std::deque<uint8_t>>();
    // The high byte goes first, as the generator reads it: 0x0123 is queued as 0x01, 0x23 and
    // comes back as counter 0x123.
    void queueCounter(uint16_t value) {
        bytes->push_back(static_cast<uint8_t>(value >> 8));
        bytes->push_back(static_cast<uint8_t>(value & 0xFF));
    }
    UUIDv7Generator::RandomSource source() const {
        // The capture copies the pointer, not the queue, so the closure stays valid even if the
        // ScriptedRandom is gone.
        return [bytes = bytes](uint8_t* data, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                data[i] = bytes->empty() ? 0 : bytes->front();
                if (!bytes->empty()) bytes->pop_front();
            }
        };
    }
};

// Joins bytes 0 to 5, most significant first, into the 48-bit count of milliseconds since 1970.
uint64_t timeField(const EntityID& id) {
    uint64_t millis = 0;
    for (int i = 0; i < 6; ++i) millis = (millis << 8) | id.bytes()[static_cast<size_t>(i)];
    return millis;
}

// The low half of byte 6 holds the counter's top four bits; its high half is the version and is
// masked off. Bytes 0x71 0x23 give 0x123.
int counterField(const EntityID& id) {
    return ((id.bytes()[6] & 0x0F) << 8) | id.bytes()[7];
}

EntityID make(UUIDv7Generator& generator, Instant at) {
    return EntityID(generator.make(at));
}

// A whole second, so multiplying its Unix time by 1000 gives the exact millisecond count to
// compare with the time field.
const Instant kNoon = utcInstant(2025, 3, 14, 12);

TEST(EntityID, ParsesOnlyTheHyphenatedFormAndPrintsLowercase) {
    // The refused texts include one of the right length, 36 characters, whose last hyphen sits one
    // place too late, and one of the right shape that ends in the non-hexadecimal letter g.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", true},    {"0189A1B2-C3D4-7E5F-8A6B-7C8D9E0F1A2B", true},
        {"0189a1B2-c3D4-7e5F-8A6b-7c8d9e0f1a2b", true},    {"0189a1b2c3d47e5f8a6b7c8d9e0f1a2b", false},
        {"{0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b}", false}, {" 0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", false},
        {"0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b ", false},  {"0189a1b2-c3d4-7e5f-8a6b7-c8d9e0f1a2b", false},
        {"0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2g", false},   {"urn:uuid:0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", false},
        {"0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2", false},    {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto id = EntityID::fromString(QString::fromLatin1(c.text));
        ASSERT_EQ(id.has_value(), c.valid);
        // Read from its bytes as Latin-1 characters: the same identifier.
        EXPECT_EQ(EntityID::fromString(QLatin1StringView(c.text)), id);
        if (id) {
            EXPECT_EQ(id->string(), QString::fromLatin1(c.text).toLower());
        }
    }
    EXPECT_EQ(EntityID::fromString(u"0189A1B2-C3D4-7E5F-8A6B-7C8D9E0F1A2B"),
              EntityID::fromString(u"0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b"));
}

TEST(EntityID, OrdersByTextAndHashesByValue) {
    // The first byte decides the order, 0x0f against 0xa0, although the bytes after it are larger
    // in the first identifier. Compared as signed bytes, 0xa0 would be negative and the order
    // would turn round.
    const auto zero = *EntityID::fromString(u"0fffffff-ffff-7fff-bfff-ffffffffffff");
    const auto a = *EntityID::fromString(u"a0000000-0000-7000-8000-000000000000");
    EXPECT_LT(zero, a);
    EXPECT_FALSE(a < a);
    EXPECT_FALSE(a > a);
    EXPECT_LE(a, a);
    EXPECT_EQ(zero.string() < a.string(), zero < a);
    // The capitalised text parses to the same value as a, so three entries leave two in the set.
    QSet<EntityID> set{a, *EntityID::fromString(u"A0000000-0000-7000-8000-000000000000"), zero};
    EXPECT_EQ(set.size(), 2);
}

TEST(EntityID, JSONFormIsTheLowercaseTextAndBadTextFails) {
    const auto id = *EntityID::fromString(u"0189A1B2-C3D4-7E5F-8A6B-7C8D9E0F1A2B");
    EXPECT_EQ(TavlinJSON::encode(id), QByteArray("\"0189a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b\""));
    EXPECT_EQ(decodeText<EntityID>("\"0189A1B2-C3D4-7E5F-8A6B-7C8D9E0F1A2B\""), id);
    EXPECT_TRUE(failsWith([] { decodeText<EntityID>("\"abc\""); }, DecodingError::Kind::dataCorrupted,
                          QStringLiteral("Invalid UUID: abc")));
    // A number is the wrong JSON type and is told apart from a string that holds no identifier.
    EXPECT_TRUE(failsWith([] { decodeText<EntityID>("42"); }, DecodingError::Kind::typeMismatch));
}

TEST(UUIDv7Generator, SameMillisecondCountsOnAndSortsAfter) {
    ScriptedRandom random;
    random.queueCounter(0x0123);
    UUIDv7Generator generator(random.source());
    const EntityID first = make(generator, kNoon);
    // No new counter is drawn within the same millisecond. The queue is empty by now, so a fresh
    // draw would show as 0 instead of 0x124.
    const EntityID second = make(generator, kNoon);
    // Twelve characters are eleven hexadecimal digits and a hyphen, which covers the top 44 of the
    // 48 time bits.
    EXPECT_EQ(first.string().left(12), second.string().left(12));
    EXPECT_EQ(timeField(first), static_cast<uint64_t>(kNoon.unixSeconds() * 1000));
    EXPECT_EQ(counterField(first), 0x123);
    EXPECT_EQ(counterField(second), 0x124);
    EXPECT_LT(first, second);
}

TEST(UUIDv7Generator, ANewMillisecondStartsARandomCounterBelow2048) {
    ScriptedRandom random;
    random.queueCounter(0xFFFF);  // only the low 11 bits count
    UUIDv7Generator generator(random.source());
    const EntityID id = make(generator, kNoon);
    // 0xFFFF & 0x7FF is 2047. Starting in the lower half leaves at least 2048 further identifiers
    // before the 12-bit counter is full.
    EXPECT_EQ(counterField(id), 2047);
    // Truncated toward zero: 1.9 ms is 1.
    UUIDv7Generator other(random.source());
    // A separate generator is needed here: the first one already stands at kNoon and would keep
    // that time instead of going back to 1 ms.
    EXPECT_EQ(timeField(make(other, Instant::fromUnixSeconds(0.0019))), 1u);
}

TEST(UUIDv7Generator, AClockSteppingBackKeepsTheLastTimeAndCountsOn) {
    ScriptedRandom random;
    random.queueCounter(7);
    UUIDv7Generator generator(random.source());
    const EntityID first = make(generator, kNoon);
    // Half a second earlier, so 500 ms behind the remembered time. Using the earlier time would
    // sort this identifier before the first.
    const EntityID earlier = make(generator, kNoon - 0.5);
    EXPECT_EQ(timeField(earlier), timeField(first));
    EXPECT_EQ(counterField(earlier), 8);
    EXPECT_LT(first, earlier);
}

TEST(UUIDv7Generator, ACounterAt4095MovesTheTimeOnAndRestartsAtZero) {
    ScriptedRandom random;
    random.queueCounter(2047);
    UUIDv7Generator generator(random.source());
    EntityID last = make(generator, kNoon);
    // Starts from the highest random start, 2047, and makes 2048 more identifiers in the same
    // millisecond, which uses up the counter.
    for (int counter = 2048; counter <= 4095; ++counter) {
        const EntityID next = make(generator, kNoon);
        ASSERT_LT(last, next);
        last = next;
    }
    EXPECT_EQ(counterField(last), 4095);
    const uint64_t millis = timeField(last);
    // 4096 does not fit in 12 bits, so the time field runs one millisecond ahead of the clock to
    // keep the order rising.
    const EntityID overflow = make(generator, kNoon);
    EXPECT_EQ(timeField(overflow), millis + 1);
    EXPECT_EQ(counterField(overflow), 0);
    EXPECT_LT(last, overflow);
    // The next real millisecond is not past the advanced time: counting goes on, no random start.
    const EntityID nextMillisecond = make(generator, kNoon + 0.001);
    EXPECT_EQ(timeField(nextMillisecond), millis + 1);
    EXPECT_EQ(counterField(nextMillisecond), 1);
}

TEST(UUIDv7Generator, InstantsBefore1970GiveTimeZeroAndCountFromOne) {
    // The second instant is 365 days before 1970. Its negative millisecond count has to end up as
    // 0 and not wrap round in the unsigned time field.
    for (const Instant at : {Instant::fromUnixSeconds(0), Instant::fromUnixSeconds(-86400.0 * 365)}) {
        ScriptedRandom random;
        random.queueCounter(1000);  // never drawn: 0 is not after the initial time
        UUIDv7Generator generator(random.source());
        const EntityID first = make(generator, at);
        const EntityID second = make(generator, at);
        EXPECT_EQ(timeField(first), 0u);
        EXPECT_EQ(counterField(first), 1);
        EXPECT_EQ(counterField(second), 2);
    }
}

TEST(UUIDv7Generator, WritesVersionVariantAndRandomBits) {
    ScriptedRandom random;
    random.queueCounter(0);
    // These follow the two counter bytes in the queue and fill bytes 8 to 15 of the identifier,
    // which shows that the counter is drawn first.
    for (uint8_t b : {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88}) random.bytes->push_back(b);
    UUIDv7Generator generator(random.source());
    const EntityID id = make(generator, kNoon);
    EXPECT_EQ(id.string()[14], QLatin1Char('7'));
    // The top two bits are replaced by the variant bits 10 and the other six stay random: 0xFF
    // becomes 0xBF.
    EXPECT_EQ(id.bytes()[8], 0x80 | (0xFF & 0x3F));
    EXPECT_EQ(id.string().right(17), QStringLiteral("bfee-ddccbbaa9988"));
    // The shared generator, with the system's random source.
    const EntityID shared1 = EntityID::generate(kNoon);
    const EntityID shared2 = EntityID::generate(kNoon);
    // Both calls pass the same instant, so the strict order comes from the state that the shared
    // generator keeps between calls.
    EXPECT_LT(shared1, shared2);
    EXPECT_EQ(shared1.version(), 7);
    // Character 19 opens the fourth group. With its top two bits fixed at 10, it can only be 8, 9,
    // a or b.
    EXPECT_TRUE(QStringLiteral("89ab").contains(shared1.string()[19]));
}

TEST(EntityID, NameBasedIdentifiersAreStableAndVersion5) {
    // A habit log's identifier hashes its name text alone.
    const EntityID log =
        EntityID::nameBased(QStringLiteral("habit_log|00000000-0000-0000-0000-000000000001|2025-01-31"));
    // The habit records tests expect this same value from HabitLog::makeID, so the layout of the
    // hashed text and this constant belong together.
    EXPECT_EQ(log.string(), QStringLiteral("da413a91-e745-52b2-bd32-22e5a257057c"));
    // With a namespace: the RFC's own example (DNS namespace, "www.example.com").
    const auto dns = *EntityID::fromString(u"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    // The namespace is itself a version 1 identifier, so parsing must not insist on version 7.
    EXPECT_EQ(EntityID::nameBased(dns, QStringLiteral("www.example.com")).string(),
              QStringLiteral("2ed6657d-e927-568b-95e1-2665a8aea6a2"));
    const EntityID a = EntityID::nameBased(IdentifierNamespace::alertAck, QStringLiteral("name-a"));
    EXPECT_EQ(a, EntityID::nameBased(IdentifierNamespace::alertAck, QStringLiteral("name-a")));
    EXPECT_NE(a, EntityID::nameBased(IdentifierNamespace::alertAck, QStringLiteral("name-b")));
    // The namespace is hashed along with the name, so equal names in two namespaces do not
    // collide.
    EXPECT_NE(a, EntityID::nameBased(IdentifierNamespace::occurrenceException, QStringLiteral("name-a")));
    EXPECT_EQ(a.string()[14], QLatin1Char('5'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(a.string()[19]));
}

TEST(EntityID, NamespacesAreFixedValuesSharedByEveryClient) {
    // Changing any of these splits rows between devices; this test guards them.
    EXPECT_EQ(IdentifierNamespace::occurrenceException.string(), "1c3692c6-e93c-4420-9dda-8f866dcf821c");
    EXPECT_EQ(IdentifierNamespace::alertAck.string(), "af40068f-f11f-49d3-a47e-b5daf98696ce");
    EXPECT_EQ(IdentifierNamespace::signal.string(), "18730802-d97e-4574-8209-346be1126c7c");
}

}  // namespace
