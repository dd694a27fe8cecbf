#pragma once

class QWindow;

namespace tavlin {

// Asks the window manager to show `window` on every workspace (the EWMH sticky state and the all-desktops
// desktop number), where the platform is X11; elsewhere nothing is done. Call it once the window exists and
// again after it is shown: before mapping the desktop number is written on the window, after mapping the
// window manager is asked. True when the requests were sent (the window manager may still ignore them).
bool showOnAllWorkspaces(QWindow* window);

}  // namespace tavlin
