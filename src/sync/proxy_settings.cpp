/*
 * Chooses the proxy for a URL, from the environment first and from the desktop's settings only
 * when none of the proxy variables is set. WebSocket URLs are first mapped to their HTTP
 * counterparts, so both sources treat them alike. The no_proxy list is checked before either
 * source is used. An empty result means that no proxy was chosen, which is also what a variable
 * with an unusable value gives: it does not fall through to the desktop.
 */
#include "sync/proxy_settings.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QtGlobal>

namespace tavlin {

namespace {

constexpr int defaultPort = 1080;

// The first of the names set to a value that is not empty.
QByteArray firstSet(const ProxySettings::Variables& variables, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // A value of nothing but white space counts as unset, so the next name gets its turn.
        const QByteArray value = variables(name).trimmed();
        if (!value.isEmpty()) return value;
    }
    return {};
}

// The host of a no_proxy entry: without brackets, a port, a leading "*" or dot, in lower case.
QString entryHost(QString entry) {
    entry = entry.trimmed().toLower();
    if (entry.startsWith(QLatin1Char('['))) {
        // "[::1]:8080" has its closing bracket at index 4, so three characters from index 1 are
        // kept: "::1".
        const qsizetype end = entry.indexOf(QLatin1Char(']'));
        return end < 0 ? entry.mid(1) : entry.mid(1, end - 1);
    }
    // One colon is a port; more are an IPv6 address without brackets.
    if (entry.count(QLatin1Char(':')) == 1) entry.truncate(entry.indexOf(QLatin1Char(':')));
    // "*.example.com" and ".example.com" both end as "example.com", which the caller matches
    // against the domain itself as well as its subdomains.
    if (entry.startsWith(QLatin1String("*."))) entry.remove(0, 2);
    while (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
    return entry;
}

bool bypassed(const QString& host, const QByteArray& noProxy) {
    const QString name = host.toLower();
    // Commas and white space both separate entries. "a.com, b.com" becomes "a.com,,b.com", and the
    // empty piece between is skipped below.
    for (const QByteArray& raw : noProxy.simplified().replace(' ', ',').split(',')) {
        const QString entry = QString::fromUtf8(raw).trimmed();
        if (entry.isEmpty()) continue;
        if (entry == QLatin1String("*")) return true;
        const QString domain = entryHost(entry);
        if (domain.isEmpty()) continue;
        // The added dot keeps the match on a label boundary: "example.com" covers
        // "api.example.com" but not "myexample.com".
        if (name == domain || name.endsWith(QLatin1Char('.') + domain)) return true;
        // Addresses are compared by value, since one address has several spellings: an entry
        // "0:0:0:0:0:0:0:1" matches the host "::1".
        const QHostAddress address(name);
        if (!address.isNull() && address.isEqual(QHostAddress(domain))) return true;
    }
    return false;
}

std::optional<ProxyRoute> parse(const QByteArray& value) {
    const QByteArray text = value.contains("://") ? value : "http://" + value;
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    ProxyRoute route;
    route.scheme = url.scheme().toLower().toLatin1();
    route.host = url.host();
    route.port = url.port(defaultPort);
    // Credentials are stored decoded ("p%40ss" becomes "p@ss"), because `authorization` encodes
    // the plain text.
    route.user = url.userName(QUrl::FullyDecoded);
    route.password = url.password(QUrl::FullyDecoded);
    return route;
}

// What the desktop's settings name for `url`, as Qt's system proxy look-up gives it.
std::optional<ProxyRoute> fromDesktop(const QUrl& url) {
    // The proxies are tried in the order Qt lists them. An entry for a direct connection ends the
    // search, so later proxies are not used; a type with no scheme here, or an entry without a
    // host, is passed over.
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))) {
        QByteArray scheme;
        if (proxy.type() == QNetworkProxy::HttpProxy)
            scheme = "http";
        else if (proxy.type() == QNetworkProxy::Socks5Proxy)
            scheme = "socks5h";
        else if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
            break;
        else
            continue;
        if (proxy.hostName().isEmpty()) continue;
        return ProxyRoute{scheme, proxy.hostName(), proxy.port() > 0 ? int(proxy.port()) : defaultPort, proxy.user(),
                          proxy.password()};
    }
    return std::nullopt;
}

QUrl asHttp(QUrl url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    else if (scheme == QLatin1String("ws"))
        url.setScheme(QStringLiteral("http"));
    return url;
}

constexpr const char* proxyNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                      "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};

}  // namespace

// Carries no credentials; those are given separately by `authorization`. QUrl adds the brackets an
// IPv6 host needs.
QByteArray ProxyRoute::address() const {
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(host);
    url.setPort(port);
    return url.toEncoded();
}

QByteArray ProxyRoute::authorization() const {
    // An empty result stands for no credentials at all; a user without a password still gives a
    // value, with nothing after the colon.
    if (user.isEmpty() && password.isEmpty()) return {};
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

// Leaves out the user and password. An IPv6 host is bracketed so that its colons stay apart from
// the port's: "[::1]:1080".
QString ProxyRoute::shown() const {
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') +
           QString::number(port);
}

std::optional<ProxyRoute> ProxySettings::fromVariables(const QUrl& target, const Variables& variables) {
    const QUrl url = asHttp(target);
    if (bypassed(url.host(), firstSet(variables, {"no_proxy", "NO_PROXY"}))) return std::nullopt;
    const bool secure = url.scheme().toLower() == QLatin1String("https");
    QByteArray value = secure ? firstSet(variables, {"https_proxy", "HTTPS_PROXY"})
                              : firstSet(variables, {"http_proxy", "HTTP_PROXY"});
    // The general variable counts only when the one for the URL's own scheme is unset.
    if (value.isEmpty()) value = firstSet(variables, {"all_proxy", "ALL_PROXY"});
    if (value.isEmpty()) return std::nullopt;
    return parse(value);
}

std::optional<ProxyRoute> ProxySettings::forUrl(const QUrl& target) {
    const auto environment = [](const char* name) { return qgetenv(name); };
    const QUrl url = asHttp(target);
    // One set variable is enough to rule out the desktop's settings, even when it is for the other
    // scheme and this URL then gets no proxy.
    for (const char* name : proxyNames)
        if (!environment(name).trimmed().isEmpty()) return fromVariables(url, environment);
    if (bypassed(url.host(), firstSet(environment, {"no_proxy", "NO_PROXY"}))) return std::nullopt;
    return fromDesktop(url);
}

}  // namespace tavlin
