/*
 * Cuts JSON text into the exact bytes of its members or elements, and reads integer tokens without
 * a double. members and elements first have the parser check the bytes, then hand over to the
 * OfValid functions, which only look for where values end. Those share Scanner, whose position
 * moves forward through the text and is passed on to the walkMembers callbacks.
 */
#include "replication/raw_json.h"

#include <QJsonValue>

#include <limits>

#include "records/decoding_error.h"
#include "records/json.h"

namespace tavlin::RawJSON {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The scanner runs only over bytes the JSON parser has accepted, so it only has to find where
// each value ends: strings (with their escapes) and nested brackets.
struct Scanner {
    // A reference, so the bytes must outlive the scanner.
    const QByteArray& bytes;
    qsizetype at = 0;

    void skipSpace() {
        while (at < bytes.size() && isSpace(bytes[at])) ++at;
    }
    void skipString() {
        ++at;  // opening quote
        while (at < bytes.size() && bytes[at] != '"') at += bytes[at] == '\\' ? 2 : 1;
        ++at;  // closing quote
    }
    void skipValue() {
        skipSpace();
        if (at >= bytes.size()) return;
        const char c = bytes[at];
        if (c == '"') {
            skipString();
        } else if (c == '{' || c == '[') {
            // One depth serves both bracket kinds, which is enough because valid JSON nests them
            // properly.
            int depth = 0;
            while (at < bytes.size()) {
                const char d = bytes[at];
                // Strings are jumped whole, so brackets inside them don't count: in {"a":"}"} the
                // first closing brace is text.
                if (d == '"') {
                    skipString();
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                if (d == '}' || d == ']') {
                    --depth;
                    if (depth == 0) {
                        ++at;
                        return;
                    }
                }
                ++at;
            }
        } else {
            // Numbers, true, false and null have no end mark of their own and run up to a comma, a
            // closing bracket or white space.
            while (at < bytes.size() && bytes[at] != ',' && bytes[at] != '}' && bytes[at] != ']' && !isSpace(bytes[at]))
                ++at;
        }
    }
    QByteArray value() {
        skipSpace();
        // Taken after the white space, so the slice starts at the value's first byte.
        const qsizetype start = at;
        skipValue();
        return bytes.mid(start, at - start);
    }
};

void requireKind(const QByteArray& bytes, bool object) {
    // The parsed value serves only for the kind check; its numbers have already become doubles, so
    // the callers scan the bytes again.
    const QJsonValue parsed = TavlinJSON::read(bytes);
    if (object ? !parsed.isObject() : !parsed.isArray())
        throw DecodingError::typeMismatch(
            {}, object ? QStringLiteral("Dictionary<String, Any>") : QStringLiteral("Array<Any>"));
}

// A key's text: read through the parser only when it holds an escape, else its bytes as they stand.
QString keyText(const QByteArray& quoted) {
    if (quoted.contains('\\')) return TavlinJSON::read(quoted).toString();
    // Drops the two quotes.
    return QString::fromUtf8(quoted.constData() + 1, quoted.size() - 2);
}

}  // namespace

std::vector<std::pair<QString, QByteArray>> members(const QByteArray& bytes) {
    requireKind(bytes, true);
    return membersOfValid(bytes);
}

std::vector<QByteArray> elements(const QByteArray& bytes) {
    requireKind(bytes, false);
    return elementsOfValid(bytes);
}

namespace {

// Walks the members of a valid object: `onMember(rawKey, scanner)` gets each key's bytes (quotes and escapes
// included) with the scanner at the start of its value, and must move the scanner past the value.
template <typename OnMember>
void walkMembers(const QByteArray& bytes, OnMember&& onMember) {
    Scanner scanner{bytes};
    scanner.skipSpace();
    ++scanner.at;  // '{'
    for (;;) {
        scanner.skipSpace();
        if (scanner.at >= bytes.size() || bytes[scanner.at] == '}') break;
        // Commas are simply stepped over, which is enough on checked input.
        if (bytes[scanner.at] == ',') {
            ++scanner.at;
            continue;
        }
        const qsizetype keyStart = scanner.at;
        scanner.skipString();
        const QByteArray rawKey = bytes.mid(keyStart, scanner.at - keyStart);
        scanner.skipSpace();
        ++scanner.at;  // ':'
        onMember(rawKey, scanner);
    }
}

}  // namespace

std::vector<std::pair<QString, QByteArray>> membersOfValid(const QByteArray& bytes) {
    std::vector<std::pair<QString, QByteArray>> result;
    walkMembers(bytes, [&](const QByteArray& rawKey, Scanner& scanner) {
        // Repeated keys are all kept, each with its own value.
        result.emplace_back(keyText(rawKey), scanner.value());
    });
    return result;
}

std::optional<QByteArray> lastMemberOfValid(const QByteArray& bytes, const QString& key) {
    std::optional<QByteArray> found;
    walkMembers(bytes, [&](const QByteArray& rawKey, Scanner& scanner) {
        // Compares decoded texts, so a key written with escapes still matches. The walk goes on
        // after a match because a later duplicate replaces it: for "a" in {"a":1,"a":2} the result
        // is 2.
        if (keyText(rawKey) == key) {
            found = scanner.value();
        } else {
            // Other values must still be skipped, or the walk would take them for the next key.
            scanner.skipValue();
        }
    });
    return found;
}

std::vector<QByteArray> elementsOfValid(const QByteArray& bytes) {
    std::vector<QByteArray> result;
    Scanner scanner{bytes};
    scanner.skipSpace();
    ++scanner.at;  // '['
    for (;;) {
        scanner.skipSpace();
        if (scanner.at >= bytes.size() || bytes[scanner.at] == ']') break;
        if (bytes[scanner.at] == ',') {
            ++scanner.at;
            continue;
        }
        result.push_back(scanner.value());
    }
    return result;
}

std::optional<std::int64_t> integer(QByteArrayView token) {
    qsizetype at = 0;
    const bool negative = !token.isEmpty() && token[0] == '-';
    if (negative) ++at;
    // Catches both the empty token and a lone minus sign.
    if (at >= token.size()) return std::nullopt;
    // A zero may only stand alone, so "0" and "-0" give 0 while "007" is refused.
    if (token[at] == '0' && token.size() > at + 1) return std::nullopt;
    // Accumulated as a negative number, whose range is one larger.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; at < token.size(); ++at) {
        const char c = token[at];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, so nothing overflows. The division truncates toward zero,
        // which gives the smallest value that still has room for the digit: after
        // 922337203685477580 a final 8 passes and a 9 is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 fits only with a minus sign, and negating the lowest value would
        // overflow.
        if (value == lowest) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace tavlin::RawJSON
