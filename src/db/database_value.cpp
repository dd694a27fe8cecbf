/*
 * The accessors read the stored variant without converting between storage classes, except that an
 * integer also widens to a real; both text forms give a QString.
 */
#include "db/database_value.h"

#include <QLocale>

namespace tavlin {

std::optional<qint64> DatabaseValue::integer() const {
    if (auto v = std::get_if<qint64>(&storage_)) return *v;
    return std::nullopt;
}

std::optional<double> DatabaseValue::real() const {
    if (auto v = std::get_if<double>(&storage_)) return *v;
    // An integer beyond 2^53 in magnitude may be rounded here.
    if (auto v = std::get_if<qint64>(&storage_)) return double(*v);
    return std::nullopt;
}

std::optional<QString> DatabaseValue::text() const {
    if (auto v = std::get_if<QString>(&storage_)) return *v;
    if (auto v = std::get_if<Utf8>(&storage_)) return QString::fromUtf8(v->bytes);
    return std::nullopt;
}

std::optional<QByteArray> DatabaseValue::blob() const {
    if (auto v = std::get_if<QByteArray>(&storage_)) return *v;
    return std::nullopt;
}

QString DatabaseValue::description() const {
    switch (type()) {
        case Type::Null:
            return QStringLiteral("NULL");
        case Type::Integer:
            return QString::number(*integer());
        case Type::Real:
            // The fewest digits that read back as the same double: 0.1 prints as 0.1.
            return QString::number(std::get<double>(storage_), 'g', QLocale::FloatingPointShortest);
        // Goes through text() because this case covers both QString and Utf8 storage. Inner quotes
        // are doubled: it's becomes 'it''s'.
        case Type::Text: {
            QString text = *this->text();
            return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'';
        }
        case Type::Blob:
            return QStringLiteral("x'") + QString::fromLatin1(std::get<QByteArray>(storage_).toHex()) + u'\'';
    }
    return {};
}

}  // namespace tavlin
