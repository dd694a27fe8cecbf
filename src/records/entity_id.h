#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

#include "records/instant.h"

namespace tavlin {

// The identifier of every record: a UUID written as 36 lowercase characters and ordered by that
// text (the same order as its 16 bytes read as one big-endian number).
class EntityID {
public:
    using Bytes = std::array<uint8_t, 16>;

    constexpr EntityID() = default;  // the nil UUID
    constexpr explicit EntityID(const Bytes& bytes) : bytes_(bytes) {}
    static EntityID fromUuid(const QUuid& uuid);

    // A new time-ordered (version 7) identifier from the shared generator; callers pass the current instant.
    static EntityID generate(Instant at);

    // Name-based (version 5, SHA-1) identifier: SHA-1 over the namespace's 16 bytes followed by the
    // UTF-8 bytes of `name`.
    static EntityID nameBased(const EntityID& nameSpace, const QString& name);
    // The same construction with no namespace: the name's bytes alone are hashed.
    static EntityID nameBased(const QString& name);

    // Exactly the 36-character hyphenated form, hexadecimal digits in any case; no value otherwise
    // (no braces, no spaces, no missing hyphens).
    static std::optional<EntityID> fromString(QStringView text);
    // The same for a text of Latin-1 characters (such as ASCII bytes).
    static std::optional<EntityID> fromString(QLatin1StringView text);

    QString string() const;  // lowercase text form
    QString toString() const { return string(); }
    QString description() const { return string(); }
    const Bytes& bytes() const { return bytes_; }
    QUuid uuid() const;
    int version() const { return bytes_[6] >> 4; }

    // JSON form: the lowercase text; a bad text fails with "Invalid UUID: <text>".
    QJsonValue toJSON() const { return string(); }
    static EntityID fromJSON(const QJsonValue& json, const QStringList& codingPath = {});

    // Compared as two big-endian words (the same order as the bytes one by one): identifiers are compared in
    // every lookup of every table keyed by them, and a byte-wise comparison is a library call.
    constexpr bool operator==(const EntityID& other) const {
        return word(0) == other.word(0) && word(8) == other.word(8);
    }
    constexpr std::strong_ordering operator<=>(const EntityID& other) const {
        if (const auto high = word(0) <=> other.word(0); high != 0) return high;
        return word(8) <=> other.word(8);
    }

private:
    constexpr uint64_t word(size_t at) const {
        if (std::is_constant_evaluated()) {
            uint64_t value = 0;
            for (size_t n = at; n < at + 8; ++n) value = (value << 8) | bytes_[n];
            return value;
        }
        uint64_t value;
        std::memcpy(&value, bytes_.data() + at, sizeof value);
        if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
        return value;
    }

    Bytes bytes_{};
};

size_t qHash(const EntityID& id, size_t seed = 0) noexcept;

// Makes version-7 UUIDs that strictly increase within the process, even when the clock stands
// still or steps back: a 48-bit millisecond time, a 12-bit counter and 62 random bits.
class UUIDv7Generator {
public:
    // Fills `size` bytes with random bytes.
    using RandomSource = std::function<void(uint8_t* data, size_t size)>;

    UUIDv7Generator();  // the system's secure random source
    explicit UUIDv7Generator(RandomSource random);

    // The process-wide generator behind EntityID::generate.
    static UUIDv7Generator& shared();

    EntityID::Bytes make(Instant at);

private:
    std::mutex mutex_;
    uint64_t lastMillis_ = 0;
    uint16_t counter_ = 0;
    RandomSource random_;
};

}  // namespace tavlin

template <>
struct std::hash<tavlin::EntityID> {
    size_t operator()(const tavlin::EntityID& id) const noexcept { return tavlin::qHash(id); }
};
