/*
 * Holds the sign-in form's state and rules, and turns a submit into the right account request. Two
 * values steer it: mode_, and codeSentTo_, which is set once a code has been sent and puts the
 * form in the code step. The title, input, footer, button and secondary links are worked out from
 * these on demand, so the setters just store and emit changed. submit() runs a coroutine that
 * signs in, requests a code or confirms one.
 */
#include "account/sign_in_form_model.h"

#include "app/localized.h"

namespace tavlin {

SignInFormModel::SignInFormModel(AccountModel& account, QObject* parent) : QObject(parent), account_(account) {
    connect(&account_, &AccountModel::changed, this, &SignInFormModel::changed);
}

AccountModel::CodePurpose SignInFormModel::purpose(Mode mode) {
    switch (mode) {
        case Mode::signUp:
            return AccountModel::CodePurpose::signUp;
        case Mode::reset:
            return AccountModel::CodePurpose::reset;
        case Mode::signIn:
        case Mode::code:
            break;
    }
    return AccountModel::CodePurpose::signIn;
}

QString SignInFormModel::trimmed(const QString& text) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start))) ++start;
    while (end > start && blank(text.at(end - 1))) --end;
    // For text of blanks alone start meets end, so the result is empty: with a space and a tab
    // both are 2.
    return text.mid(start, end - start);
}

void SignInFormModel::setMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    leaveCodeStep();
    Q_EMIT changed();
}

// Emits nothing, so a caller has to emit changed once its own state is complete.
void SignInFormModel::leaveCodeStep() {
    codeSentTo_.reset();
    code_.clear();
}

void SignInFormModel::setEmail(const QString& email) {
    if (email == email_) return;
    email_ = email;
    Q_EMIT changed();
}

void SignInFormModel::setPassword(const QString& password) {
    if (password == password_) return;
    password_ = password;
    Q_EMIT changed();
}

void SignInFormModel::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    Q_EMIT changed();
}

void SignInFormModel::setShowsPassword(bool shows) {
    if (shows == showsPassword_) return;
    showsPassword_ = shows;
    Q_EMIT changed();
}

const char* SignInFormModel::title() const {
    switch (mode_) {
        case Mode::code:
            return textKey("Вход по коду");
        case Mode::reset:
            return textKey("Сброс пароля");
        case Mode::signIn:
        case Mode::signUp:
            break;
    }
    return textKey("Вход в Velmora");
}

SignInFormModel::Input SignInFormModel::input() const {
    if (codeSentTo_) return Input::codeStep;
    return mode_ == Mode::signIn ? Input::emailAndPassword : Input::email;
}

const char* SignInFormModel::footer() const {
    if (codeSentTo_) return nullptr;
    switch (mode_) {
        case Mode::signIn:
            return nullptr;
        case Mode::code:
            return textKey("Пришлём на почту код — по нему войдёте без пароля. Новый аккаунт так не создаётся.");
        case Mode::signUp:
            return textKey(
                "Пришлём на почту код. После подтверждения Velmora сам придумает надёжный пароль и покажет его — его можно будет сменить.");
        case Mode::reset:
            return textKey(
                "Пришлём на почту код. После подтверждения Velmora выдаст новый пароль, а другие устройства выйдут из аккаунта.");
    }
    return nullptr;
}

const char* SignInFormModel::buttonTitle() const {
    if (!codeSentTo_) return mode_ == Mode::signIn ? textKey("Войти") : textKey("Получить код");
    switch (mode_) {
        case Mode::signUp:
            return textKey("Создать аккаунт");
        case Mode::reset:
            return textKey("Сбросить пароль");
        case Mode::signIn:
        case Mode::code:
            break;
    }
    return textKey("Войти");
}

SignInFormModel::Secondary SignInFormModel::secondary() const {
    if (codeSentTo_) return Secondary::resendAndChangeEmail;
    if (mode_ == Mode::code) return Secondary::withPassword;
    if (mode_ == Mode::reset) return Secondary::backToSignIn;
    return Secondary::none;
}

bool SignInFormModel::canSubmit() const {
    if (account_.isWorking()) return false;
    if (trimmed(email_).isEmpty()) return false;
    // The password is tested as typed, without trimming, unlike the e-mail: a single space is
    // enough here.
    if (mode_ == Mode::signIn) return !password_.isEmpty();
    if (!codeSentTo_) return true;
    return code_.size() == 6;
}

void SignInFormModel::submit() {
    if (!canSubmit()) return;
    const QString email = trimmed(email_);
    const AccountModel::CodePurpose forMode = purpose(mode_);
    // The values are passed as parameters because they are copied into the coroutine frame, while
    // a capture would die with the closure at the end of this statement. Both QPointers are tested
    // again after a wait.
    [](QPointer<SignInFormModel> self, QPointer<AccountModel> account, QString email,
       AccountModel::CodePurpose purpose) -> QCoro::Task<void> {
        if (!self || !account) co_return;
        if (self->mode_ == Mode::signIn) {
            const QString password = self->password_;
            co_await account->signIn(email, password);
            if (self && account && account->isSignedIn()) self->setPassword(QString());
        } else if (!self->codeSentTo_) {
            const bool sent = co_await account->requestCode(email, purpose);
            if (self && sent) {
                // Keeps the address the code went to, so that confirming uses it and not whatever
                // email_ holds by then.
                self->codeSentTo_ = email;
                Q_EMIT self->changed();
            }
        } else {
            // Copied before the wait, since leaveCodeStep() can reset both members while the
            // request is running.
            const QString to = *self->codeSentTo_;
            const QString code = self->code_;
            co_await account->confirmCode(to, code, purpose);
            if (!self) co_return;
            // The code is dropped after success and failure alike. After a failure codeSentTo_
            // stays, so the form remains in the code step with empty cells for another try.
            self->code_.clear();
            if (account && account->isSignedIn()) self->codeSentTo_.reset();
            Q_EMIT self->changed();
        }
    }(this, &account_, email, forMode);
}

// Leaving the code step first is what makes submit() ask for a new code: with codeSentTo_ still
// set it would try to confirm the old one. The code step returns once the request succeeds; until
// then the e-mail step shows.
void SignInFormModel::resend() {
    leaveCodeStep();
    Q_EMIT changed();
    submit();
}

void SignInFormModel::changeEmail() {
    leaveCodeStep();
    Q_EMIT changed();
}

}  // namespace tavlin
