#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "records/item.h"
#include "records/occurrence_exception.h"
#include "records/occurrence_start.h"

namespace tavlin {

// One dated appearance of an item: the item in the state of this occurrence and, for an occurrence
// of a series, its original start.
//
// An occurrence shares the item it comes from instead of copying it (a year of a daily series is
// one item and hundreds of occurrences): `stored()` is that item as stored, and for an occurrence
// of a series it is the series. What an occurrence of a series has of its own is `timing` and
// what `status()`, `doneAt()` and `durationMin()` give; `item()` builds the whole item in the state
// of this occurrence.
class Occurrence {
public:
    Occurrence() = default;
    // An occurrence of `item` as given, in the state of this occurrence.
    explicit Occurrence(const Item& item, std::optional<OccurrenceStart> original = std::nullopt)
        : Occurrence(std::make_shared<const Item>(item), std::move(original)) {}
    explicit Occurrence(Item&& item, std::optional<OccurrenceStart> original = std::nullopt)
        : Occurrence(std::make_shared<const Item>(std::move(item)), std::move(original)) {}
    // The same, sharing the item.
    explicit Occurrence(std::shared_ptr<const Item> item, std::optional<OccurrenceStart> original = std::nullopt);
    // The occurrence of a series at `original` with `timing` (none: the timing of the original start,
    // its day or its instant in the series' zone), open, without a done time and with the series'
    // duration, unless `exception` has it done or gives it a duration of its own.
    static Occurrence ofSeries(std::shared_ptr<const Item> series, OccurrenceStart original,
                               std::optional<ItemTiming> timing, const OccurrenceException* exception);

    // The item as stored; for an occurrence of a series, the series (whose timing, status, done time
    // and duration are not this occurrence's).
    const Item& stored() const;
    // The item in the state of this occurrence.
    Item item() const;
    ItemStatus status() const { return own_ ? own_->status : stored().status; }
    const std::optional<Instant>& doneAt() const { return own_ ? own_->doneAt : stored().doneAt; }
    const std::optional<int64_t>& durationMin() const { return own_ ? own_->durationMin : stored().durationMin; }

    // The timing of this occurrence and, for an occurrence of a series, its original start.
    ItemTiming timing;
    std::optional<OccurrenceStart> original;

    // The item identifier's text, followed for an occurrence of a series by "|" and the original's key.
    QString id() const;
    bool isRecurring() const { return original.has_value(); }

    bool operator==(const Occurrence& other) const;

private:
    // What an occurrence of a series has of its own besides its timing, when it is not what the
    // stored series has.
    struct State {
        ItemStatus status = ItemStatus::open;
        std::optional<Instant> doneAt;
        std::optional<int64_t> durationMin;
    };

    std::shared_ptr<const Item> item_;
    std::shared_ptr<const State> own_;
};

size_t qHash(const Occurrence& occurrence, size_t seed = 0) noexcept;

// The order of occurrence ids as texts (`Occurrence::id()`), taken from their parts without building
// the texts: the item identifier's text orders as its bytes, an id without an original start (the
// shorter text) comes first, and keys of one kind with four-digit years order as their values;
// anything else compares the key texts. The original start, if any, must outlive the key.
class OccurrenceIdKey {
public:
    OccurrenceIdKey(const EntityID& item, const OccurrenceStart* original);
    // Whether the two ids are of the same item.
    bool sameItem(const OccurrenceIdKey& other) const { return high_ == other.high_ && low_ == other.low_; }
    // The same key with its original start (equal to this one's) at another place.
    OccurrenceIdKey movedTo(const OccurrenceStart* original) const {
        OccurrenceIdKey key = *this;
        key.original_ = original;
        return key;
    }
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
