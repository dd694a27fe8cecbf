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
    // The section header over the rows: the list's title; hidden for all notes.
    QLabel* sectionHeader() const { return header_; }
    QWidget* emptyState() const { return emptyState_; }
    // The back button leads to the lists section; hidden where the contents are a section of their own.
    void setBackVisible(bool visible);
    // Rows open in the window's inspector and mark its inspected occurrence.
    void followWindow(WindowContext& window);

Q_SIGNALS:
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
    QLabel* header_;
    ItemListView* list_;
    QWidget* emptyState_;
    QLabel* emptySymbol_;
    QLabel* empty_;
};

}  // namespace tavlin
