#include "shell/main_window.h"

#include "account/account_model.h"
#include "account/account_services.h"
#include "platform/settings_file.h"

#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/screen_registry.h"
#include "app/settings_view.h"
#include "app/view_kit/centred_text.h"
#include "app/view_kit/error_alert.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/undo_toast.h"
#include "shell/main_view.h"
#include "shell/root_presentation.h"
#include "shell/update_menu.h"
#include "shell/window_placement.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tavlin {

namespace {

// Where the window was and how big (maximised or not), kept in this device's settings.
const QString geometryKey = QStringLiteral("window.main.geometry");

// The account request's sheet while the account screens are not built: its first page, the settings.
QDialog* settingsSheet(AppModel& model, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("settingsSheet"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 12);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* view = new SettingsView(model);
    if (AccountServices* services = AccountServices::of(model)) {
        AccountModel* account = &services->account();
        const auto follow = [view, account] {
            view->setAccountSignedIn(account->status().kind == AccountModel::Status::Kind::signedIn);
        };
        follow();
        QObject::connect(account, &AccountModel::changed, view, follow);
    }
    scroll->setWidget(view);
    layout->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new SheetConfirmButton(
        "Готово", [dialog] { dialog->accept(); }, dialog));
    buttons->setContentsMargins(12, 0, 12, 0);
    layout->addLayout(buttons);
    dialog->setWindowTitle(view->windowTitle());
    QObject::connect(view, &QWidget::windowTitleChanged, dialog, &QWidget::setWindowTitle);
    dialog->resize(560, 640);
    return dialog;
}

}  // namespace

LaunchingView::LaunchingView(QWidget* parent)
    : QWidget(parent), progress_(new QProgressBar(this)), text_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    layout->addWidget(text_, 0, Qt::AlignHCenter);
    layout->setSpacing(12);
    layout->addStretch();
    progress_->setRange(0, 0);  // indeterminate
    text_->setForegroundRole(QPalette::PlaceholderText);
    setShowsProgress(false);
}

void LaunchingView::setShowsProgress(bool shows) {
    showsProgress_ = shows;
    text_->setText(localized("Переношу данные…"));
    progress_->setVisible(shows);
    text_->setVisible(shows);
}

void LaunchingView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setShowsProgress(showsProgress_);
    QWidget::changeEvent(event);
}

StoreUnavailableView::StoreUnavailableView(const QString& message, QWidget* parent)
    : QWidget(parent), icon_(new QLabel), title_(new QLabel), message_(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    addCentredText(layout, message_);
    layout->addStretch();
    layout->setSpacing(8);
    title_->setFont(textStyleFont(TextStyle::title));
    message_->setTextFormat(Qt::PlainText);
    message_->setText(message);  // already a finished sentence: not looked up again
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setMaximumWidth(520);
    message_->setForegroundRole(QPalette::PlaceholderText);
    retranslate();
}

QString StoreUnavailableView::message() const {
    return message_->text();
}

void StoreUnavailableView::retranslate() {
    title_->setText(localized("Не удалось открыть данные"));
    icon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle"), 44,
                                         palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
}

void StoreUnavailableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

MainWindow::MainWindow(AppLauncher& launcher, UpdateController* updates, QSettings* settings, QWidget* parent)
    : QMainWindow(parent),
      launcher_(launcher),
      pages_(new QStackedWidget(this)),
      launching_(new LaunchingView),
      defaults_(settings) {
    setWindowTitle(QStringLiteral("Velmora"));
    setMinimumSize(leastWidth, 600);
    resize(1180, 720);
    // Where it was when it last closed, moved onto a screen that exists now (Qt keeps a restored window on
    // the available area of a screen there is), and wholly onto it: Qt leaves a window that overhangs its
    // screen's edge where it was.
    if (defaults_ && restoreGeometry(defaults_->value(geometryKey).toByteArray())) {
        keepOnScreen();
        // Once shown its frame is known, and takes its part of the screen too.
        placeOnShow_ = true;
    }
    // Quitting with the window open keeps its place too; a window never shown in this run keeps the last one.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (isVisible()) saveWindow();
    });
    setCentralWidget(pages_);
    pages_->addWidget(launching_);
    buildMenus(updates);
    launching_->setShowsProgress(launcher.showsProgress());
    connect(&launcher, &AppLauncher::showsProgressChanged, this, [this] {
        launching_->setShowsProgress(launcher_.showsProgress());
        showHeld();
    });
    connect(&launcher, &AppLauncher::modelChanged, this, [this] { showModel(launcher_.model()); });
    if (launcher.model()) showModel(launcher.model());
}

