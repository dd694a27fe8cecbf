/*
 * Picks which account surface shows the toast, alert, re-authentication prompt and Telegram code
 * sheet, and shows them. An AccountModel change reaches the feedback model's follow(), which times
 * the toast and emits changed; the presenter's sync() then compares the open dialogs with the
 * model's state by id or token, closes stale ones and opens new ones. Answers travel back from the
 * widgets through the model to AccountModel. Dialogs closed by code are disconnected first, so
 * that this does not count as a dismissal by the person.
 */
#include "account/account_feedback.h"

#include "account/account_form_components.h"
#include "account/brand_marks.h"
#include "account/telegram_code_view.h"
#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/text_styles.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlin {

AccountFeedbackModel::AccountFeedbackModel(AccountModel& account, int level, Clock& clock, QObject* parent)
    : QObject(parent), account_(account), level_(level), clock_(clock) {
    connect(&account_, &AccountModel::changed, this, &AccountFeedbackModel::follow);
    follow();
}

// With neither a wait nor a sheet the layer is 0, with one of them 1, with both 2; in the last
// case the code view, presented by level 1, is the top surface.
int AccountFeedbackModel::layer(const AccountModel& account) {
    return (account.telegramWait() ? 1 : 0) + (account.sheet() ? 1 : 0);
}

std::optional<AccountModel::Toast> AccountFeedbackModel::toast() const {
    if (!isTop()) return std::nullopt;
    return account_.toast();
}

std::optional<AccountModel::Alert> AccountFeedbackModel::alert() const {
    if (!isTop() || account_.reauthRequest()) return std::nullopt;
    return account_.alert();
}

// Points into the account model's own optional, so the result must not be kept past an answer or
// another change to the request; sync() takes it afresh on each run.
const AccountModel::ReauthRequest* AccountFeedbackModel::prompt() const {
    if (!isTop() || !account_.reauthRequest()) return nullptr;
    return &*account_.reauthRequest();
}

// Does not ask isTop(), because the wait itself raises the layer and puts the presenting surface
// one below the top. With a wait and no account sheet, layer() is 1, level 0 presents, and the
// code view gets level 1.
bool AccountFeedbackModel::presentsTelegram() const {
    return (level_ == 0 && !account_.sheet()) || (level_ == 1 && account_.sheet());
}

QString AccountFeedbackModel::promptMessage(const AccountModel::ReauthRequest& request) {
    if (request.hasPassword) return request.purpose + QLatin1Char(' ') + localized("Введите пароль аккаунта.");
    if (request.providers.empty())
        return localized("Подтвердить можно паролем или входом через Google или Telegram, но у аккаунта их нет.");
    return request.purpose + QLatin1Char(' ') + localized("Войдите ещё раз способом, уже привязанным к аккаунту.");
}

QString AccountFeedbackModel::providerButtonTitle(IdentityProvider provider) {
    return localized("Подтвердить через %1", BrandMarks::name(provider));
}

void AccountFeedbackModel::follow() {
    // The toast's time runs from when this surface shows it; a newer toast gets a full time of its own.
    const std::optional<AccountModel::Toast> shown = toast();
    // Losing the top place ends the timing too. If a sheet covers level 0, the id is forgotten
    // here, and the same toast, if still set, gets a full 2600 ms when level 0 is on top again.
    if (!shown) {
        toastTimer_.reset();
        timedToast_ = QUuid();
    } else if (shown->id != timedToast_) {
        timedToast_ = shown->id;
        toastTimer_ = clock_.singleShot(toastLifetime);
        // The id is captured by value, so the timer clears the toast it was started for, not
        // whichever is current when it fires. An unchanged id skips this branch, so other account
        // changes do not prolong the toast.
        connect(toastTimer_.get(), &ClockTimer::fired, this, [this, id = shown->id] { account_.clearToast(id); });
    }
    // Emitted on every account change, not just for toasts, since the presenter also reads the
    // alert, prompt and Telegram wait on this signal.
    Q_EMIT changed();
}

