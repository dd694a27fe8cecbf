/*
 * Puts an X11 window on every workspace by talking to the X server through Qt's own xcb
 * connection. The root window and three atoms are fetched first, each by a blocking round trip;
 * then either a property is written on the window or two messages go to the root, depending on
 * whether the window is visible.
 */
#include "alarms/all_workspaces.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tavlin {
namespace {

// The 0 makes the server create a name it does not know, so XCB_ATOM_NONE here means that the
// request failed. The reply belongs to the caller and has to be freed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// Takes at most five values, the size of `data32`; those not given stay zero from the initialiser.
// The two masks direct the event to the client that manages the root's children, the window
// manager.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data) event.data.data32[i++] = value;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

bool showOnAllWorkspaces(QWindow* window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return false;

    const auto id = xcb_window_t(window->winId());
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
    if (!tree) return false;
    const xcb_window_t root = tree->root;
    std::free(tree);

    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return false;
    constexpr uint32_t allDesktops = 0xFFFFFFFF;
    constexpr uint32_t add = 1, fromApplication = 1;
    if (!window->isVisible()) {
        // Read by the window manager when it maps the window.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    } else {
        // Positions carry the meaning: the desktop message takes the desktop and then the source,
        // the state message the action, two states (the second unused, so 0) and then the source.
        sendToRoot(connection, root, id, desktop, {allDesktops, fromApplication, 0, 0, 0});
        sendToRoot(connection, root, id, state, {add, sticky, 0, fromApplication, 0});
    }
    // xcb only queues requests; without the flush they could wait in its buffer.
    xcb_flush(connection);
    return true;
}

}  // namespace tavlin
