#include "platform/proxy_settings.h"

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
        const QByteArray value = variables(name).trimmed();
        if (!value.isEmpty()) return value;
    }
    return {};
}

// The host of a no_proxy entry: without brackets, a port, a leading "*" or dot, a trailing dot, in lower case.
QString entryHost(QString entry) {
    entry = entry.trimmed().toLower();
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype end = entry.indexOf(QLatin1Char(']'));
        return end < 0 ? entry.mid(1) : entry.mid(1, end - 1);
    }
    // One colon is a port; more are an IPv6 address without brackets.
    if (entry.count(QLatin1Char(':')) == 1) entry.truncate(entry.indexOf(QLatin1Char(':')));
    if (entry.startsWith(QLatin1String("*."))) entry.remove(0, 2);
    while (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
    if (entry.endsWith(QLatin1Char('.'))) entry.chop(1);
    return entry;
}

// Whether the address `host` is the entry's address or in its range ("10.0.0.0/8", "fd00::/8"). As libcurl 7.88 reads
// an entry for an address: an address only ever meets addresses of its own family, never names; no prefix length, or
// one that is no number, means the whole address; a prefix longer than the address matches nothing. Where libcurl
// 7.88 errs, the range is read as written: "/0" is every address (libcurl: only the address itself), and an IPv6
// prefix that ends inside a byte compares that byte's first bits (libcurl: their inverse).
bool inRange(const QHostAddress& host, const QString& entry) {
    QString network = entry;
    int bits = -1;
    if (const qsizetype slash = entry.indexOf(QLatin1Char('/')); slash >= 0) {
        network = entry.left(slash);
        // As atoi: the leading digits, none for 0.
        const QString digits = entry.mid(slash + 1);
        qsizetype count = 0;
        while (count < digits.size() && count < 4 && digits[count].isDigit()) ++count;
        bits = count == 0 ? -1 : digits.left(count).toInt();
    }
    if (network.startsWith(QLatin1Char('[')) && network.endsWith(QLatin1Char(']')))
        network = network.mid(1, network.size() - 2);
    const QHostAddress address(network);
    if (address.isNull() || address.protocol() != host.protocol()) return false;
    const int length = host.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    if (bits < 0) bits = length;
    if (bits > length) return false;
    return host.isInSubnet(address, bits);
}

bool bypassed(const QString& host, const QByteArray& noProxy) {
    QString name = host.toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) name = name.mid(1, name.size() - 2);
    const QHostAddress address(name);
    // A name (not an address) is compared without its trailing dot.
    const bool isAddress = !address.isNull() && (address.protocol() == QAbstractSocket::IPv4Protocol ||
                                                 address.protocol() == QAbstractSocket::IPv6Protocol);
    if (!isAddress && name.endsWith(QLatin1Char('.'))) name.chop(1);
    for (const QByteArray& raw : noProxy.simplified().replace(' ', ',').split(',')) {
        const QString entry = QString::fromUtf8(raw).trimmed();
        if (entry.isEmpty()) continue;
        if (entry == QLatin1String("*")) return true;
        if (isAddress) {
            if (inRange(address, entry.contains(QLatin1Char('/')) ? entry.toLower() : entryHost(entry))) return true;
            continue;
        }
        const QString domain = entryHost(entry);
        if (domain.isEmpty()) continue;
        if (name == domain || name.endsWith(QLatin1Char('.') + domain)) return true;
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
    route.user = url.userName(QUrl::FullyDecoded);
    route.password = url.password(QUrl::FullyDecoded);
    return route;
}

// What the desktop's settings name for `url`, as Qt's system proxy look-up gives it.
std::optional<ProxyRoute> fromDesktop(const QUrl& url) {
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

QByteArray ProxyRoute::address() const {
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(host);
    url.setPort(port);
    return url.toEncoded();
}

QByteArray ProxyRoute::authorization() const {
    if (user.isEmpty() && password.isEmpty()) return {};
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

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
    if (value.isEmpty()) value = firstSet(variables, {"all_proxy", "ALL_PROXY"});
    if (value.isEmpty()) return std::nullopt;
    return parse(value);
}

std::optional<ProxyRoute> ProxySettings::forUrl(const QUrl& target) {
    const auto environment = [](const char* name) { return qgetenv(name); };
    const QUrl url = asHttp(target);
    for (const char* name : proxyNames)
        if (!environment(name).trimmed().isEmpty()) return fromVariables(url, environment);
    if (bypassed(url.host(), firstSet(environment, {"no_proxy", "NO_PROXY"}))) return std::nullopt;
    return fromDesktop(url);
}

}  // namespace tavlin
