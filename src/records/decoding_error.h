#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tavlin {

// Reading a JSON form failed. `description()` carries the fixed failure texts of the records
// ("Invalid UUID: ...", "Invalid date: ...", ...); `codingPath()` names the keys that lead to
// the failing value.
class DecodingError : public std::runtime_error {
public:
    enum class Kind {
        keyNotFound,    // a required key is missing
        valueNotFound,  // a required key holds null
        typeMismatch,   // a value of another JSON kind
        dataCorrupted,  // a value of the right kind that does not read (bad text, bad JSON)
    };

    DecodingError(Kind kind, QStringList codingPath, QString description);

    static DecodingError keyNotFound(const QStringList& path, const QString& key);
    static DecodingError valueNotFound(const QStringList& path, const QString& expected);
    static DecodingError typeMismatch(const QStringList& path, const QString& expected);
    static DecodingError dataCorrupted(const QStringList& path, const QString& description);

    Kind kind() const { return kind_; }
    const QStringList& codingPath() const { return codingPath_; }
    const QString& description() const { return description_; }

private:
    Kind kind_;
    QStringList codingPath_;
    QString description_;
};

// Writing a JSON form failed: a number that is not finite has no JSON form.
class EncodingError : public std::runtime_error {
public:
    enum class Kind { invalidValue };

    EncodingError(QStringList codingPath, QString description);

    Kind kind() const { return Kind::invalidValue; }
    const QStringList& codingPath() const { return codingPath_; }
    const QString& description() const { return description_; }

private:
    QStringList codingPath_;
    QString description_;
};

}  // namespace tavlin