void AccountFeedbackModel::tapToast() {
    if (const auto shown = toast()) account_.clearToast(shown->id);
}

void AccountFeedbackModel::dismissAlert() {
    account_.clearAlert();
}

void AccountFeedbackModel::confirmPassword(const QString& typed) {
    // An empty field counts as a cancel. The text is not trimmed, so one made of spaces is passed
    // on as a password.
    if (typed.isEmpty()) {
        account_.answerReauth(std::nullopt);
        return;
    }
    AccountModel::ReauthChoice choice;
    choice.password = typed;
    account_.answerReauth(choice);
}

void AccountFeedbackModel::chooseProvider(IdentityProvider provider) {
    AccountModel::ReauthChoice choice;
    choice.provider = provider;
    account_.answerReauth(choice);
}

void AccountFeedbackModel::cancelPrompt() {
    account_.answerReauth(std::nullopt);
}

void AccountFeedbackModel::promptDismissed() {
    if (account_.reauthRequest()) account_.answerReauth(std::nullopt);
}

// ---- presenter

AccountFeedback::AccountFeedback(AccountModel& account, int level, QWidget* host, Clock& clock)
    : QObject(host), model_(account, level, clock), host_(host), banner_(new ToastBanner(host)) {
    banner_->hide();
    host_->installEventFilter(this);
    connect(banner_, &ToastBanner::tapped, &model_, &AccountFeedbackModel::tapToast);
    connect(&model_, &AccountFeedbackModel::changed, this, &AccountFeedback::sync);
    // The model's constructor ran follow() before changed was connected, so the first state has to
    // be fetched here.
    sync();
}

bool AccountFeedback::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) placeBanner();
    return QObject::eventFilter(watched, event);
}

void AccountFeedback::placeBanner() {
    // A host 400 wide gives 368; one 1000 wide gives 460, placed at x 270. The floor of 120 is
    // applied last and wins over a narrow host: 100 gives 120, not 68. The width is fixed before
    // adjustSize() because the height of wrapped text depends on it.
    const int width = std::min(host_->width() - 32, 460);
    banner_->setFixedWidth(std::max(120, width));
    banner_->adjustSize();
    banner_->move((host_->width() - banner_->width()) / 2, 8);
    banner_->raise();
}