MainWindow::~MainWindow() {
    // The focus moves while the window goes: its members are gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QString MainWindow::startupErrorText() const {
    return unavailable_ ? unavailable_->message() : QString();
}

void MainWindow::buildMenus(UpdateController* updates) {
    fileMenu_ = menuBar()->addMenu(QString());
    newEntry_ = fileMenu_->addAction(QString());
    newEntry_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    settings_ = fileMenu_->addAction(QString());
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setMenuRole(QAction::PreferencesRole);
    fileMenu_->addSeparator();
    // Closing the window leaves the application running (its tray and its command line stay): it ends here.
    quit_ = fileMenu_->addAction(QString());
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    editMenu_ = menuBar()->addMenu(QString());
    const auto editAction = [this](QKeySequence::StandardKey key, const char* command) {
        QAction* action = editMenu_->addAction(QString());
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, [command] { editFocusedField(command); });
        return action;
    };
    undo_ = editMenu_->addAction(QString());
    undo_->setShortcut(QKeySequence::Undo);
    // Without a text field in focus, Undo takes back what the current undo offer offers.
    connect(undo_, &QAction::triggered, this, [this] {
        if (editFocusedField("undo") || !model_) return;
        if (const std::optional<UndoOffer> offer = model_->undoOffer()) model_->performUndo(*offer);
    });
    redo_ = editAction(QKeySequence::Redo, "redo");
    editMenu_->addSeparator();
    cut_ = editAction(QKeySequence::Cut, "cut");
    copy_ = editAction(QKeySequence::Copy, "copy");
    paste_ = editAction(QKeySequence::Paste, "paste");
    editMenu_->addSeparator();
    selectAll_ = editAction(QKeySequence::SelectAll, "selectAll");
    // Undo and Redo are offered only while there is something to undo or redo.
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::followFocusedField);
    connect(editMenu_, &QMenu::aboutToShow, this, &MainWindow::syncUndoActions);
    viewMenu_ = menuBar()->addMenu(QString());
    day_ = viewMenu_->addAction(QString());
    day_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    week_ = viewMenu_->addAction(QString());
    week_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    month_ = viewMenu_->addAction(QString());
    month_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    entryMenu_ = menuBar()->addMenu(QString());
    markDone_ = entryMenu_->addAction(QString());
    delete_ = entryMenu_->addAction(QString());
    updateMenu_ = new UpdateMenu(*menuBar(), updates, this);

    toolbar_ = addToolBar(QString());
    toolbar_->setObjectName(QStringLiteral("main"));
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    inspectorToggle_ = toolbar_->addAction(QString());
    inspectorToggle_->setCheckable(true);
    fitToolbarToText();

    // Every action reads the model or the window again when it runs.
    connect(newEntry_, &QAction::triggered, this, [this] {
        if (model_) model_->setPresented(Presented::newEntry(std::nullopt, std::nullopt, false));
    });
    connect(settings_, &QAction::triggered, this, [this] {
        if (model_ && !model_->presented()) model_->setPresented(Presented::account());
    });
    const auto calendar = [this](CalendarMode mode) {
        return [this, mode] {
            if (main_) main_->window().showCalendar(mode);
        };
    };
    connect(day_, &QAction::triggered, this, calendar(CalendarMode::day));
    connect(week_, &QAction::triggered, this, calendar(CalendarMode::week));
    connect(month_, &QAction::triggered, this, calendar(CalendarMode::month));
    connect(markDone_, &QAction::triggered, this, [this] {
        if (!main_) return;
        const WindowActions actions = main_->window().actions();
        if (actions.toggleDone) actions.toggleDone();
    });
    connect(delete_, &QAction::triggered, this, [this] {
        if (!main_) return;
        const WindowActions actions = main_->window().actions();
        if (actions.deleteEntry) actions.deleteEntry();
    });
    connect(inspectorToggle_, &QAction::triggered, this, [this] {
        if (main_) main_->window().setShowInspector(!main_->window().showInspector());
    });
    retranslate();
    syncActions();
    syncUndoActions();
}

