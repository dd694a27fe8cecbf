/*
 * Tracks whether the desktop wants less motion, judged from three settings read through the
 * settings portal on D-Bus. followDesktop() asks for each once and subscribes to changes; both the
 * replies and the later signals are interpreted by asksForReducedMotion(), and the outcome reaches
 * the views through setReduced().
 */
#include "app/view_kit/reduced_motion.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tavlin {

namespace {

const QString kMotionPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kMotionPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kMotionPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

struct MotionSetting {
    const char* group;
    const char* key;
};
// asksForReducedMotion() picks its rule by position in this table, so reordering the entries would
// apply the wrong rule to a setting.
const MotionSetting settings[] = {
    {"org.freedesktop.appearance", "reduced-motion"},
    {"org.gnome.desktop.interface", "enable-animations"},
    {"org.kde.kdeglobals.KDE", "AnimationDurationFactor"},
};

// The portal wraps a value in one or two variants depending on its version.
QVariant unwrapped(const QVariant& value) {
    QVariant v = value;
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}

}  // namespace

ReducedMotion& ReducedMotion::shared() {
    static ReducedMotion* state = new ReducedMotion;
    return *state;
}

void ReducedMotion::setReduced(bool reduced) {
    if (reduced == reduced_) return;
    // Stored before the signal, so slots that call reduced() see the new value.
    reduced_ = reduced;
    Q_EMIT changed();
}

std::optional<bool> ReducedMotion::asksForReducedMotion(const QString& group, const QString& key,
                                                        const QVariant& value) {
    const QVariant v = unwrapped(value);
    bool ok = false;
    if (group == QLatin1String(settings[0].group) && key == QLatin1String(settings[0].key)) {
        const uint code = v.toUInt(&ok);
        // Only 1 asks for less motion; any other number is a clear "no", not a missing answer.
        if (ok) return code == 1;
    } else if (group == QLatin1String(settings[1].group) && key == QLatin1String(settings[1].key)) {
        // Only a real boolean counts, and its sense is turned round: animations enabled means
        // motion is not reduced.
        if (v.typeId() == QMetaType::Bool) return !v.toBool();
    } else if (group == QLatin1String(settings[2].group) && key == QLatin1String(settings[2].key)) {
        // Number or numeric text will do: 0 asks for reduced motion, 0.5 merely shortens
        // animations and does not.
        const double factor = v.toDouble(&ok);
        if (ok) return factor <= 0;
    }
    return std::nullopt;
}

void ReducedMotion::followDesktop() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bool reduced = false;
    for (const MotionSetting& setting : settings) {
        QDBusMessage read = QDBusMessage::createMethodCall(kMotionPortalService, kMotionPortalPath,
                                                           kMotionPortalSettings, QStringLiteral("Read"));
        read << QString::fromLatin1(setting.group) << QString::fromLatin1(setting.key);
        // Each read may block for up to half a second, so three unanswered ones take about 1.5
        // seconds.
        const QDBusMessage reply = bus.call(read, QDBus::Block, 500);
        // No portal at all: nothing more to ask.
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            break;
        // Any other error, such as a setting this desktop does not have, only skips that setting.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        const auto asks = asksForReducedMotion(QString::fromLatin1(setting.group), QString::fromLatin1(setting.key),
                                               reply.arguments().constFirst());
        // One setting asking is enough: "reduced-motion" 0 together with "enable-animations" false
        // still gives reduced.
        if (asks && *asks) reduced = true;
    }
    bus.connect(kMotionPortalService, kMotionPortalPath, kMotionPortalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    // Set once after all the reads, so `changed` is emitted at most once here.
    setReduced(reduced);
}

void ReducedMotion::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // Settings that say nothing about motion give no answer and leave the state untouched.
    if (const auto asks = asksForReducedMotion(group, key, value.variant())) setReduced(*asks);
}

}  // namespace tavlin
