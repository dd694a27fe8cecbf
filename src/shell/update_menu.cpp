/*
 * Builds the help menu of a window's menu bar and turns the updater's signals into message boxes.
 * The constructor creates the actions without texts, wires them, and ends with `retranslate`,
 * which also runs again at each language change the bar receives. A manual check sets a flag, and
 * the next outcome clears it, so an "up to date" answer that nobody asked for stays silent. The
 * boxes are opened without blocking and delete themselves when closed.
 */
#include "shell/update_menu.h"

#include "app/app_updater.h"
#include "app/localized.h"
#include "platform/update_controller.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace tavlin {

UpdateMenu::UpdateMenu(QMenuBar& bar, UpdateController* updater, QWidget* window)
    : QObject(&bar), window_(window), updater_(updater), menu_(bar.addMenu(QString())) {
    menu_->setObjectName(QStringLiteral("helpMenu"));
    about_ = menu_->addAction(QString());
    // The roles are set explicitly because Qt's default guesses them from the action's text; on
    // macOS they decide which actions move into the application menu.
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, [this] {
        if (window_) {
            window_->raise();
            window_->activateWindow();
        }
        auto* box = new QMessageBox(QMessageBox::Information, aboutTitle(), aboutText(), QMessageBox::Ok, window_);
        box->setObjectName(QStringLiteral("about"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // Without an updater `check_` and `checkModel_` stay null, so other methods must test `check_`
    // before using it.
    if (updater_) {
        check_ = menu_->addAction(QString());
        check_->setMenuRole(QAction::ApplicationSpecificRole);
        checkModel_ = std::make_unique<CheckForUpdatesModel>(*updater_);
        // The signal reports only later changes, so the starting state is read once here.
        check_->setEnabled(checkModel_->canCheckForUpdates());
        connect(checkModel_.get(), &CheckForUpdatesModel::canCheckForUpdatesChanged, this,
                [this] { check_->setEnabled(checkModel_->canCheckForUpdates()); });
        connect(check_, &QAction::triggered, this, [this] {
            // Set before the check starts, so that an answer arriving during the call already
            // finds it.
            askedByPerson_ = true;
            checkModel_->checkForUpdates();
        });
        connect(updater_, &UpdateController::offered, this, &UpdateMenu::offer);
        connect(updater_, &UpdateController::upToDate, this, [this] {
            // `std::exchange` reads and clears the flag in one step: one request gives at most one
            // "up to date" message, and a later background check gives none.
            if (std::exchange(askedByPerson_, false)) tell(localized("У вас последняя версия Velmora."), false);
        });
        connect(updater_, &UpdateController::failed, this, [this](const QString& reason) {
            askedByPerson_ = false;
            tell(localized("Не удалось проверить обновления: %1", reason), true);
        });
        connect(updater_, &UpdateController::handedOver, this, [this](const QString& path) {
            tell(localized("Новая версия Velmora сохранена в %1. Установите её вместо этой.", path), false);
        });
    }
    bar.installEventFilter(this);
    retranslate();
}

// Defined here, where `CheckForUpdatesModel` is a complete type, because the header only declares
// it and `std::unique_ptr` needs the full type to delete it.
UpdateMenu::~UpdateMenu() = default;

QString UpdateMenu::aboutTitle() {
    return localized("О Velmora");
}

QString UpdateMenu::aboutText() {
    return QStringLiteral("Velmora\n") + BuildInfo::versionText();
}

bool UpdateMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    return QObject::eventFilter(watched, event);
}

void UpdateMenu::retranslate() {
    menu_->setTitle(localized("Справка"));
    about_->setText(localized("О Velmora"));
    if (check_) check_->setText(localized("Проверить обновления…"));
}

void UpdateMenu::offer(const UpdateOffer& offered) {
    // An offer answers the pending request too; left set, the flag would make a later background
    // check report "up to date".
    askedByPerson_ = false;
    auto* box = new QMessageBox(QMessageBox::Question, localized("Доступна Velmora %1", offered.version),
                                localized("Доступна Velmora %1", offered.version), QMessageBox::NoButton, window_);
    box->setObjectName(QStringLiteral("updateOffer"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(offered.notes);
    QPushButton* install = box->addButton(localized("Установить"), QMessageBox::AcceptRole);
    box->addButton(localized("Позже"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box stays open after this method returns, so the click handler holds its own copy of the
    // offer and a guarded pointer: if the updater is gone by then, the click does nothing.
    const QPointer<UpdateController> updater = updater_;
    connect(install, &QPushButton::clicked, this, [updater, offered] {
        if (updater) updater->install(offered);
    });
    box->open();
}

void UpdateMenu::tell(const QString& text, bool warning) {
    auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Velmora"),
                                text, QMessageBox::Ok, window_);
    box->setObjectName(QStringLiteral("updateMessage"));
    // The text can carry a failure reason or a file path, which plain format shows literally even
    // when it contains characters such as "<".
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace tavlin