void MainWindow::retranslate() {
    fileMenu_->setTitle(localized("Файл"));
    newEntry_->setText(localized("Новая запись"));
    settings_->setText(localized("Настройки…"));
    quit_->setText(localized("Завершить Velmora"));
    editMenu_->setTitle(localized("Правка"));
    undo_->setText(localized("Отменить"));
    redo_->setText(localizedAs("Повторить", "edit"));
    cut_->setText(localized("Вырезать"));
    copy_->setText(localized("Скопировать"));
    paste_->setText(localized("Вставить"));
    selectAll_->setText(localized("Выбрать всё"));
    viewMenu_->setTitle(localizedAs("Вид", "menu"));
    day_->setText(localized("День"));
    week_->setText(localized("Неделя"));
    month_->setText(localized("Месяц"));
    entryMenu_->setTitle(localized("Запись"));
    markDone_->setText(localized("Отметить сделанным"));
    delete_->setText(localized("Удалить…"));
    toolbar_->setWindowTitle(QStringLiteral("Velmora"));
    inspectorToggle_->setText(localized("Свойства записи"));
    inspectorToggle_->setToolTip(localized("Свойства записи"));
    inspectorToggle_->setIcon(
        SymbolIcons::icon(QStringLiteral("sidebar.right"), palette().color(QPalette::WindowText)));
}

void MainWindow::fitToolbarToText() {
    const int symbol = grownWithText(style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, toolbar_), font());
    toolbar_->setIconSize(QSize(symbol, symbol));
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) fitToolbarToText();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    if (event->type() == QEvent::ActivationChange && presentation_) presentation_->setWindowActive(isActiveWindow());
    QMainWindow::changeEvent(event);
}

bool MainWindow::event(QEvent* event) {
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) && presentation_)
        presentation_->setWindowActive(event->type() == QEvent::WindowActivate);
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest) fitMinimumToContent();
    if (event->type() == QEvent::Show && showHeld_) {
        // Shown by another way (the tray, a later start's command): nothing is held any more.
        showHeld_ = false;
        if (main_) main_->window().setShowPending(false);
    }
    if (event->type() == QEvent::Show && placeOnShow_) {
        placeOnShow_ = false;
        QMetaObject::invokeMethod(
            this,
            [this] {
                keepOnScreen();
                // A window manager frames the window only after it shows; while its frame is not known yet, the place
                // is checked once more when it is.
                placeOnFrame_ = frameGeometry() == geometry();
            },
            Qt::QueuedConnection);
    }
    // The window manager framed the window and moved it (its place in the frame): from that move on the frame is
    // known and takes its part of the screen too. Without a frame (no window manager, or one that draws none) the
    // place checked at the showing stands.
    if (placeOnFrame_ && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameGeometry() != geometry()) {
        placeOnFrame_ = false;
        QMetaObject::invokeMethod(this, &MainWindow::keepOnScreen, Qt::QueuedConnection);
    }
    return handled;
}

// Never narrower than its parts need (the sidebar, the list and an open inspector grow with the desktop's text
// size), within the screen it is on: a window narrower than that is widened, so nothing ends past its edge, and
// one widened past the screen's edge moves back onto it. Where the screen is narrower than the parts need, the
// detail gives way.
void MainWindow::fitMinimumToContent() {
    const int need =
        main_ && pages_->currentWidget() == main_ ? main_->neededWidth() : centralWidget()->minimumSizeHint().width();
    int width = std::max(leastWidth, need);
    const QRect available = availableArea();
    if (!available.isEmpty()) {
        // The window's frame (a window manager's title bar and borders) takes its part of the screen too.
        const int room = available.width() - (frameGeometry().width() - this->width());
        if (main_) main_->setDetailGivesWay(need - room);
        width = std::min(width, room);
    }
    const int before = this->width();
    if (width != minimumWidth()) setMinimumWidth(width);
    if (this->width() > before) keepOnScreen();
}

QRect MainWindow::availableArea() const {
    const QScreen* shown = QGuiApplication::screenAt(frameGeometry().center());
    if (!shown) shown = screen();
    return shown ? shown->availableGeometry() : QRect();
}

void MainWindow::keepOnScreen() {
    if (isMaximized() || isFullScreen()) return;
    const QRect frame = frameGeometry();
    const QRect placed = WindowPlacement::onScreen(frame, availableArea());
    if (placed == frame) return;
    if (placed.size() != frame.size()) resize(size() - (frame.size() - placed.size()));
    move(placed.topLeft());
}

