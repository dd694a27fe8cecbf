#pragma once

#include <QString>
#include <QUrl>

namespace tavlin {

// The base URL of the product's server.
namespace ServerAddress {

// The built-in server.
QUrl defaultURL();

// The configured address when it is an absolute https URL, or an http URL of a loopback host
// (127.0.0.0/8, ::1, "localhost": a server of our own on this machine); anything else, an empty
// text included, gives the default server. A refused http address is logged (without its path or query).
QUrl resolve(const QString& configured);

// Whether a host name is this machine's loopback.
bool isLoopback(const QString& host);

}  // namespace ServerAddress

}  // namespace tavlin
