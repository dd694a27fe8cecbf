#pragma once

#include "account/account_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tavlin {

// The sign-in form's state and rules, without widgets: four modes (password sign-in, code sign-in,
// registration, password reset), the three code modes in two steps (the e-mail, then the code from the
// letter), and which title, picker, input, footer, button and secondary actions each state shows. Every
// server operation is the account model's; the model also reports every failure and success. Texts are
// Russian keys. GUI thread.
class SignInFormModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { signIn, code, signUp, reset };
    // What the input area holds.
    enum class Input { emailAndPassword, email, codeStep };
    // The actions under the main button.
    enum class Secondary { none, withPassword, backToSignIn, resendAndChangeEmail };

    explicit SignInFormModel(AccountModel& account, QObject* parent = nullptr);

    static AccountModel::CodePurpose purpose(Mode mode);
    // Trims spaces and tabs at both ends (line breaks stay).
    static QString trimmed(const QString& text);

    Mode mode() const { return mode_; }
    // Every change of mode leaves the code step and empties the code.
    void setMode(Mode mode);
    // The picker: "Регистрация" in mode signUp, "Вход" in every other mode; picking sets the mode.
    Mode tab() const { return mode_ == Mode::signUp ? Mode::signUp : Mode::signIn; }
    void setTab(Mode tab) { setMode(tab); }

    const QString& email() const { return email_; }
    void setEmail(const QString& email);
    const QString& password() const { return password_; }
    void setPassword(const QString& password);
    const QString& code() const { return code_; }
    void setCode(const QString& code);
    bool showsPassword() const { return showsPassword_; }
    void setShowsPassword(bool shows);
    // The trimmed address the last code went to; present while the form is in its code step.
    const std::optional<QString>& codeSentTo() const { return codeSentTo_; }

    const char* title() const;
    bool showsPicker() const { return mode_ != Mode::reset; }
    Input input() const;
    // The footer under the input, when it has one.
    const char* footer() const;
    const char* buttonTitle() const;
    Secondary secondary() const;

    bool canSubmit() const;
    // The main button, Return in a field and the full code cells: signs in, requests a code or confirms it.
    void submit();
    // "Отправить код ещё раз": back to the e-mail step and at once a new request for the address.
    void resend();
    // "Изменить почту": back to the e-mail step, the address kept.
    void changeEmail();

    AccountModel& account() { return account_; }

Q_SIGNALS:
    void changed();

private:
    void leaveCodeStep();

    AccountModel& account_;
    Mode mode_ = Mode::signIn;
    QString email_;
    QString password_;
    QString code_;
    bool showsPassword_ = false;
    std::optional<QString> codeSentTo_;
};

}  // namespace tavlin
