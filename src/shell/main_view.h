#pragma once

#include "shell/main_window_model.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;
class QMessageBox;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class QVBoxLayout;

namespace tavlin {

class InspectorModel;

// The sidebar of the main window: the fixed sections (the inbox with its count), the "Списки" header with
// its new-list button, and one row per user list (title as typed, its symbol or "list.bullet").
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(MainWindowModel& window, QWidget* parent = nullptr);

    QListView* view() const { return view_; }
    QToolButton* newListButton() const { return newList_; }
    // The row of a section, or -1.
    int rowOf(const WindowSection& section) const;
    QString rowTitle(int row) const;
    QString rowBadge(int row) const;
    // The width it opens with when none is remembered.
    int preferredWidth() const;

Q_SIGNALS:
    void newListRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFixedRows();
    void fitToText();
    // What the fixed rows need to show their titles whole, beside their symbols and the inbox's count.
    int fixedRowsWidth() const;
    void retranslate();
    void syncLists();
    void syncSelection();
    void syncBadge();

    MainWindowModel& window_;
    QListView* view_;
    QStandardItemModel* rows_;
    QWidget* header_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    QToolButton* newList_ = nullptr;
    bool syncing_ = false;
};

// The inspector column: "Запись не выбрана" while nothing is inspected, else the item editor of the
// registered items screen for the inspector's shown copy (nothing while no editor is registered).
class InspectorPane : public QWidget {
    Q_OBJECT
public:
    explicit InspectorPane(MainWindowModel& window, QWidget* parent = nullptr);

    InspectorModel* inspector() const { return inspector_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* editor() const { return editor_; }

    // At least 280 wide, grown with the text size, and as wide as the editor's form needs.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void rebuildEditor();
    void retranslate();
    // At most 520 wide, grown with the text size, but never narrower than the minimum.
    void limitWidth();

    MainWindowModel& window_;
    QStackedWidget* pages_;
    QWidget* placeholder_;
    QLabel* placeholderIcon_;
    QLabel* placeholderTitle_;
    QLabel* placeholderText_;
    QWidget* host_;
    QVBoxLayout* hostLayout_;
    InspectorModel* inspector_ = nullptr;
    QPointer<QWidget> editor_;
};

// The main content of a window whose store is open: sidebar, detail (the selected section's root view,
// built afresh at every selection change) and inspector, with Space (mark the inspected entry done) and
// Delete (delete it) on the detail area; both leave a focused text field alone.
class MainView : public QWidget {
    Q_OBJECT
public:
    // `settings`: this device's settings, where the window's choices are kept (none: nothing is kept).
    explicit MainView(AppModel& model, QSettings* settings = nullptr, QWidget* parent = nullptr);

    MainWindowModel& window() { return window_; }
    Sidebar* sidebar() const { return sidebar_; }
    QWidget* detail() const { return detail_; }
    QWidget* detailContent() const { return content_; }
    InspectorPane* inspectorPane() const { return inspector_; }
    // Keeps the widths of the sidebar and the inspector (the one it had when last shown) in the settings, for the
    // text size they were given at; they come back when the next view is made on them at that size, and when the
    // text comes back to that size. A width kept at another size is not the person's choice at this one (a larger
    // text forces wider parts): a size without widths of its own gives each part the width it takes by itself.
    void saveLayout();
    // The settings key of a part's width ("sidebar", "inspector") at the text size of `font`.
    static QString widthKey(const QString& part, const QFont& font);
    // The width its parts need side by side: what the sidebar's titles, the section's page and an open
    // inspector's form need, whatever the detail gives way (below).
    int neededWidth() const;
    // On a screen narrower than neededWidth() the detail gives way by `pixels` (0: none): the sidebar and the
    // inspector keep what their text needs, the section's page is narrower than it asks.
    void setDetailGivesWay(int pixels);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The width kept for `part` at the text size shown, else the one kept without a size (no wider than
    // `usual`), else `usual`.
    int keptWidth(const QString& part, const QString& unsizedKey, int usual) const;
    int keptSidebarWidth() const;
    // Also what the inspector takes when it shows again.
    int keptInspectorWidth();
    void rebuildDetail();
    void syncShortcuts();
    void askDelete();
    void askDiscard();

    MainWindowModel window_;
    QSettings* settings_;
    QSplitter* splitter_;
    Sidebar* sidebar_;
    QWidget* detail_;
    QVBoxLayout* detailLayout_;
    QPointer<QWidget> content_;
    bool contentHasList_ = false;
    InspectorPane* inspector_;
    int inspectorWidth_ = 320;
    QString textSize_;  // the text size the widths shown belong to
    int detailGivesWay_ = 0;
    QShortcut* space_;
    QShortcut* delete_;
    QPointer<QMessageBox> discardQuestion_;
};

}  // namespace tavlin
