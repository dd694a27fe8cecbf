#include "scheduling/occurrence.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavlin;

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

// The key orders every pair of occurrence ids exactly as their texts order.
TEST(OccurrenceIdKey, OrdersAsTheIdTexts) {
    const std::vector<EntityID> items = {
        *EntityID::fromString(u"0194b7a0-0000-7000-8000-000000000001"),
        *EntityID::fromString(u"0194b7a0-0000-7000-8000-000000000002"),  // differs in the last byte
        *EntityID::fromString(u"0194b7a0-0000-7000-8000-0000000000a0"),  // a letter after the digits
        *EntityID::fromString(u"0194b7a1-0000-7000-8000-000000000001"),  // differs in the first half
        *EntityID::fromString(u"f194b7a0-0000-7000-8000-000000000001"),
    };
    const std::vector<std::optional<OccurrenceStart>> originals = {
        std::nullopt,
        OccurrenceStart::date({2025, 3, 9}),
        OccurrenceStart::date({2025, 3, 10}),
        OccurrenceStart::date({2025, 12, 1}),
        OccurrenceStart::date({-1, 12, 31}),  // a year without four digits: compared as text
        OccurrenceStart::date({10000, 1, 1}),
        OccurrenceStart::instant(Instant::fromUnixSeconds(1741590000)),  // 2025-03-10T07:00:00Z
        OccurrenceStart::instant(Instant::fromUnixSeconds(1741590001)),
        OccurrenceStart::instant(Instant::fromUnixSeconds(1741500000)),  // 2025-03-09, before the date keys' day
        OccurrenceStart::instant(Instant::fromUnixSeconds(-62167219200.0 - 86400)),  // year -1
    };
    struct Id {
        OccurrenceIdKey key;
        QString text;
    };
    std::vector<Id> ids;
    for (const auto& item : items)
        for (const auto& original : originals) {
            Item carrier;
            carrier.id = item;
            const Occurrence occurrence(carrier, original);
            ids.push_back({OccurrenceIdKey(item, original ? &*original : nullptr), occurrence.id()});
        }
    // The keys point at the originals above, which outlive them.
    for (const auto& a : ids)
        for (const auto& b : ids)
            EXPECT_EQ(sign(a.key.compare(b.key)), sign(a.text.compare(b.text)))
                << a.text.toStdString() << " vs " << b.text.toStdString();
}

}  // namespace
