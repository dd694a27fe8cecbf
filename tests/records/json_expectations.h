/*
 * Lets tests decode JSON literals, check how a decode fails, and print Qt texts in GoogleTest
 * messages.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>

#include "records/json.h"

namespace tavlin {

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

}  // namespace tavlin

// GoogleTest finds these overloads by argument-dependent lookup, so they must sit in the namespace
// that declares Qt's own types.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << bytes.toStdString();
}
QT_END_NAMESPACE

namespace tavlin::testsupport {

template <class T>
T decodeText(const char* json) {
    return TavlinJSON::decode<T>(QByteArray(json));
}

// Runs `read` and expects it to fail with `kind` and, when given, exactly `description`.
inline ::testing::AssertionResult failsWith(const std::function<void()>& read, DecodingError::Kind kind,
                                            const QString& description = {}) {
    try {
        read();
    } catch (const DecodingError& error) {
        if (error.kind() != kind)
            return ::testing::AssertionFailure()
                   << "kind " << static_cast<int>(error.kind()) << " (" << error.what() << ")";
        // A null description skips the text check, while an empty but non-null one would still be
        // compared.
        if (!description.isNull() && error.description() != description)
            return ::testing::AssertionFailure() << "description \"" << error.description().toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }
    // Reached when `read` returns normally; an exception of another type passes through to the
    // caller.
    return ::testing::AssertionFailure() << "no DecodingError";
}

}  // namespace tavlin::testsupport
