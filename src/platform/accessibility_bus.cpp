#include "platform/accessibility_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace tavlin {

namespace {
Q_LOGGING_CATEGORY(logAccessibility, "velmora.accessibility")

const QString service = QStringLiteral("org.a11y.Bus");
// Where the bridge is sent when the service does not answer: a path that cannot be a socket, so that connecting
// fails at once.
const QByteArray noBus = "unix:path=/dev/null/no-accessibility-bus";
}  // namespace

bool keepAccessibilityFromHanging(QDBusConnection bus, std::chrono::milliseconds bound) {
    // With an address of its own the bridge connects there and asks the service nothing; without a session bus, or
    // with nobody owning the name, it asks nobody.
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS") || !bus.isConnected()) return false;
    const QDBusConnectionInterface* names = bus.interface();
    if (!names || !names->isServiceRegistered(service).value()) return false;

    // The first of the bridge's own questions.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, int(bound.count()));
    // An error answer reaches the bridge as quickly as a value: only silence holds it.
    if (answer.type() != QDBusMessage::ErrorMessage ||
        (answer.errorName() != QDBusError::errorString(QDBusError::NoReply) &&
         answer.errorName() != QDBusError::errorString(QDBusError::Timeout)))
        return false;
    qputenv("AT_SPI_BUS_ADDRESS", noBus);
    qCWarning(logAccessibility).noquote()
        << QStringLiteral(
               "the desktop's accessibility service (%1) did not answer within %2 ms: accessibility is off "
               "for this run")
               .arg(service)
               .arg(bound.count());
    return true;
}

}  // namespace tavlin
