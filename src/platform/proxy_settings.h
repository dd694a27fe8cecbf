#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tavlin {

// A proxy that connections to a server go through.
struct ProxyRoute {
    QByteArray scheme;  // "http" (also for a proxy named without a scheme), "https", "socks5", "socks5h", ...
    QString host;
    int port = 0;
    QString user;  // with the password, what the proxy is told in Proxy-Authorization (empty: nothing)
    QString password;

    bool operator==(const ProxyRoute&) const = default;
    // "scheme://host:port", without the credentials (for libcurl, which is given them apart).
    QByteArray address() const;
    // "Basic ..." for a proxy with credentials; empty without.
    QByteArray authorization() const;
    // "host:port", for logs: never the credentials.
    QString shown() const;
};

// The one reading of the proxy settings, for every connection of the program (the exchange's requests and the live
// channel's tunnel): libcurl is handed its decision and reads no variable of its own. The environment comes first, as
// curl and most tools read it: for an http (ws) URL `http_proxy`, for https (wss) `https_proxy`, then `all_proxy`, each
// name in lower case before upper case, an empty value counting as unset; a value without a scheme is an http proxy,
// one without a port is on port 1080 (as curl takes it), and "user:password@" before the host gives the credentials
// (percent-decoded). `no_proxy` (or `NO_PROXY`), a list separated by commas or spaces, sends the URL's host direct when
// it is "*", the host itself, or a domain the host is in (".example.com", "example.com" and "*.example.com" alike;
// letter case and a trailing dot ignored; a port on an entry is not compared); a host that is an address goes direct
// when an entry is that address or a range it is in
// ("127.0.0.0/8", "fd00::/8", "[::1]"), as libcurl reads them (names never match an address). With none of the proxy
// variables set, the desktop's settings (through Qt's system proxy look-up) decide.
namespace ProxySettings {

using Variables = std::function<QByteArray(const char* name)>;

// The proxy for `url` (schemes http, https, ws, wss); no value for a direct connection.
std::optional<ProxyRoute> forUrl(const QUrl& url);
// The same from the environment `variables` gives (an empty value: unset), without the desktop's settings.
std::optional<ProxyRoute> fromVariables(const QUrl& url, const Variables& variables);

}  // namespace ProxySettings

}  // namespace tavlin
