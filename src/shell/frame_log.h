#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavlin {

// The frames the windows show, as the screen shows them: after each repaint of a window, the picture its backing
// store holds (what was flushed to the screen) is compared with the one the window showed before, and a new picture
// is reported. Paints alone miss changes: a widget that paints its whole area and is moved (a list pushed down by a
// banner above it) is copied to its new place without a paint of its own. For the test probe; it watches every
// window of the application from its construction on.
class FrameLog : public QObject {
public:
    struct Frame {
        QWidget* window;
        double at;       // the repaint's time in milliseconds of the monotonic clock (std::chrono::steady_clock)
        size_t picture;  // a hash of the window's pixels
    };
    explicit FrameLog(std::function<void(const Frame&)> onFrame, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Compares the window's picture with its last, once the repaint under way has been flushed.
    void check(QWidget* window);

    std::function<void(const Frame&)> onFrame_;
    struct Shown {
        QPointer<QWidget> window;
        double repaintedAt = 0;  // the latest paint in it
        bool pending = false;    // a comparison is queued
        std::optional<size_t> picture;
    };
    QHash<QWidget*, Shown> windows_;
};

}  // namespace tavlin
