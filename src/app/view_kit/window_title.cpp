/*
 * Sets a window's title from a callback and calls it again on each language change, through an
 * event filter that the window owns as its child.
 */
#include "app/view_kit/window_title.h"

#include <QEvent>
#include <QWidget>

namespace tavlin {

namespace {

class WindowTitleFollower : public QObject {
public:
    WindowTitleFollower(QWidget* window, std::function<QString()> title)
        : QObject(window), window_(window), title_(std::move(title)) {
        window->installEventFilter(this);
        window->setWindowTitle(title_());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::LanguageChange) window_->setWindowTitle(title_());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    std::function<QString()> title_;
};

}  // namespace

void followWindowTitle(QWidget* window, std::function<QString()> title) {
    // Nothing needs to keep the pointer: the constructor makes the window the parent, which
    // deletes the follower.
    new WindowTitleFollower(window, std::move(title));
}

}  // namespace tavlin
