#pragma once

#include <QString>

#include <exception>

namespace tavlin {

// The error of the store's own rules (a missing record, a replication state this version cannot decode).
// Errors of SQLite and of the access layer are DatabaseError and pass through unchanged.
// It carries no user-facing message: the application words it.
class StoreError : public std::exception {
public:
    enum class Case { NotFound, UnsupportedRecord };

    static StoreError notFound(QString entity, QString id) {
        return {Case::NotFound, std::move(entity), std::move(id)};
    }
    static StoreError unsupportedRecord(QString entity, QString id) {
        return {Case::UnsupportedRecord, std::move(entity), std::move(id)};
    }

    Case kind() const { return kind_; }
    // entity: the table name of the record type; id: the lowercase record id text or the setting key.
    const QString& entity() const { return entity_; }
    const QString& id() const { return id_; }

    const char* what() const noexcept override;

    friend bool operator==(const StoreError& a, const StoreError& b) {
        return a.kind_ == b.kind_ && a.entity_ == b.entity_ && a.id_ == b.id_;
    }

private:
    StoreError(Case kind, QString entity, QString id);

    Case kind_;
    QString entity_;
    QString id_;
    QByteArray description_;  // for logs and test output only
};

}  // namespace tavlin
