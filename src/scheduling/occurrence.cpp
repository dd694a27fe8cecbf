#include "scheduling/occurrence.h"

#include <QHashFunctions>

namespace tavlin {

QString Occurrence::id() const {
    if (!original) return item.id.string();
    return item.id.string() + u'|' + original->key();
}

OccurrenceIdKey::OccurrenceIdKey(const EntityID& item, const OccurrenceStart* original) : original_(original) {
    const auto& bytes = item.bytes();
    for (int i = 0; i < 8; ++i) {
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
    if (kind_ == 0 || other.kind_ == 0) return (kind_ != 0) - (other.kind_ != 0);
    if (kind_ == other.kind_ && kind_ != 3) return (value_ > other.value_) - (value_ < other.value_);
    return original_->key().compare(other.original_->key());
}

size_t qHash(const Occurrence& occurrence, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, occurrence.item);
    if (!occurrence.original) return combine(seed, 0);
    seed = combine(seed, 1);
    return combine(seed, *occurrence.original);
}

}  // namespace tavlin
