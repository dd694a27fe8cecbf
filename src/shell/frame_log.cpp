/*
 * Reports a window's picture when a repaint has changed it. The application-wide event filter
 * files each paint or update request under the widget's top-level window and queues one check for
 * it. The check hashes the backing store's image and calls onFrame_ if the hash is new for that
 * window.
 */
#include "shell/frame_log.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QTimer>

#include <chrono>

namespace tavlin {

namespace {

double monotonicMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

FrameLog::FrameLog(std::function<void(const Frame&)> onFrame, QObject* parent)
    : QObject(parent), onFrame_(std::move(onFrame)) {
    qApp->installEventFilter(this);
}

bool FrameLog::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() != QEvent::Paint && event->type() != QEvent::UpdateRequest) || !watched->isWidgetType())
        return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    Shown& shown = windows_[window];
    shown.window = window;
    // Later paints before the check overwrite this, so a frame carries the time of the last one.
    shown.repaintedAt = monotonicMs();
    if (!shown.pending) {
        shown.pending = true;
        // Queued: the repaint in progress paints every widget it covers and flushes before this runs.
        QTimer::singleShot(0, this, [this, window] { check(window); });
    }
    return false;
}

void FrameLog::check(QWidget* window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    Shown& shown = *found;
    shown.pending = false;
    // The raw pointer is only a key; the QPointer tells whether the window still exists before it
    // is dereferenced below.
    if (!shown.window) {
        windows_.erase(found);
        return;
    }
    QBackingStore* store = window->backingStore();
    // Only a backing store that paints into a QImage can be read; for others nothing is reported.
    const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (!image || image->isNull()) return;
    const size_t picture = qHashBits(image->constBits(), size_t(image->sizeInBytes()));
    if (shown.picture == picture) return;
    shown.picture = picture;
    onFrame_(Frame{window, shown.repaintedAt, picture});
}

}  // namespace tavlin
