/*
 * Builds occurrences, either of a single item or of one date in a series, and gives them identity,
 * equality and hashing. An occurrence shares its stored item and holds apart only its timing and,
 * where needed, its own status, completion and duration; `item()` merges these into a full copy.
 * `OccurrenceIdKey` holds an item's identifier and an occurrence's start as numbers, so that most
 * starts compare without building text.
 */
#include "scheduling/occurrence.h"

#include <QHashFunctions>

#include "scheduling/recurrence.h"

namespace tavlin {

namespace {

// One shared blank item lets `stored()` return a reference even when an occurrence has no item.
const Item& noItem() {
    static const Item none;
    return none;
}

}  // namespace

Occurrence::Occurrence(std::shared_ptr<const Item> item, std::optional<OccurrenceStart> original)
    : original(std::move(original)), item_(std::move(item)) {
    if (!item_) return;
    const Item& in = *item_;
    timing = in.timing;
}

Occurrence Occurrence::ofSeries(std::shared_ptr<const Item> series, OccurrenceStart original,
                                std::optional<ItemTiming> timing, const OccurrenceException* exception) {
    Occurrence occurrence;
    occurrence.item_ = std::move(series);
    // Read only after the move above, through `stored()`, because `series` is empty by then.
    const Item& in = occurrence.stored();
    // Must come before `original` is moved from on the next step.
    occurrence.timing = timing ? std::move(*timing) : Recurrence::originalTiming(original, in.timing);
    occurrence.original = std::move(original);
    const bool done = exception && exception->done;
    const bool ownDuration = exception && exception->durationMin;
    // Own state is allocated only when something differs from an open series. A series that is
    // itself done, or has a completion time, also needs it, so that its occurrences still read as
    // open unless their exception marks them done.
    if (done || ownDuration || in.status != ItemStatus::open || in.doneAt)
        occurrence.own_ = std::make_shared<const State>(State{done ? ItemStatus::done : ItemStatus::open,
                                                              done ? exception->doneAt : std::nullopt,
                                                              ownDuration ? exception->durationMin : in.durationMin});
    return occurrence;
}

const Item& Occurrence::stored() const {
    return item_ ? *item_ : noItem();
}

Item Occurrence::item() const {
    Item item = stored();
    item.timing = timing;
    if (!own_) return item;
    item.status = status();
    item.doneAt = doneAt();
    item.durationMin = durationMin();
    return item;
}

QString Occurrence::id() const {
    if (!original) return stored().id.string();
    return stored().id.string() + u'|' + original->key();
}

bool Occurrence::operator==(const Occurrence& other) const {
    if (original != other.original || timing != other.timing || status() != other.status() ||
        doneAt() != other.doneAt() || durationMin() != other.durationMin())
        return false;
    // The rest is the stored item's: equal when the stored items are (without building either
    // item); two stored items that differ in what the occurrences hold apart are compared built.
    if (item_ == other.item_ || stored() == other.stored()) return true;
    // Building overwrites timing, status, completion and duration, so stored items that differ
    // only in those still compare equal.
    return item() == other.item();
}

// Keeps the pointer to `original`, which must outlive the key because `compareStarts` may read its
// text later.
OccurrenceIdKey::OccurrenceIdKey(const EntityID& item, const OccurrenceStart* original) : original_(original) {
    const auto& bytes = item.bytes();
    for (int i = 0; i < 8; ++i) {
        // The first byte of each half ends up in the top bits, keeping the identifier's byte
        // order.
        high_ = (high_ << 8) | bytes[i];
        low_ = (low_ << 8) | bytes[8 + i];
    }
    if (!original) return;
    constexpr double kFirst = -62167219200.0, kLast = 253402300799.0;  // 0000-01-01 .. 9999-12-31T23:59:59Z
    if (const auto* d = original->asDate(); d && d->year >= 0 && d->year <= 9999) {
        kind_ = 1;
        value_ = d->dayNumber();
    } else if (const auto* t = original->asInstant(); t && t->unixSeconds() >= kFirst && t->unixSeconds() <= kLast) {
        kind_ = 2;  // whole seconds: the value is exact
        value_ = static_cast<int64_t>(t->unixSeconds());
    } else {
        kind_ = 3;
    }
}

int OccurrenceIdKey::compareStarts(const OccurrenceIdKey& other) const {
    // A key without a start sorts before one with a start; two without are equal.
    if (kind_ == 0 || other.kind_ == 0) return (kind_ != 0) - (other.kind_ != 0);
    // Comparing instead of subtracting the values cannot overflow: 5 against 9 gives 0 - 1 = -1.
    // Mixed kinds fall through to the key text, so number order has to agree with text order for
    // sorting to stay consistent.
    if (kind_ == other.kind_ && kind_ != 3) return (value_ > other.value_) - (value_ < other.value_);
    return original_->key().compare(other.original_->key());
}

size_t qHash(const Occurrence& occurrence, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    // Hashes the merged item, not the stored one, since equal occurrences may rest on different
    // stored items.
    seed = combine(seed, occurrence.item());
    if (!occurrence.original) return combine(seed, 0);
    seed = combine(seed, 1);
    return combine(seed, *occurrence.original);
}

}  // namespace tavlin
