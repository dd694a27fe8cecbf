#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace tavlin {

// One HTTP request as the program's HTTP client takes it: method, URL, header fields in the order they were set,
// optional body and time-out.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout{30000};

    // Sets a field, replacing any of the same name (letter case ignored).
    void setHeader(const QByteArray& name, const QByteArray& value);
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// The status line and header fields of one HTTP answer.
struct HttpResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first field of that name, compared without regard to letter case; no value when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A whole answer: its body and its status and header fields, whatever the status.
struct HttpResult {
    QByteArray data;
    HttpResponse response;
};

}  // namespace tavlin
