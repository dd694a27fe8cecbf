#pragma once

#include "items/item_row_delegate.h"
#include "items/item_rows_model.h"

#include <QListView>

#include <functional>

class QMenu;

namespace tavlin {

// A list of item rows: an ItemRowsModel drawn by ItemRowDelegate. Clicking a row opens it, clicking its
// done control toggles it; the keyboard reaches the same: Return opens the current row, Ctrl+D toggles its
// done state, Delete asks the owner to delete it; the context menu is filled by the owner.
class ItemListView : public QListView {
    Q_OBJECT
public:
    explicit ItemListView(ItemRowsModel* rows, QWidget* parent = nullptr);

    ItemRowsModel* rows() const { return rows_; }
    ItemRowDelegate* rowDelegate() const { return delegate_; }

    // Fills the context menu of a row (nothing shown when it stays empty).
    void setContextMenu(std::function<void(QMenu& menu, int row)> fill) { fillMenu_ = std::move(fill); }
    // Called for the Delete key on the current row.
    void setDeleteAction(std::function<void(int row)> action) { deleteAction_ = std::move(action); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ItemRowsModel* rows_;
    ItemRowDelegate* delegate_;
    std::function<void(QMenu&, int)> fillMenu_;
    std::function<void(int)> deleteAction_;
};

}  // namespace tavlin
