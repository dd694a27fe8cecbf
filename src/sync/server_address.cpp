#include "sync/server_address.h"

#include <QHostAddress>
#include <QLoggingCategory>

namespace tavlin::ServerAddress {

namespace {
Q_LOGGING_CATEGORY(logServer, "velmora.sync")
}

QUrl defaultURL() { return QUrl(QStringLiteral("https://api.velmora.app/")); }

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl resolve(const QString& configured) {
    const QString text = configured.trimmed();
    if (text.isEmpty()) return defaultURL();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        qCWarning(logServer) << "the configured server address is not an absolute URL; using the default server";
        return defaultURL();
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return url;
    if (scheme == QLatin1String("http") && isLoopback(url.host())) return url;
    qCWarning(logServer).noquote() << "the configured server" << scheme + QStringLiteral("://") + url.host()
                                   << "is not https; using the default server";
    return defaultURL();
}

}  // namespace tavlin::ServerAddress