void AccountFeedback::sync() {
    AccountModel& account = model_.account();
    // Toast.
    if (const auto toast = model_.toast()) {
        banner_->setToast(*toast);
        placeBanner();
        banner_->show();
    } else {
        banner_->hide();
    }

    // Alert: one message box per alert id.
    const auto alert = model_.alert();
    // The box is also closed when its alert is merely held back by a prompt or a higher surface.
    // With disconnect() before close(), finished does not reach dismissAlert(), so the alert stays
    // in the account model and gets a new box once alert() returns it again.
    if (alert_ && (!alert || alert->id != alertId_)) {
        QMessageBox* old = alert_;
        alert_ = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (alert && !alert_) {
        alertId_ = alert->id;
        auto* box = new QMessageBox(host_->window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(alert->title);
        box->setText(alert->title);
        box->setInformativeText(alert->message);
        box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        box->setWindowModality(Qt::WindowModal);
        connect(box, &QMessageBox::finished, this, [this] {
            // Cleared first because dismissAlert() can lead back into sync(), which must find no
            // box in order to open the next one.
            alert_ = nullptr;
            model_.dismissAlert();
        });
        alert_ = box;
        box->open();
    }

    // Re-authentication prompt.
    const AccountModel::ReauthRequest* request = model_.prompt();
    if (prompt_ && (!request || request->id != promptId_)) {
        QDialog* old = prompt_;
        prompt_ = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (request && !prompt_) showPrompt(*request);

    // Telegram code sheet.
    const auto& wait = account.telegramWait();
    const bool presents = wait && model_.presentsTelegram();
    // The token tells one wait from the next. Without the disconnect, closing the sheet of an old
    // wait would call cancelTelegram() while the new one is pending.
    if (telegram_ && (!presents || wait->token != telegramToken_)) {
        QDialog* old = telegram_;
        telegram_ = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (presents && !telegram_) {
        telegramToken_ = wait->token;
        auto* sheet = new TelegramCodeView(account, *wait, model_.level() + 1, host_->window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        connect(sheet, &QDialog::finished, this, [this] {
            telegram_ = nullptr;
            model_.account().cancelTelegram();  // nothing when no wait is pending
        });
        telegram_ = sheet;
        sheet->open();
    }
}

// The request lives in the account model and may be gone after an answer, so the button handlers
// capture copies of what they need and not this reference.
void AccountFeedback::showPrompt(const AccountModel::ReauthRequest& request) {
    promptId_ = request.id;
    auto* dialog = new QDialog(host_->window());
    dialog->setObjectName(QStringLiteral("reauthPrompt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(request.title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* title = PlainText::label(request.title);
    applyTextStyle(title, TextStyle::headline);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* message = PlainText::label(AccountFeedbackModel::promptMessage(request));
    message->setWordWrap(true);
    message->setMinimumWidth(300);
    column->addWidget(message);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    if (request.hasPassword) {
        auto* password = new QLineEdit;
        password->setEchoMode(QLineEdit::Password);
        password->setPlaceholderText(localized("Пароль"));
        password->setAccessibleName(localized("Пароль"));
        password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
        promptPassword_ = password;
        column->addWidget(password);
        auto* confirm = new QPushButton(PlainText::actionText(request.confirmTitle));
        confirm->setObjectName(QStringLiteral("confirm"));
        if (request.destructive) {
            // The red, moved toward the button's text just far enough to read on all of the button's face: the
            // style shades it from about the palette's button colour up to half again as light.
            const QPalette colours = confirm->palette();
            const QColor face = colours.color(QPalette::Button), text = colours.color(QPalette::ButtonText);
            const QColor ink = ControlColors::readableOn(
                ControlColors::readableOn(destructiveInk(), face.lighter(150), text), face, text);
            confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(ink.name()));
        }
        // Return in the field does nothing of its own: the confirm button is not the default.
        confirm->setAutoDefault(false);
        connect(confirm, &QPushButton::clicked, this, [this, password, dialog] {
            // The text is copied and the field wiped before the dialog goes. Disconnecting keeps
            // finished from calling promptDismissed(), which would answer with nothing ahead of
            // the password. prompt_ stays set until sync() drops it or the dialog is deleted.
            const QString typed = password->text();
            password->clear();
            dialog->disconnect(this);
            dialog->close();
            model_.confirmPassword(typed);
        });
        buttons->addWidget(confirm);
    }
    if (request.hasPassword || !request.providers.empty()) {
        for (IdentityProvider provider : request.providers) {
            auto* button = new QPushButton(PlainText::actionText(AccountFeedbackModel::providerButtonTitle(provider)));
            // Push buttons in a dialog are auto-default unless told otherwise; left so, Return in
            // the password field could press one of them.
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, provider, dialog] {
                if (promptPassword_) promptPassword_->clear();
                dialog->disconnect(this);
                dialog->close();
                model_.chooseProvider(provider);
            });
            buttons->addWidget(button);
        }
    }
    auto* cancel = new QPushButton(localized("Отмена"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this, dialog] {
        if (promptPassword_) promptPassword_->clear();
        dialog->disconnect(this);
        dialog->close();
        model_.cancelPrompt();
    });
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // Escape or the window's close: answered with nothing.
    connect(dialog, &QDialog::finished, this, [this] {
        prompt_ = nullptr;
        model_.promptDismissed();
    });
    dialog->setWindowModality(Qt::WindowModal);
    prompt_ = dialog;
    dialog->open();
}

}  // namespace tavlin
