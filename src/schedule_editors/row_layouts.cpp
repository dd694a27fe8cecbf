/*
 * Gives a row a fresh layout on each call: the host's old layout object is deleted, a new one with
 * the same insets takes its place, and the row's widgets are added again. The two row builders
 * choose their arrangement by `stacked` and end with `settle`; whoever fills a `line` by hand has
 * to call `settle` afterwards.
 */
#include "schedule_editors/row_layouts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavlin::RowLayouts {

namespace {

QVBoxLayout* column(QWidget* host, int spacing) {
    delete host->layout();  // the widgets stay; only their arrangement goes
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

QHBoxLayout* line(QWidget* host) {
    // Qt refuses a second layout on a widget that still has one, so the old one goes first.
    delete host->layout();
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(12);
    return layout;
}

void labelled(QWidget* host, QLabel* label, QWidget* control, bool stacked) {
    if (stacked) {
        QVBoxLayout* layout = column(host, 4);
        layout->addWidget(label, 0, Qt::AlignLeft);
        layout->addWidget(control);
    } else {
        QHBoxLayout* layout = line(host);
        layout->addWidget(label);
        layout->addStretch(1);
        layout->addWidget(control);
    }
    settle(host);
}

void switched(QWidget* host, QLabel* title, QWidget* picker, QCheckBox* toggle, bool stacked) {
    if (stacked) {
        QVBoxLayout* layout = column(host, 8);
        // Made without a parent, since `host` already has its layout; `addLayout` passes it to the
        // column. In this branch the name hides the function `line`.
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(title, 1);
        line->addWidget(toggle);
        layout->addLayout(line);
        layout->addWidget(picker);
    } else {
        QHBoxLayout* layout = line(host);
        layout->addWidget(title);
        layout->addStretch(1);
        layout->addWidget(picker);
        layout->addWidget(toggle);
    }
    settle(host);
}

void settle(QWidget* host) {
    // A layout set on a shown widget places nothing until it is activated.
    if (host->layout()) host->layout()->activate();
    host->updateGeometry();
}

}  // namespace tavlin::RowLayouts
