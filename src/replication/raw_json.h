#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavlin {

// The raw texts of JSON members, for the few values that must not pass through a double (64-bit
// sequence numbers and cursors). Qt's parser turns every number into a double, which loses
// integers beyond 2^53; these helpers hand back each member's own bytes instead.
namespace RawJSON {

// The members of a top-level object, in text order, each with the exact bytes of its value.
// Throws DecodingError (dataCorrupted) when the bytes are not valid JSON, typeMismatch when the
// top-level value is not an object.
std::vector<std::pair<QString, QByteArray>> members(const QByteArray& bytes);
// The elements of a top-level array, each as its exact bytes; errors as for members.
std::vector<QByteArray> elements(const QByteArray& bytes);

// The same scans over bytes a JSON parser has already accepted as an object or an array, without
// parsing them again; other bytes give an unspecified result.
std::vector<std::pair<QString, QByteArray>> membersOfValid(const QByteArray& bytes);
std::vector<QByteArray> elementsOfValid(const QByteArray& bytes);
// The exact bytes of the last member named `key` of an object a parser has accepted; absent when it
// has none.
std::optional<QByteArray> lastMemberOfValid(const QByteArray& bytes, const QString& key);

// A JSON integer token (an optional minus sign, then digits without a leading zero) that fits a
// signed 64-bit integer; absent for anything else (fractions, exponents, strings, overflow).
std::optional<std::int64_t> integer(QByteArrayView token);

}  // namespace RawJSON

}  // namespace tavlin
