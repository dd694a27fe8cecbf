#pragma once

#include "account/account_model.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tavlin {

class ToastBanner;

// Which account surface presents what: the account screen is level 0, an account sheet level 1, the
// Telegram code sheet its presenter's level plus 1. Only the surface whose level equals the current layer
// (1 for a Telegram wait, plus 1 for an account sheet) shows the toast, the alert and the
// re-authentication prompt. The toast lives 2.6 s from when a surface shows it (a newer toast gets its own
// full time; an old timer never removes a newer toast); an alert waits while a prompt is open. GUI thread.
class AccountFeedbackModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds toastLifetime{2600};

    // `clock` must outlive the model.
    AccountFeedbackModel(AccountModel& account, int level, Clock& clock = Clock::system(), QObject* parent = nullptr);

    // 0, 1 or 2: a Telegram wait counts one, an account sheet one.
    static int layer(const AccountModel& account);
    int level() const { return level_; }
    bool isTop() const { return layer(account_) == level_; }

    // What this surface shows now.
    std::optional<AccountModel::Toast> toast() const;
    std::optional<AccountModel::Alert> alert() const;
    const AccountModel::ReauthRequest* prompt() const;
    // The prompt's message (purpose and the request's sentence, or the no-method sentence alone).
    static QString promptMessage(const AccountModel::ReauthRequest& request);
    // "Подтвердить через Google" and so on.
    static QString providerButtonTitle(IdentityProvider provider);

    // The person tapped the toast, closed the alert (its button or Escape).
    void tapToast();
    void dismissAlert();
    // The prompt's answers: the confirm button with the typed text (empty: cancelled), a provider, "Отмена";
    // and the prompt going away otherwise (Escape), which answers nothing when a button already answered.
    void confirmPassword(const QString& typed);
    void chooseProvider(IdentityProvider provider);
    void cancelPrompt();
    void promptDismissed();

    // Whether the Telegram code sheet is presented by this surface (level 0 without an account sheet,
    // level 1 with one).
    bool presentsTelegram() const;

    AccountModel& account() { return account_; }

Q_SIGNALS:
    void changed();

private:
    void follow();

    AccountModel& account_;
    int level_;
    Clock& clock_;
    QUuid timedToast_;
    std::unique_ptr<ClockTimer> toastTimer_;
};

// Shows what an AccountFeedbackModel says over `host`: the toast banner at the top centre, the alert as a
// window-modal message box, the re-authentication prompt as a window-modal dialog with its password field
// and buttons, and (at level 0 and 1) the Telegram code sheet. Lives as a child of `host`.
class AccountFeedback : public QObject {
    Q_OBJECT
public:
    AccountFeedback(AccountModel& account, int level, QWidget* host, Clock& clock = Clock::system());

    AccountFeedbackModel& model() { return model_; }
    ToastBanner* banner() const { return banner_; }
    QMessageBox* alertBox() const { return alert_; }
    QDialog* promptDialog() const { return prompt_; }
    QLineEdit* promptPassword() const { return promptPassword_; }
    QDialog* telegramSheet() const { return telegram_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void placeBanner();
    void showPrompt(const AccountModel::ReauthRequest& request);

    AccountFeedbackModel model_;
    QWidget* host_;
    ToastBanner* banner_;
    QPointer<QMessageBox> alert_;
    QUuid alertId_;
    QPointer<QDialog> prompt_;
    QPointer<QLineEdit> promptPassword_;
    QUuid promptId_;
    QPointer<QDialog> telegram_;
    QString telegramToken_;
};

}  // namespace tavlin
