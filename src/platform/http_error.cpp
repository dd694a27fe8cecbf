/*
 * Builds HttpError values and their readable text. The named factories and the public constructor
 * all end in the private constructor, which fills the payload a case does not use with neutral
 * values.
 */
#include "platform/http_error.h"

#include <array>

namespace tavlin {

namespace {

// The enumerator's value is the index, so the names must keep the order of HttpError::Transport:
// timedOut is 4 and picks the fifth name. A new enumerator needs its name at the same position.
const char* transportName(HttpError::Transport why) {
    static constexpr std::array names{
        "unknown",        "cancelled",           "badURL",         "unsupportedURL",         "timedOut",
        "cannotFindHost", "cannotConnectToHost", "connectionLost", "secureConnectionFailed", "certificateUntrusted",
    };
    return names[static_cast<size_t>(why)];
}

}  // namespace

HttpError::HttpError(Case value) : HttpError(value, Transport::unknown, 0) {}

HttpError::HttpError(Case value, Transport why, int status) : case_(value), transport_(why), status_(status) {
    // Built once the other members are set, because description() reads them. what() returns a
    // pointer into these stored bytes.
    what_ = description().toUtf8();
}

HttpError HttpError::transportFailed(Transport why) {
    return HttpError(Case::transport, why, 0);
}

HttpError HttpError::unsuccessful(int status) {
    return HttpError(Case::status, Transport::unknown, status);
}

HttpError HttpError::proxyRefused(int status) {
    return HttpError(Case::proxyRefused, Transport::unknown, status);
}

QString HttpError::description() const {
    switch (case_) {
        case Case::transport:
            return QStringLiteral("transport(%1)").arg(QLatin1String(transportName(transport_)));
        case Case::invalidAnswer:
            return QStringLiteral("invalidAnswer");
        case Case::status:
            return QStringLiteral("status(%1)").arg(status_);
        case Case::proxyRefused:
            return QStringLiteral("proxyRefused(%1)").arg(status_);
        case Case::unavailable:
            return QStringLiteral("unavailable");
    }
    return {};
}

}  // namespace tavlin
