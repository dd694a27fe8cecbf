#include "items/item_list_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace tavlin {

ItemListView::ItemListView(ItemRowsModel* rows, QWidget* parent)
    : QListView(parent), rows_(rows), delegate_(new ItemRowDelegate(this)) {
    setModel(rows_);
    setItemDelegate(delegate_);
    setMouseTracking(true);
    // One row height (room for the second line): the layout then never formats the texts of rows out of view.
    setUniformItemSizes(true);
    // Rows take the viewport's width, whatever it becomes (the inspector opening beside the list narrows it):
    // never a horizontal scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_Hover);
    connect(delegate_, &ItemRowDelegate::openClicked, this, [this](int row) { rows_->open(row); });
    connect(delegate_, &ItemRowDelegate::doneClicked, this, [this](int row) { rows_->toggleDone(row); });
}

void ItemListView::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            rows_->open(row);
            return;
        }
        if (event->key() == Qt::Key_D && event->modifiers() == Qt::ControlModifier) {
            rows_->toggleDone(row);
            return;
        }
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && deleteAction_) {
            deleteAction_(row);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void ItemListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !fillMenu_) return;
    QMenu menu(this);
    fillMenu_(menu, index.row());
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

}  // namespace tavlin
