#pragma once

#include "items/item_list_view.h"
#include "items/list_contents_model.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace tavlin {

// The rows of one user list or of all notes, with the empty state, the row menu, hover buttons (done and
// delete) and the confirmation that deletes a repeating item with all its repeats.
class ListContentsView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the model.
    ListContentsView(AppModel* app, ListContentsModel* model, QWidget* parent = nullptr);

    ListContentsModel* model() const { return model_; }
    ItemListView* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }

signals:
    void backRequested();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void retranslate();
    void refresh();
    void askDeleteSeries();

    AppModel* app_;
    ListContentsModel* model_;
    QToolButton* back_;
    QLabel* title_;
    QToolButton* newEntry_;
    ItemListView* list_;
    QLabel* empty_;
};

}  // namespace tavlin
