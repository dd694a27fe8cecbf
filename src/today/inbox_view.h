#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tavlin {

class AppModel;
class InboxPageModel;
class ItemListView;
class ItemRowsModel;
class WindowContext;

// The inbox screen: the title with the new-entry button, the review button while entries wait, one row per
// entry (newest first) and, once loaded and empty, the empty state. Binds an InboxPageModel it owns.
class InboxView : public QWidget {
    Q_OBJECT
public:
    // `window`: the main window the screen sits in (rows open in its inspector), or none.
    explicit InboxView(AppModel* model, WindowContext* window = nullptr, QWidget* parent = nullptr);

    InboxPageModel* page() const { return page_; }
    ItemListView* list() const { return list_; }
    QPushButton* reviewButton() const { return review_; }
    QWidget* emptyState() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();
    void paintColours();

    QPointer<AppModel> model_;
    InboxPageModel* page_;
    QLabel* title_;
    QPushButton* review_;
    QLabel* reviewIcon_;
    QLabel* reviewTitle_;
    QLabel* reviewText_;
    QLabel* reviewChevron_;
    ItemRowsModel* rows_;
    ItemListView* list_;
    QWidget* empty_;
    QLabel* emptyIcon_;
    QLabel* emptyTitle_;
    QLabel* emptyText_;
};

}  // namespace tavlin
