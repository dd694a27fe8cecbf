#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <utility>

class QObject;

namespace tavlin {

// One GET through the program's HTTP client (HttpExchange::get, given by the composition), for the services that
// fetch from outside (place search, map tiles, updates): the body of a successful answer, at most `limit` bytes,
// within `deadline`; throws the client's HttpError on any failure (a double may throw any std::exception). The request
// ends with `owner`, and the call then never resumes.
using HttpFetch =
    std::function<QCoro::Task<QByteArray>(QUrl url, QList<std::pair<QByteArray, QByteArray>> fields, qint64 limit,
                                          std::chrono::milliseconds deadline, QObject* owner)>;

}  // namespace tavlin
