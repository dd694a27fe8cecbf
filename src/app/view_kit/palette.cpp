/*
 * Decides whether the interface is drawn light or dark and resolves the named colours to match.
 * The desktop's preference, taken from GTK_THEME or the settings portal, goes into
 * setDesktopScheme(), which may replace the application palette; update() then derives the
 * appearance from palette and preference and signals a flip. The colour accessors read this shared
 * state at each call, so a colour kept by a caller does not follow a later switch.
 */
#include "app/view_kit/palette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEvent>
#include <QStyle>

namespace tavlin {

QColor PaletteColor::resolve(Appearance appearance) const {
    const std::uint32_t value = appearance == Appearance::dark ? dark : light;
    // Takes the value apart byte by byte: 0x2F5BD3 gives red 0x2F, green 0x5B and blue 0xD3.
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

namespace {
QColor current(const PaletteColor& color) {
    return color.resolve(AppearanceState::shared().appearance());
}
}  // namespace

QColor Palette::accent() {
    return current(accentPair);
}
QColor Palette::accentFill() {
    return current(accentFillPair);
}
QColor Palette::alarm() {
    return current(alarmPair);
}
QColor Palette::event() {
    return current(eventPair);
}
QColor Palette::note() {
    return current(notePair);
}
QColor Palette::ok() {
    return current(okPair);
}
QColor Palette::warn() {
    return current(warnPair);
}

Appearance appearanceFor(const QPalette& windowPalette, DesktopColorScheme desktop) {
    switch (desktop) {
        case DesktopColorScheme::preferDark:
            return Appearance::dark;
        case DesktopColorScheme::preferLight:
            return Appearance::light;
        case DesktopColorScheme::none:
            break;
    }
    // The dark palette's own window colour 0x2B2B2E has a lightness of about 44 (midway between 43
    // and 46), so it counts as dark here too.
    return windowPalette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? Appearance::dark
                                                                                     : Appearance::light;
}

DesktopColorScheme colorSchemeFromGtkTheme(const QString& gtkTheme) {
    // Only a variant after the last colon counts: "Adwaita:dark" prefers dark, while
    // "Adwaita-dark" has no colon and says nothing.
    const qsizetype colon = gtkTheme.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return DesktopColorScheme::none;
    const QString variant = gtkTheme.mid(colon + 1).trimmed().toLower();
    if (variant == QLatin1String("dark")) return DesktopColorScheme::preferDark;
    if (variant == QLatin1String("light")) return DesktopColorScheme::preferLight;
    return DesktopColorScheme::none;
}

QPalette darkWindowPalette() {
    QPalette p;
    const QColor window(0x2B, 0x2B, 0x2E), base(0x1F, 0x1F, 0x22), text(0xEC, 0xEC, 0xEE);
    const QColor disabledText(0x80, 0x80, 0x86);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x27, 0x27, 0x2A));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9F));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4F));
    p.setColor(QPalette::Midlight, QColor(0x3F, 0x3F, 0x44));
    p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Dark, QColor(0x19, 0x19, 0x1B));
    p.setColor(QPalette::Shadow, Qt::black);
    // Resolved for dark explicitly, not through Palette::accentFill(): setDesktopScheme() builds
    // this palette before update() runs, when the current appearance may still be light.
    p.setColor(QPalette::Highlight, Palette::accentFillPair.resolve(Appearance::dark));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, Palette::accentPair.resolve(Appearance::dark));
    p.setColor(QPalette::LinkVisited, Palette::accentPair.resolve(Appearance::dark));
    // The calls without a group set the colour for all groups, so the disabled ones have to come
    // after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return p;
}

AppearanceState& AppearanceState::shared() {
    // Created on first use and never deleted, so no static destructor runs on this QObject after
    // the application object is gone.
    static AppearanceState* state = new AppearanceState;
    return *state;
}

AppearanceState::AppearanceState() {
    // The filter is installed only here, so the first call of shared() has to come after the
    // application object exists for later palette changes to be noticed.
    if (qApp) qApp->installEventFilter(this);
    update();
}

bool AppearanceState::eventFilter(QObject* watched, QEvent* event) {
    // A palette change that setDesktopScheme() makes itself is passed over, since it calls
    // update() once the palette is in place. The event is only observed and goes on to the
    // application.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applyingPalette_) update();
    return QObject::eventFilter(watched, event);
}

void AppearanceState::setDesktopScheme(DesktopColorScheme scheme) {
    desktop_ = scheme;
    // Palette and style belong to QApplication, so without one only the preference is stored. With
    // no preference the palette stays as it is and update() judges it by its window colour.
    if (qobject_cast<QApplication*>(qApp) && scheme != DesktopColorScheme::none) {
        // The application's own palette of the wanted scheme, also where the desktop's is already of that scheme:
        // a desktop theme that hands over only some colours (a font but no colour scheme) must not leave the
        // windows in another grey, and one of the same greys must not leave its own selection colour in place of
        // the accent.
        const Appearance wanted = appearanceFor(QApplication::palette(), scheme);
        const QPalette own =
            wanted == Appearance::dark ? darkWindowPalette() : QApplication::style()->standardPalette();
        // An equal palette is not set again, which spares the widgets a palette change that alters
        // nothing.
        if (QApplication::palette() != own) {
            applyingPalette_ = true;
            QApplication::setPalette(own);
            applyingPalette_ = false;
        }
    }
    update();
}

void AppearanceState::update() {
    const QPalette palette = qobject_cast<QApplication*>(qApp) ? QApplication::palette() : QPalette();
    const Appearance next = appearanceFor(palette, desktop_);
    if (next == appearance_) return;
    // Stored before the signal, so that a slot reading a Palette colour already gets the new
    // appearance.
    appearance_ = next;
    Q_EMIT changed();
}

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

DesktopColorScheme schemeFromPortalValue(const QVariant& value) {
    QVariant v = value;
    // The portal wraps the value in one or two variants depending on its version.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint code = v.toUInt(&ok);
    // A value that is no number, or a code other than 1 and 2, counts as no preference.
    if (!ok) return DesktopColorScheme::none;
    if (code == 1) return DesktopColorScheme::preferDark;
    if (code == 2) return DesktopColorScheme::preferLight;
    return DesktopColorScheme::none;
}
}  // namespace

void AppearanceState::followDesktop() {
    // GTK_THEME gives the starting answer, which a preference published by the portal replaces. A
    // portal that fails, times out or answers "none" leaves it standing.
    DesktopColorScheme scheme = colorSchemeFromGtkTheme(qEnvironmentVariable("GTK_THEME"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage read =
            QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
        read << appearanceGroup << schemeKey;
        // Blocks the calling thread for at most half a second, so a portal that hangs cannot hold
        // up the caller for longer.
        const QDBusMessage reply = bus.call(read, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const DesktopColorScheme published = schemeFromPortalValue(reply.arguments().constFirst());
            if (published != DesktopColorScheme::none) scheme = published;
        }
        // Connected whether or not the read succeeded, so later changes can still arrive. The slot
        // is found by its signature as text, which has to match the declaration in the header.
        bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    }
    setDesktopScheme(scheme);
}

void AppearanceState::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal reports changes of other settings as well. Unlike at the first read, a change to
    // "none" is passed on and clears the preference.
    if (group != appearanceGroup || key != schemeKey) return;
    setDesktopScheme(schemeFromPortalValue(value.variant()));
}

}  // namespace tavlin
