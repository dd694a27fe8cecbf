#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "records/item.h"
#include "records/occurrence_start.h"

namespace tavlin {

// One dated appearance of an item: the item in the state of this occurrence and, for an occurrence
// of a series, its original start.
struct Occurrence {
    Item item;
    std::optional<OccurrenceStart> original;

    Occurrence() = default;
    explicit Occurrence(const Item& item, std::optional<OccurrenceStart> original = std::nullopt)
        : item(item), original(std::move(original)) {}
    explicit Occurrence(Item&& item, std::optional<OccurrenceStart> original = std::nullopt)
        : item(std::move(item)), original(std::move(original)) {}

    // The item identifier's text, followed for an occurrence of a series by "|" and the original's key.
    QString id() const;
    bool isRecurring() const { return original.has_value(); }

    bool operator==(const Occurrence&) const = default;
};

size_t qHash(const Occurrence& occurrence, size_t seed = 0) noexcept;

// The order of occurrence ids as texts (`Occurrence::id()`), taken from their parts without building
// the texts: the item identifier's text orders as its bytes, an id without an original start (the
// shorter text) comes first, and keys of one kind with four-digit years order as their values;
// anything else compares the key texts. The original start, if any, must outlive the key.
class OccurrenceIdKey {
public:
    OccurrenceIdKey(const EntityID& item, const OccurrenceStart* original);
    // Negative, zero or positive as this id's text orders before, with or after the other's.
    int compare(const OccurrenceIdKey& other) const {
        if (high_ != other.high_) return high_ < other.high_ ? -1 : 1;
        if (low_ != other.low_) return low_ < other.low_ ? -1 : 1;
        return compareStarts(other);
    }

private:
    // The order of two ids of one item.
    int compareStarts(const OccurrenceIdKey& other) const;

    uint64_t high_ = 0, low_ = 0;
    int kind_ = 0;  // 0 no original, 1 date, 2 instant, 3 compare the key texts
    int64_t value_ = 0;
    const OccurrenceStart* original_ = nullptr;
};

}  // namespace tavlin
