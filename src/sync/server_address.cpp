/*
 * Decides which server to sync with: the default for a blank setting, the configured URL if it is
 * acceptable, otherwise a refusal with its reason. A refused setting never falls back to the
 * default server.
 */
#include "sync/server_address.h"

#include <QHostAddress>
#include <QLoggingCategory>

namespace tavlin::ServerAddress {

namespace {
Q_LOGGING_CATEGORY(logServer, "velmora.sync")
}

QUrl defaultURL() {
    return QUrl(QStringLiteral("https://api.velmora.app/"));
}

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // QHostAddress reads only literal addresses and looks up no names, so any other host name is
    // not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString origin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

Choice resolve(const QString& configured) {
    const QString text = configured.trimmed();
    if (text.isEmpty()) return {defaultURL(), std::nullopt};
    const QUrl url(text, QUrl::StrictMode);
    Choice choice;
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        choice.refusal = Refusal{QStringLiteral("the configured server address is not an absolute URL"), std::nullopt};
    } else {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host())))
            return {url, std::nullopt};
        // Only the origin goes into the message, which keeps a user name, password or query in the
        // URL out of the log.
        choice.refusal =
            Refusal{QStringLiteral("the configured server %1 is neither https nor on this machine").arg(origin(url)),
                    origin(url)};
    }
    qCWarning(logServer).noquote() << choice.refusal->reason + QStringLiteral("; sync is off until it is corrected");
    return choice;
}

}  // namespace tavlin::ServerAddress
