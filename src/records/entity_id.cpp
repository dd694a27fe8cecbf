/*
 * Creates, parses and prints 16-byte identifiers. Name-based ones are cut from a SHA-1 digest, so
 * equal input gives an equal identifier, while time-ordered ones come from a generator whose last
 * time and counter are guarded by a mutex. Text parsing accepts two string types through one
 * template, and the JSON reader turns a failed parse into a DecodingError.
 */
#include "records/entity_id.h"

#include <QCryptographicHash>
#include <QHashFunctions>
#include <QRandomGenerator>

#include <cmath>

#include "records/decoding_error.h"

namespace tavlin {
namespace {

// Keeps the first 16 of the digest's 20 bytes, then overwrites the version and variant bits: a
// byte 6 of 0xAB becomes 0x5B, and a byte 8 of 0xFF becomes 0xBF.
EntityID nameBasedFrom(const QByteArray& input) {
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha1);
    EntityID::Bytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(digest[static_cast<qsizetype>(i)]);
    bytes[6] = static_cast<uint8_t>(0x50 | (bytes[6] & 0x0F));
    bytes[8] = static_cast<uint8_t>(0x80 | (bytes[8] & 0x3F));
    return EntityID(bytes);
}

void systemRandom(uint8_t* data, size_t size) {
    auto* generator = QRandomGenerator::system();
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(generator->bounded(256));
}

}  // namespace

// The RFC 4122 form puts the bytes in the order of the text, which comparison and printing rely
// on.
EntityID EntityID::fromUuid(const QUuid& uuid) {
    const QByteArray raw = uuid.toRfc4122();
    Bytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(raw[static_cast<qsizetype>(i)]);
    return EntityID(bytes);
}

QUuid EntityID::uuid() const {
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes_.data()), 16));
}

EntityID EntityID::generate(Instant at) {
    return EntityID(UUIDv7Generator::shared().make(at));
}

EntityID EntityID::nameBased(const EntityID& nameSpace, const QString& name) {
    QByteArray input(reinterpret_cast<const char*>(nameSpace.bytes_.data()), 16);
    input += name.toUtf8();
    return nameBasedFrom(input);
}

EntityID EntityID::nameBased(const QString& name) {
    return nameBasedFrom(name.toUtf8());
}

namespace {

// The value of each Latin-1 character as a hexadecimal digit, -1 for any other.
constexpr auto kHexDigits = [] {
    std::array<int8_t, 256> values{};
    for (auto& value : values) value = -1;
    for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<int8_t>(c - 'A' + 10);
    return values;
}();

// The bound keeps characters beyond Latin-1 from indexing past the table.
int hexValue(char16_t u) {
    return u < 256 ? kHexDigits[u] : -1;
}

// Where the two digits of each of the 16 bytes stand in the hyphenated form.
constexpr int kDigitPlaces[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                  19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

template <class Text>
std::optional<EntityID> parsed(Text text) {
    // The length must be checked first, since the hyphens and digits are then read at fixed
    // positions.
    if (text.size() != 36) return std::nullopt;
    if (text[8].unicode() != u'-' || text[13].unicode() != u'-' || text[18].unicode() != u'-' ||
        text[23].unicode() != u'-')
        return std::nullopt;
    EntityID::Bytes bytes{};
    int invalid = 0;  // negative once a digit is not one
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(text[kDigitPlaces[2 * i]].unicode());
        const int low = hexValue(text[kDigitPlaces[2 * i + 1]].unicode());
        // A bad digit is -1, and OR keeps its sign bit, so one test after the loop catches a bad
        // digit at any place.
        invalid |= high | low;
        bytes[i] = static_cast<uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
    }
    if (invalid < 0) return std::nullopt;
    return EntityID(bytes);
}

}  // namespace

std::optional<EntityID> EntityID::fromString(QStringView text) {
    return parsed(text);
}

std::optional<EntityID> EntityID::fromString(QLatin1StringView text) {
    return parsed(text);
}

QString EntityID::string() const {
    static constexpr char kHex[] = "0123456789abcdef";
    char out[36];
    size_t at = 0;
    for (size_t i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which brings the 32 digits to 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
        out[at++] = kHex[bytes_[i] >> 4];
        out[at++] = kHex[bytes_[i] & 0x0F];
    }
    return QString::fromLatin1(out, 36);
}

EntityID EntityID::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    // Null is tested before the kind so that it is reported as a missing value rather than a type
    // mismatch.
    if (json.isNull()) throw DecodingError::valueNotFound(codingPath, QStringLiteral("String"));
    if (!json.isString()) throw DecodingError::typeMismatch(codingPath, QStringLiteral("String"));
    const QString text = json.toString();
    const auto id = fromString(text);
    if (!id) throw DecodingError::dataCorrupted(codingPath, QStringLiteral("Invalid UUID: ") + text);
    return *id;
}

size_t qHash(const EntityID& id, size_t seed) noexcept {
    return qHashBits(id.bytes().data(), id.bytes().size(), seed);
}

UUIDv7Generator::UUIDv7Generator() : random_(systemRandom) {}

// make calls the source both while holding the mutex and after releasing it, so a source shared
// between threads must cope with overlapping calls and must not call make on the same generator.
UUIDv7Generator::UUIDv7Generator(RandomSource random) : random_(std::move(random)) {}

UUIDv7Generator& UUIDv7Generator::shared() {
    static UUIDv7Generator& generator = *new UUIDv7Generator;  // never destroyed: used from any thread
    return generator;
}

EntityID::Bytes UUIDv7Generator::make(Instant at) {
    const double unixMillis = at.unixSeconds() * 1000.0;
    // Negative (and NaN) count as 0; the 48-bit field holds up to the year 10889.
    uint64_t millis = 0;
    // The upper bound is tested before the cast because converting a double too large for uint64_t
    // is undefined. Fractions of a millisecond are dropped.
    if (unixMillis > 0) millis = unixMillis >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(unixMillis);
    uint16_t counter;
    {
        std::lock_guard lock(mutex_);
        if (millis > lastMillis_) {
            uint8_t random[2];
            random_(random, sizeof random);
            lastMillis_ = millis;
            // Starting below 2048 leaves room for at least 2048 further identifiers in the same
            // millisecond before the 12-bit counter is full.
            counter_ = static_cast<uint16_t>(((random[0] << 8) | random[1]) & 0x07FF);  // below 2048
        } else if (counter_ <= 4094) {
            ++counter_;
            millis = lastMillis_;
        } else {
            // With the counter full at 4095, the next millisecond is borrowed: after time 1000 and
            // counter 4095 come time 1001 and counter 0. Calls then stay on the borrowed time
            // until the clock passes it.
            millis = lastMillis_ + 1;
            lastMillis_ = millis;
            counter_ = 0;
        }
        // Copied under the lock, because another thread may change counter_ once it is released.
        counter = counter_;
    }
    uint8_t random[8];
    random_(random, sizeof random);
    EntityID::Bytes bytes{};
    // Time goes first, high byte first, and the counter follows, so byte order is creation order.
    // Counter 0xABC gives bytes 0x7A and 0xBC.
    for (int i = 0; i < 6; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(millis >> (8 * (5 - i)));
    bytes[6] = static_cast<uint8_t>(0x70 | ((counter >> 8) & 0x0F));
    bytes[7] = static_cast<uint8_t>(counter & 0xFF);
    bytes[8] = static_cast<uint8_t>(0x80 | (random[0] & 0x3F));
    for (size_t i = 9; i < 16; ++i) bytes[i] = random[i - 8];
    return bytes;
}

}  // namespace tavlin
