#pragma once

#include <QString>

#include <cstddef>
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
    explicit Occurrence(Item item, std::optional<OccurrenceStart> original = std::nullopt)
        : item(std::move(item)), original(std::move(original)) {}

    // The item identifier's text, followed for an occurrence of a series by "|" and the original's key.
    QString id() const;
    bool isRecurring() const { return original.has_value(); }

    bool operator==(const Occurrence&) const = default;
};

size_t qHash(const Occurrence& occurrence, size_t seed = 0) noexcept;

}  // namespace tavlin
