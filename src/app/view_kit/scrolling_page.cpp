#include "app/view_kit/scrolling_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tavlin::ScrollingPage {

QVBoxLayout* install(QWidget* page, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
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

}  // namespace tavlin::ScrollingPage
