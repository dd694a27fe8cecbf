/*
 * Finds header fields by a linear scan that ignores letter case, the first match winning.
 */
#include "platform/http_message.h"

namespace tavlin {

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& [field, current] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            // The field keeps its place and its earlier spelling; only the value changes.
            current = value;
            return;
        }
    headers.append({name, value});
}

// A field set to an empty value is still returned, so it counts as present.
std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const {
    for (const auto& [field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto& [field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

}  // namespace tavlin
