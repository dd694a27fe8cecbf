#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>

class QDBusVariant;

#include <cstdint>
#include <optional>

namespace tavlin {

// Light or dark drawing of the interface.
enum class Appearance { light, dark };

// What the desktop publishes as its colour-scheme preference ("org.freedesktop.appearance" "color-scheme":
// 0 none, 1 prefer dark, 2 prefer light).
enum class DesktopColorScheme { none, preferDark, preferLight };

// One colour of the palette: a light and a dark 0xRRGGBB value (bits 24 to 31 are ignored).
struct PaletteColor {
    std::uint32_t light;
    std::uint32_t dark;

    // The opaque sRGB colour of the value for the appearance.
    QColor resolve(Appearance appearance) const;
};

// The application's seven named colours. Each accessor resolves its pair for the current appearance
// (AppearanceState), so a widget that reads it while painting follows every switch.
struct Palette {
    static constexpr PaletteColor accentPair{0x2F5BD3, 0x7F9CFF};
    static constexpr PaletteColor accentFillPair{0x2F5BD3, 0x4169E1};
    // The light alarm orange is deep enough to read as text on the window's grey (0xE0620D gave 3.1:1).
    static constexpr PaletteColor alarmPair{0xAD4A00, 0xFF8A3D};
    static constexpr PaletteColor eventPair{0x0E8F8A, 0x40C9C2};
    static constexpr PaletteColor notePair{0x8A6D1F, 0xE0C36A};
    static constexpr PaletteColor okPair{0x1F8A4C, 0x4CC581};
    static constexpr PaletteColor warnPair{0xA96B0C, 0xE6B450};

    static QColor accent();
    static QColor accentFill();
    static QColor alarm();
    static QColor event();
    static QColor note();
    static QColor ok();
    static QColor warn();
};

// The appearance for a window palette and the desktop's preference: a published preference decides;
// without one, a window colour darker than mid-grey (HSL lightness below 128) means dark.
Appearance appearanceFor(const QPalette& windowPalette, DesktopColorScheme desktop);

// The desktop's preference from the GTK_THEME convention ("Name:dark"), for desktops without the portal.
DesktopColorScheme colorSchemeFromGtkTheme(const QString& gtkTheme);

// The Fusion palette of a dark window, applied when the desktop prefers dark but Qt drew light.
QPalette darkWindowPalette();

// The running application's appearance, on the GUI thread. It follows the application palette (every
// ApplicationPaletteChange) and, once followDesktop() ran, the desktop's colour-scheme setting; `changed` is
// emitted only when the appearance flips. Tests set the desktop preference directly and never touch a bus.
class AppearanceState : public QObject {
    Q_OBJECT
public:
    static AppearanceState& shared();

    Appearance appearance() const { return appearance_; }
    DesktopColorScheme desktopScheme() const { return desktop_; }

    // Sets the desktop's preference; when it asks for a scheme the application palette does not have, the
    // application palette becomes that scheme's (dark Fusion palette, or the style's standard light one).
    void setDesktopScheme(DesktopColorScheme scheme);

    // Reads the preference from the desktop portal on the session bus (GTK_THEME when no portal answers)
    // and follows the portal's change signal. Called once by the running application only.
    void followDesktop();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppearanceState();
    void update();
    Q_SLOT void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

    Appearance appearance_ = Appearance::light;
    DesktopColorScheme desktop_ = DesktopColorScheme::none;
    bool applyingPalette_ = false;
};

}  // namespace tavlin
