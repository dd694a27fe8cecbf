#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tavlin {

// The base URL of the product's server.
namespace ServerAddress {

// The built-in server.
QUrl defaultURL();

// A configured address that is refused: why, in a line for the console (without the address's path
// or query, which may hold secrets), and the refused origin when the address has one.
struct Refusal {
    QString reason;
    std::optional<QString> origin;
    bool operator==(const Refusal&) const = default;
};

// The server for a configured address: the built-in server for an empty text; the address itself when
// it is an absolute https URL, or an http URL of a loopback host (127.0.0.0/8, ::1, "localhost": a
// server of our own on this machine). Anything else is refused: there is then no server (never the
// built-in one in its place), and the refusal is logged.
struct Choice {
    std::optional<QUrl> url;
    std::optional<Refusal> refusal;
};
Choice resolve(const QString& configured);

// The origin of a server address ("https://host:443"): scheme and host in lower case and the port
// written out. A session belongs to the origin that issued it.
QString origin(const QUrl& url);

// Whether a host name is this machine's loopback.
bool isLoopback(const QString& host);

}  // namespace ServerAddress

}  // namespace tavlin
