/*
 * Builds the exceptions for failed JSON reading and writing. Each keeps its path and description
 * separately and also joins them into the text that what() returns.
 */
#include "records/decoding_error.h"

namespace tavlin {
namespace {

// The path ["note", "id"] with the description "bad" gives "note.id: bad"; an empty path leaves
// the description alone.
std::string message(const QStringList& path, const QString& description) {
    if (path.isEmpty()) return description.toStdString();
    return (path.join(QLatin1Char('.')) + QLatin1String(": ") + description).toStdString();
}

}  // namespace

// The base class is initialised before the members, so message reads both arguments before they
// are moved from.
DecodingError::DecodingError(Kind kind, QStringList codingPath, QString description)
    : std::runtime_error(message(codingPath, description)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

// The missing key is appended to the path here, so callers pass the path of the enclosing object.
// The other factories use the path as given.
DecodingError DecodingError::keyNotFound(const QStringList& path, const QString& key) {
    return DecodingError(Kind::keyNotFound, path + QStringList{key},
                         QStringLiteral("No value associated with key \"%1\"").arg(key));
}

DecodingError DecodingError::valueNotFound(const QStringList& path, const QString& expected) {
    return DecodingError(Kind::valueNotFound, path, QStringLiteral("Expected %1 value but found null").arg(expected));
}

DecodingError DecodingError::typeMismatch(const QStringList& path, const QString& expected) {
    return DecodingError(Kind::typeMismatch, path, QStringLiteral("Expected to decode %1").arg(expected));
}

DecodingError DecodingError::dataCorrupted(const QStringList& path, const QString& description) {
    return DecodingError(Kind::dataCorrupted, path, description);
}

EncodingError::EncodingError(QStringList codingPath, QString description)
    : std::runtime_error(message(codingPath, description)),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

}  // namespace tavlin
