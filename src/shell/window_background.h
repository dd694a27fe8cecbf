#pragma once

#include <QObject>

class QWidget;

namespace tavlin {

// What a window shows before its first paint. On X11 a window of Qt's has no background of its own: from the moment
// the window manager maps it until the program has painted it, the window manager's frame shows whatever it fills
// its inside with (white with openbox), a white flash on a dark desktop, for as long as the first paint takes. Each
// top-level window is given its palette's background colour as the X window's own, set before the window is first
// shown and again when its palette changes: the server fills the window with it at once, then the paint comes.
// Translucent windows keep none. Nothing happens on other platforms.
class WindowBackground : public QObject {
    Q_OBJECT
public:
    // Follows every window of the application from now on (an event filter of the application).
    static void followWindows();

    // Gives the window's native X window its palette's background colour; false when there is none to give (not
    // X11, no native window yet, a translucent window).
    static bool apply(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace tavlin
