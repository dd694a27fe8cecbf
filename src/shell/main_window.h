#pragma once

#include "app/view_kit/unsaved_work.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>

class QAction;
#include <QDialog>
class QLabel;
class QMenu;
class QProgressBar;
class QSettings;
class QStackedWidget;
class QToolBar;

namespace tavlin {

class AppLauncher;
class AppModel;
class ErrorAlert;
class UpdateMenu;
class MainView;
class RootPresentation;
class UndoToast;
class UpdateController;

// Shown until the application model exists: empty, or a progress indicator with "Переношу данные…" while a
// data-folder move has run longer than 0.3 s.
class LaunchingView : public QWidget {
    Q_OBJECT
public:
    explicit LaunchingView(QWidget* parent = nullptr);
    void setShowsProgress(bool shows);
    bool showsProgress() const { return showsProgress_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QProgressBar* progress_;
    QLabel* text_;
    bool showsProgress_ = false;
};

// The screen of a window whose store could not be opened: "Не удалось открыть данные" and the start-up
// message as stored. No sheets, toast or alert.
class StoreUnavailableView : public QWidget {
    Q_OBJECT
public:
    StoreUnavailableView(const QString& message, QWidget* parent = nullptr);
    QString message() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
};

// The application's window: the launching view until the launcher has its model, then the store-unavailable
// screen or the main view with the sheets the model requests, the inbox review and quick entry when the
// window is free, the undo toast, the error alert, the toolbar and the menus.
class MainWindow : public QMainWindow, public UnsavedWork {
    Q_OBJECT
public:
    // `updates`: the updater's controller for the update menu (none: no updater in this process).
    // `settings`: this device's settings, where the window keeps its state (none: nothing is kept).
    explicit MainWindow(AppLauncher& launcher, UpdateController* updates = nullptr, QSettings* settings = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    MainView* mainView() const { return main_; }
    StoreUnavailableView* unavailableView() const { return unavailable_; }
    // The text the window shows instead of its content, when the store could not be opened.
    QString startupErrorText() const;
    // The sheet shown for AppModel::presented, if any.
    QDialog* sheet() const { return sheet_; }
    RootPresentation* presentation() const { return presentation_; }
    UndoToast* undoToast() const { return toast_; }
    ErrorAlert* errorAlert() const { return alert_; }

    QAction* newEntryAction() const { return newEntry_; }
    QAction* settingsAction() const { return settings_; }
    UpdateMenu* updateMenu() const { return updateMenu_; }
    QAction* dayAction() const { return day_; }
    QAction* weekAction() const { return week_; }
    QAction* monthAction() const { return month_; }
    QAction* markDoneAction() const { return markDone_; }
    // Undo, Redo, Cut, Copy, Paste and Select All, in this order.
    QList<QAction*> editActions() const { return {undo_, redo_, cut_, copy_, paste_, selectAll_}; }
    QAction* deleteAction() const { return delete_; }
    QAction* inspectorAction() const { return inspectorToggle_; }

    // The inspector's unsaved edits: the save question.
    void letGo(std::function<void(bool)> done) override;
    // Keeps the window's place, size, maximised state and the widths of its parts in the settings.
    void saveWindow();

    // The narrowest the window gets with the desktop's ordinary text size.
    static constexpr int leastWidth = 1000;

    // Shows the window once what it shows first is there, so that its first frame has it: the first content of
    // its screen (the day's entries), the store's error, or the progress of a data move; at the latest after
    // `firstShowBound`. A sheet requested meanwhile shows it at once, and so does show().
    void showWhenReady();
    // Whether showWhenReady() still waits: the window shows by itself soon.
    bool isShowHeld() const { return showHeld_; }
    static constexpr std::chrono::milliseconds firstShowBound{10000};

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // Unsaved edits in the inspector: the window closes only after the discard question. Closing keeps the
    // window's place, size, maximised state and the widths of its parts in the settings.
    void closeEvent(QCloseEvent* event) override;

private:
    void showModel(AppModel* model);
    // Shows the window held by showWhenReady() when its first content is there, or at once with `now`.
    void showHeld(bool now = false);
    void fitMinimumToContent();
    // The part of its screen that windows may take (none while no screen is known).
    QRect availableArea() const;
    // Brings the window, its frame included, wholly onto availableArea(), no larger than it (maximised or full
    // screen: left as it is).
    void keepOnScreen();
    void buildMenus(UpdateController* updates);
    void retranslate();
    // The toolbar's symbols as large as the text beside them: they grow with the desktop's text size.
    void fitToolbarToText();
    void syncActions();
    void syncSheet();
    void syncReview();
    // The focused text field (a spin box's own field), or null.
    static QWidget* focusedField();
    // The Edit menu's command on the focused text field; false when no text field has the focus.
    static bool editFocusedField(const char* command);
    // Undo and Redo follow the focused field's history, or without a field the model's undo offer.
    void followFocusedField();
    void syncUndoActions();
    // The window's own commands that a sheet or the review carries as well.
    void carryCommands(QDialog* dialog);

    AppLauncher& launcher_;
    QPointer<AppModel> model_;
    // A place restored from the settings is checked again against the screen when first shown, and once more
    // when the window manager has told the frame it put around the window (it does only after the showing).
    bool placeOnShow_ = false;
    bool placeOnFrame_ = false;
    bool showHeld_ = false;  // showWhenReady() waits for the first content
    QStackedWidget* pages_;
    LaunchingView* launching_;
    StoreUnavailableView* unavailable_ = nullptr;
    MainView* main_ = nullptr;
    RootPresentation* presentation_ = nullptr;
    UndoToast* toast_ = nullptr;
    ErrorAlert* alert_ = nullptr;
    QPointer<QDialog> sheet_;
    QString sheetId_;
    QPointer<QDialog> review_;
    std::function<void(bool)> letGo_;  // the end of the run waiting for the inspector's question

    QToolBar* toolbar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* entryMenu_ = nullptr;
    QAction* newEntry_ = nullptr;
    QAction* settings_ = nullptr;
    QSettings* defaults_ = nullptr;
    QAction* quit_ = nullptr;
    UpdateMenu* updateMenu_ = nullptr;
    QAction* day_ = nullptr;
    QAction* week_ = nullptr;
    QAction* month_ = nullptr;
    QAction* markDone_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* selectAll_ = nullptr;
    QAction* inspectorToggle_ = nullptr;
    QPointer<QObject> fieldWatch_;
};

}  // namespace tavlin
