#pragma once

#include <QHashFunctions>
#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "records/instant.h"
#include "records/json.h"
#include "records/json_value.h"

namespace tavlin {

// What every synchronised record provides: the instant of its last change (stamped by the
// store) and the soft-deletion flag.
template <class R>
concept Syncable = requires(R record) {
    { record.updatedAt } -> std::convertible_to<Instant>;
    { record.deleted } -> std::convertible_to<bool>;
};

inline size_t qHash(Instant instant, size_t seed = 0) noexcept {
    return ::qHash(instant.seconds + 0.0, seed);  // -0 hashes as 0
}

// Hashing of record fields in field order, agreeing with record equality: texts by their
// canonical form, absent values as a presence flag followed by the value.
namespace hashing {

inline size_t one(size_t seed, const QString& text) {
    return qHashText(text, seed);
}

template <class T>
size_t one(size_t seed, const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return ::qHash(static_cast<std::underlying_type_t<T>>(value), seed);
    } else {
        using ::qHash;
        return qHash(value, seed);
    }
}

template <class T>
size_t one(size_t seed, const std::optional<T>& value) {
    return value ? one(::qHash(true, seed), *value) : ::qHash(false, seed);
}

template <class... T>
size_t fields(size_t seed, const T&... values) {
    ((seed = one(seed, values)), ...);
    return seed;
}

}  // namespace hashing

}  // namespace tavlin
