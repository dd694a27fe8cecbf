/*
 * Broadcasts the count as a D-Bus signal carrying the application's URI and a property map;
 * without a connection it does nothing.
 */
#include "platform/launcher_badge.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace tavlin {

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection connection, QString desktopId)
    : connection_(std::move(connection)), appUri_(QStringLiteral("application://") + desktopId) {}

void LauncherEntryBadge::showCount(int count) {
    if (!connection_.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QString::fromLatin1(interfaceName), QStringLiteral("Update"));
    QVariantMap properties;
    // A count of 0 or less goes out as 0 with count-visible false, so -3 hides the badge just as 0
    // does.
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count > 0 ? count : 0));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << appUri_ << properties;
    connection_.send(signal);
}

}  // namespace tavlin
