#pragma once

#include "account/account_model.h"
#include "account/password_sheets.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QStackedWidget;

namespace tavlin {

class AccountSheetBody;
class CodeCells;
class SheetBar;
class WideButton;

// The e-mail sheet's state: adding an address to an account without one, or changing it, in three phases
// (the address, the code sent to it, and the password the server made when it made one). The wording is a
// change while the account details carry an e-mail. GUI thread.
class EmailFlowModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { address, code, password };

    EmailFlowModel(AccountModel& account, std::optional<QString> sentTo = std::nullopt, QObject* parent = nullptr);

    Phase phase() const;
    bool isChange() const;
    const char* title() const;
    const char* addressText() const;
    // "Мы отправили код из 6 цифр на …": one text with the address in it.
    QString codeText() const;

    const QString& email() const { return email_; }
    void setEmail(const QString& email);
    const QString& code() const { return code_; }
    void setCode(const QString& code);
    const std::optional<QString>& sentTo() const { return sentTo_; }
    const std::optional<AccountModel::GeneratedPassword>& generated() const { return generated_; }

    bool canSend() const;
    bool canConfirm() const;
    // Requests a code for the trimmed address (nothing when it is empty or the model works).
    void send();
    // Confirms a six-digit code for the address it was sent to.
    void confirm(const QString& code);
    // "Отправить код ещё раз": empties the code and asks again for the same address.
    void resend();
    // "Изменить адрес": back to the address, as it was typed.
    void changeAddress();

    AccountModel& account() { return account_; }

Q_SIGNALS:
    void changed();
    // The sheet should close.
    void dismissRequested();

private:
    void request(QString address);

    AccountModel& account_;
    QString email_;
    QString code_;
    std::optional<QString> sentTo_;
    std::optional<AccountModel::GeneratedPassword> generated_;
};

// The e-mail sheet's page: the phase of its model, with "Отмена" in the address and code phases.
class EmailFlowView : public QWidget {
    Q_OBJECT
public:
    EmailFlowView(AccountModel& account, std::function<void()> dismiss,
                  PasswordSheetServices services = PasswordSheetServices::defaults(), QWidget* parent = nullptr);

    EmailFlowModel& model() { return model_; }
    QLineEdit* emailField() const { return email_; }
    WideButton* sendButton() const { return send_; }
    CodeCells* cells() const { return cells_; }
    WideButton* confirmButton() const { return confirm_; }
    WideButton* resendButton() const { return resend_; }
    QWidget* passwordPage() const { return password_; }
    SheetBar* bar() const { return bar_; }

private:
    void sync();

    EmailFlowModel model_;
    std::function<void()> dismiss_;
    PasswordSheetServices services_;
    SheetBar* bar_;
    QWidget* cancel_;
    QStackedWidget* pages_;
    AccountSheetBody* address_;
    QLineEdit* email_;
    WideButton* send_;
    AccountSheetBody* codeStep_;
    CodeCells* cells_;
    WideButton* confirm_;
    WideButton* resend_;
    QWidget* password_ = nullptr;
};

// The offer to add an e-mail after a Telegram sign-in: "Добавить почту" switches the same sheet to the e-mail
// flow, "Позже" and "Отмена" close it.
class OfferEmailView : public QWidget {
    Q_OBJECT
public:
    OfferEmailView(AccountModel& account, std::function<void()> dismiss, QWidget* parent = nullptr);
    WideButton* addButton() const { return add_; }
    WideButton* laterButton() const { return later_; }

private:
    WideButton* add_;
    WideButton* later_;
};

}  // namespace tavlin
