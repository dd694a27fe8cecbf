#pragma once

#include "app/screen_registry.h"
#include "items/lists_page_model.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <variant>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tavlin {

class ListContentsView;
class ListEditorDialog;

// Where a row of the lists section leads: all notes, or one list as it was when the row was built.
struct ListDestination {
    std::optional<TavlinList> list;  // absent: all notes
    bool operator==(const ListDestination&) const = default;
};

// The rows of the lists section; list rows (not the first row) move by dragging.
class ListsListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListsListWidget(QWidget* parent = nullptr);
Q_SIGNALS:
    // The rows at `sources` (list indexes, the first row not counted) dropped before list index `destination`.
    void moved(const std::set<int>& sources, int destination);
    // The keys of the row actions on the current list row (list index): Delete asks to delete, F2 renames.
    void deleteRequested(int index);
    void renameRequested(int index);

protected:
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The lists section of the main window: "Все заметки" and the user lists with their symbols and open counts,
// opening the contents of a row, creating, renaming, deleting (after asking) and reordering lists.
class ListsView : public QWidget {
    Q_OBJECT
public:
    explicit ListsView(AppModel* model, QWidget* parent = nullptr);

    ListsPageModel* page() const { return page_; }
    ListsListWidget* rows() const { return rows_; }
    QPushButton* createFooter() const { return footer_; }
    // The contents shown, if a row was opened.
    ListContentsView* contents() const { return contents_; }

    void open(const ListDestination& destination);
    void back();
    // Contents opened from here open their rows in this window's inspector.
    void followWindow(WindowContext& window) { window_ = &window; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void refresh();
    void editListsChanged();
    void askDelete();
    void fillMenu(QMenu& menu, const TavlinList& list);

    AppModel* model_;
    ListsPageModel* page_;
    QStackedWidget* stack_;
    QWidget* listsPage_;
    QLabel* heading_;
    QToolButton* newList_;
    QToolButton* newEntry_;
    ListsListWidget* rows_;
    QPushButton* footer_;
    ListContentsView* contents_ = nullptr;
    ListEditorDialog* editor_ = nullptr;
    QPointer<WindowContext> window_;
};

}  // namespace tavlin
