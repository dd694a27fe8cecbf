/*
 * Gives top-level windows a server-side background colour on X11. An application-wide event filter
 * sees a window being shown or its palette changing and calls `apply`, which takes the palette's
 * background colour, has it converted to a pixel value for that window's visual, and sets it
 * through Qt's own xcb connection. On other platforms the filter is never installed and `apply`
 * returns false.
 */
#include "shell/window_background.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavlin {

namespace {

// One colour channel of `value` (0-255) placed in the bits of `mask`.
std::uint32_t inMask(int value, std::uint32_t mask) {
    // A zero mask has no lowest bit: `countr_zero` would give 32, too large a shift for 32 bits.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t width = std::uint32_t(std::popcount(mask));
    // Scales 0-255 to the channel's width, with 127 added to round to the nearest step. For value
    // 128 and mask 0xf800 (5 bits, shift 11): (128 * 31 + 127) / 255 = 16, and 16 << 11 = 0x8000.
    const std::uint32_t scaled = (std::uint32_t(value) * ((1u << width) - 1) + 127) / 255;
    return (scaled << shift) & mask;
}

// The pixel of `colour` in the visual of `window` (a true-colour visual, as Qt's windows have), opaque where the
// visual has an alpha channel; none for any other visual.
std::optional<std::uint32_t> pixelOf(xcb_connection_t* connection, xcb_window_t window, const QColor& colour) {
    // Waits for the server's answer; the reply is allocated by xcb and must be released with
    // `free`, hence the deleter.
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes) return std::nullopt;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen)) {
        for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth)) {
            for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id != attributes->visual) continue;
                if (visual.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return std::nullopt;
                const std::uint32_t colours = visual.data->red_mask | visual.data->green_mask | visual.data->blue_mask;
                // Shifting a 32-bit one by 32 is undefined, so depth 32 gets its full mask
                // directly. The bits outside the colour masks are then set: with 24 colour bits,
                // depth 32 adds 0xff000000 (opaque) and depth 24 adds nothing.
                const std::uint32_t all = depth.data->depth >= 32 ? 0xffffffffu : (1u << depth.data->depth) - 1;
                return inMask(colour.red(), visual.data->red_mask) | inMask(colour.green(), visual.data->green_mask) |
                       inMask(colour.blue(), visual.data->blue_mask) | (all & ~colours);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

void WindowBackground::followWindows() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // The static is initialised once, so repeated calls install no second filter. The application
    // object must exist before the first call; it owns the follower.
    static WindowBackground* const follower = [] {
        auto* made = new WindowBackground(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(follower);
}

bool WindowBackground::apply(QWidget* window) {
    // The created attribute is tested before `winId()` below, which would otherwise force a native
    // window into being.
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created) ||
        window->testAttribute(Qt::WA_TranslucentBackground) || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return false;
    const auto id = xcb_window_t(window->winId());
    const std::optional<std::uint32_t> pixel =
        pixelOf(connection, id, window->palette().color(QPalette::Active, window->backgroundRole()));
    if (!pixel) return false;
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &*pixel);
    // xcb only queues requests; the flush sends this one now instead of with some later traffic.
    xcb_flush(connection);
    return true;
}

bool WindowBackground::eventFilter(QObject* watched, QEvent* event) {
    // A window's Show comes before it is mapped; a palette's change (the desktop turned dark) comes after.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange) &&
        watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) apply(widget);
    }
    // The event is only observed: the base class returns false, so it still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace tavlin