QWidget* MainWindow::focusedField() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) focus = spin->findChild<QLineEdit*>();
    if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QTextEdit*>(focus) && !qobject_cast<QPlainTextEdit*>(focus))
        return nullptr;
    return focus;
}

bool MainWindow::editFocusedField(const char* command) {
    QWidget* field = focusedField();
    if (!field) return false;
    // The fields' own slots of the same names.
    QMetaObject::invokeMethod(field, command);
    return true;
}

void MainWindow::followFocusedField() {
    // The watch of the previous field goes with its context object.
    delete fieldWatch_;
    fieldWatch_ = new QObject(this);
    const auto sync = [this] { syncUndoActions(); };
    QWidget* field = focusedField();
    QTextDocument* document = nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        connect(line, &QLineEdit::textChanged, fieldWatch_, sync);
    } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
        document = text->document();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        document = plain->document();
    }
    if (document) {
        connect(document, &QTextDocument::undoAvailable, fieldWatch_, sync);
        connect(document, &QTextDocument::redoAvailable, fieldWatch_, sync);
    }
    syncUndoActions();
}

void MainWindow::syncUndoActions() {
    QWidget* field = focusedField();
    bool canUndo = false;
    bool canRedo = false;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        canUndo = line->isUndoAvailable();
        canRedo = line->isRedoAvailable();
    } else if (field) {
        auto* text = qobject_cast<QTextEdit*>(field);
        auto* plain = qobject_cast<QPlainTextEdit*>(field);
        const bool readOnly = text ? text->isReadOnly() : plain->isReadOnly();
        const QTextDocument* document = text ? text->document() : plain->document();
        canUndo = !readOnly && document->isUndoAvailable();
        canRedo = !readOnly && document->isRedoAvailable();
    } else {
        // Without a text field Undo takes back the current undo offer; there is nothing to redo.
        canUndo = model_ && model_->undoOffer();
    }
    undo_->setEnabled(canUndo);
    redo_->setEnabled(canRedo);
}

void MainWindow::carryCommands(QDialog* dialog) {
    // The new-entry command works while a sheet is up, and so do the Edit menu's keys.
    dialog->addAction(newEntry_);
    dialog->addActions(editActions());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (main_ && main_->window().inspectorDirty()) {
        event->ignore();
        main_->window().leaveInspector([this] { close(); });
        return;
    }
    saveWindow();
    QMainWindow::closeEvent(event);
}

void MainWindow::letGo(std::function<void(bool)> done) {
    if (!main_ || !main_->window().inspectorDirty()) {
        done(true);
        return;
    }
    letGo_ = std::move(done);
    main_->window().leaveInspector([this] {
        if (auto letGo = std::exchange(letGo_, nullptr)) letGo(true);
    });
}

void MainWindow::saveWindow() {
    if (!defaults_) return;
    defaults_->setValue(geometryKey, saveGeometry());
    if (main_) main_->saveLayout();
    Settings::save(*defaults_);
}

void MainWindow::syncActions() {
    const bool hasWindow = main_ != nullptr;
    const bool hasModel = model_ && !model_->startupError();
    newEntry_->setEnabled(hasModel);
    settings_->setEnabled(hasModel && !model_->presented());
    day_->setEnabled(hasWindow);
    week_->setEnabled(hasWindow);
    month_->setEnabled(hasWindow);
    WindowActions actions;
    if (main_) actions = main_->window().actions();
    markDone_->setEnabled(static_cast<bool>(actions.toggleDone));
    delete_->setEnabled(static_cast<bool>(actions.deleteEntry));
    inspectorToggle_->setEnabled(hasWindow);
    inspectorToggle_->setChecked(main_ && main_->window().showInspector());
}

