#include "app/view_kit/scrolling_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace tavlin::ScrollingPage {

namespace {

// A page scrolls up and down only: it is never narrower than its content needs (the window widens to hold it,
// within the screen), so at a large text size nothing ends under a sideways scroll bar.
class PageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override {
        QSize least = QScrollArea::minimumSizeHint();
        if (const QWidget* content = widget())
            least.setWidth(std::max(least.width(), content->minimumSizeHint().width() +
                                                       verticalScrollBar()->sizeHint().width() + 2 * frameWidth()));
        return least;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content's column changed: what the page needs may have changed with it.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

QVBoxLayout* install(QWidget* page, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(pageMargin, 12, pageMargin, 16);
    column->setSpacing(spacing);
    return column;
}

void layOutNow(QVBoxLayout* column) {
    QWidget* content = column->parentWidget();
    if (!content) return;
    column->activate();
    for (QWidget* up = content->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            // What the scroll area does on the request the column posts to it, done at once.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(scroll, &request);
            return;
        }
    }
}

void addTitleGap(QBoxLayout* header, QWidget* page) {
    auto* gap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    header->addSpacerItem(gap);
    // Follows the page's font: a change of the desktop's text size reaches every page as a font change.
    struct Follower : QObject {
        Follower(QBoxLayout* header, QSpacerItem* gap, QWidget* page) : QObject(page), header(header), gap(gap) {
            page->installEventFilter(this);
            follow(page);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::FontChange) follow(static_cast<QWidget*>(watched));
            return false;
        }
        void follow(const QWidget* page) {
            gap->changeSize(QFontMetrics(page->font()).height(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            header->invalidate();
        }
        QBoxLayout* header;
        QSpacerItem* gap;
    };
    new Follower(header, gap, page);
}

}  // namespace tavlin::ScrollingPage
