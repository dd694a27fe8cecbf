/*
 * Drives the window from signals: the launcher reports progress and its model, and the model
 * reports errors. The launching page is in the stack from construction, and showModel puts the
 * model's page in front of it. Errors then open as dialogs, and closing one clears the message in
 * the model.
 */
#include "app/shell/main_window.h"

#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavlin {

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

// The text is set on every call, so a call with the unchanged value still translates it again; the
// window's language connection relies on this.
void LaunchingView::setShowsProgress(bool shows) {
    showsProgress_ = shows;
    text_->setText(localized("Переношу данные…"));
    progress_->setVisible(shows);
    text_->setVisible(shows);
}

MainWindow::MainWindow(AppLauncher& launcher, QWidget* parent)
    : QMainWindow(parent), launcher_(launcher), pages_(new QStackedWidget(this)), launching_(new LaunchingView) {
    setWindowTitle(QStringLiteral("Velmora"));
    resize(1000, 680);
    setCentralWidget(pages_);
    pages_->addWidget(launching_);
    launching_->setShowsProgress(launcher.showsProgress());
    connect(&launcher, &AppLauncher::showsProgressChanged, this,
            [this] { launching_->setShowsProgress(launcher_.showsProgress()); });
    connect(&launcher, &AppLauncher::modelChanged, this, [this] { showModel(launcher_.model()); });
    connect(&LanguageState::shared(), &LanguageState::codeChanged, this,
            [this] { launching_->setShowsProgress(launching_->showsProgress()); });
    // A model made before the connection above sends no signal to this window, so it is taken
    // here.
    if (launcher.model()) showModel(launcher.model());
}

QString MainWindow::startupErrorText() const { return startupError_ ? startupError_->text() : QString(); }

void MainWindow::showModel(AppModel* model) {
    // A repeat for the same model would add a second page and a second error connection.
    if (!model || model_ == model) return;
    model_ = model;
    QWidget* content = nullptr;
    if (model->startupError()) {
        startupError_ = new QLabel(*model->startupError());
        startupError_->setAlignment(Qt::AlignCenter);
        startupError_->setWordWrap(true);
        content = startupError_;
    } else {
        // The screens of the main window take this place.
        content = new QWidget;
    }
    pages_->addWidget(content);
    pages_->setCurrentWidget(content);
    connect(model, &AppModel::errorMessageChanged, this, &MainWindow::showError);
    // Picks up an error that was set before the connection existed.
    showError();
}

void MainWindow::showError() {
    if (!model_ || !model_->errorMessage()) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"), *model_->errorMessage(),
                                  QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the model may be gone by the time the alert is closed.
    QPointer<AppModel> model = model_;
    connect(alert, &QMessageBox::finished, this, [model] {
        if (model) model->setErrorMessage(std::nullopt);
    });
    alert->open();
}

}  // namespace tavlin