void MainWindow::showModel(AppModel* model) {
    if (!model || model_ == model) return;
    model_ = model;
    if (model->startupError()) {
        unavailable_ = new StoreUnavailableView(*model->startupError());
        pages_->addWidget(unavailable_);
        pages_->setCurrentWidget(unavailable_);
        toolbar_->hide();
        syncActions();
        showHeld();
        return;
    }
    main_ = new MainView(*model, defaults_);
    pages_->addWidget(main_);
    pages_->setCurrentWidget(main_);
    if (const ScreenRegistry::ToolbarFactory* account = ScreenRegistry::shared().accountButton()) {
        QWidget* button = (*account)(*model, toolbar_);
        // The account services join the model before any window sees it: a missing button is a start-up fault.
        Q_ASSERT_X(button, "MainWindow", "the account button was asked for before the account services exist");
        if (button) toolbar_->addWidget(button);
    }
    MainWindowModel& window = main_->window();
    window.setShowPending(showHeld_);
    connect(&window, &WindowContext::firstShowHeldChanged, this, [this] { showHeld(); });
    connect(&window, &MainWindowModel::moveKept, this, [this] {
        if (auto letGo = std::exchange(letGo_, nullptr)) letGo(false);
    });
    connect(&window, &MainWindowModel::actionsChanged, this, &MainWindow::syncActions);
    connect(&window, &MainWindowModel::showInspectorChanged, this, &MainWindow::syncActions);
    connect(model, &AppModel::presentedChanged, this, &MainWindow::syncActions);
    connect(model, &AppModel::presentedChanged, this, &MainWindow::syncSheet);
    connect(model, &AppModel::undoOfferChanged, this, &MainWindow::syncUndoActions);

    toast_ = new UndoToast(*model, main_);
    alert_ = new ErrorAlert(*model, this);
    presentation_ = new RootPresentation(*model, this);
    connect(presentation_, &RootPresentation::reviewingChanged, this, &MainWindow::syncReview);
    presentation_->setWindowActive(isActiveWindow());
    syncActions();
    syncSheet();
}

void MainWindow::showWhenReady() {
    showHeld_ = true;
    if (main_) main_->window().setShowPending(true);
    QTimer::singleShot(firstShowBound, this, [this] { showHeld(true); });
    showHeld();
}

void MainWindow::showHeld(bool now) {
    if (!showHeld_) return;
    const bool ready =
        unavailable_ || (main_ && !main_->window().isFirstShowHeld()) || (!model_ && launcher_.showsProgress());
    if (!ready && !now) return;
    showHeld_ = false;
    if (main_) main_->window().setShowPending(false);
    show();
}

void MainWindow::syncSheet() {
    if (!model_) return;
    const std::optional<Presented>& request = model_->presented();
    if (sheet_ && (!request || request->id() != sheetId_)) {
        // The request went away or another sheet replaces this one: close it without touching the request.
        QDialog* old = sheet_;
        sheet_ = nullptr;
        sheetId_.clear();
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!request || sheet_) return;
    const ScreenRegistry::SheetFactory* factory = ScreenRegistry::shared().sheet(ScreenRegistry::kindOf(*request));
    QDialog* dialog = factory ? (*factory)(*model_, *request, this) : nullptr;
    if (!dialog && ScreenRegistry::kindOf(*request) == ScreenRegistry::SheetKind::account)
        dialog = settingsSheet(*model_, this);
    if (!dialog) {
        // Nothing to show for this request yet: it is dropped rather than left to block the window.
        model_->setPresented(std::nullopt);
        return;
    }
    sheet_ = dialog;
    sheetId_ = request->id();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    carryCommands(dialog);
    new UndoToast(*model_, dialog);
    const QString id = sheetId_;
    // The sheet is what the person asked for: the window shows with it, whatever its content has.
    showHeld(true);
    connect(dialog, &QDialog::finished, this, [this, id] {
        sheet_ = nullptr;
        sheetId_.clear();
        if (model_ && model_->presented() && model_->presented()->id() == id) model_->setPresented(std::nullopt);
    });
    dialog->open();
}

void MainWindow::syncReview() {
    if (!presentation_ || !model_) return;
    if (!presentation_->reviewing()) return;
    if (review_) return;
    const ScreenRegistry::ReviewFactory* factory = ScreenRegistry::shared().review();
    QDialog* dialog = factory ? (*factory)(*model_, this) : nullptr;
    if (!dialog) {
        presentation_->setReviewing(false);
        return;
    }
    review_ = dialog;
    showHeld(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    carryCommands(dialog);
    new UndoToast(*model_, dialog);
    connect(dialog, &QDialog::finished, this, [this] {
        review_ = nullptr;
        if (presentation_) presentation_->setReviewing(false);
    });
    dialog->open();
}

}  // namespace tavlin
