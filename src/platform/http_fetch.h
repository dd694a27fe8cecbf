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

// One GET through the program's HTTP client (given by the layer that has it), for the services of this layer that
// fetch from outside (place search, updates): the body of a successful answer, at most `limit` bytes, within
// `deadline`; throws a std::exception on any failure. The request ends with `owner`, and the call then never
// resumes.
using HttpFetch =
    std::function<QCoro::Task<QByteArray>(QUrl url, QList<std::pair<QByteArray, QByteArray>> fields, qint64 limit,
                                          std::chrono::milliseconds deadline, QObject* owner)>;

}  // namespace tavlin
