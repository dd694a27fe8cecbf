#pragma once

#include "account/account_model.h"

#include <QDialog>
#include <QObject>
#include <QWidget>

#include <functional>

class QLabel;

namespace tavlin {

class PasswordField;
class SheetConfirmButton;
class WideButton;

// What the generated-password sheet does besides showing the password: copying it, and saving it by copying
// and opening the desktop's password manager. Both go through these services (tests replace them).
struct PasswordSheetServices {
    std::function<void(const QString& password)> copy;  // the careful clipboard by default
    std::function<bool()> openPasswordManager;          // false: none installed
    static PasswordSheetServices defaults();
};

// The rules of the generated-password sheet: copy, and save (copy, then the password manager when one is
// installed, else only the copy), each ending in its toast on the account model. GUI thread.
class GeneratedPasswordModel : public QObject {
    Q_OBJECT
public:
    GeneratedPasswordModel(AccountModel& account, AccountModel::GeneratedPassword generated,
                           PasswordSheetServices services = PasswordSheetServices::defaults(),
                           QObject* parent = nullptr);

    const AccountModel::GeneratedPassword& generated() const { return generated_; }
    void copy();
    void saveToPasswords();

private:
    AccountModel& account_;
    AccountModel::GeneratedPassword generated_;
    PasswordSheetServices services_;
};

// The generated password, shown once: the e-mail and the password on a card, "Скопировать пароль" and
// "Сохранить в менеджер паролей", and "Готово" (which runs `onDone`).
class GeneratedPasswordView : public QWidget {
    Q_OBJECT
public:
    GeneratedPasswordView(AccountModel& account, AccountModel::GeneratedPassword generated,
                          std::function<void()> onDone,
                          PasswordSheetServices services = PasswordSheetServices::defaults(),
                          QWidget* parent = nullptr);

    GeneratedPasswordModel& model() { return model_; }
    QLabel* passwordLabel() const { return password_; }
    WideButton* copyButton() const { return copy_; }
    WideButton* saveButton() const { return save_; }
    SheetConfirmButton* doneButton() const { return done_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPassword();

    GeneratedPasswordModel model_;
    QLabel* password_;
    WideButton* copy_;
    WideButton* save_;
    SheetConfirmButton* done_;
};

// The change-password form's state: the current password (any text of one character or more, untrimmed)
// and a new one of at least 8 characters as the person sees them (grapheme clusters). GUI thread.
class ChangePasswordModel : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumLength = 8;
    explicit ChangePasswordModel(AccountModel& account, QObject* parent = nullptr);

    // Characters as the person sees them (an emoji with its modifiers is one).
    static int visibleLength(const QString& text);

    const QString& current() const { return current_; }
    void setCurrent(const QString& text);
    const QString& newPassword() const { return new_; }
    void setNewPassword(const QString& text);
    bool showsPassword() const { return shows_; }
    void setShowsPassword(bool shows);

    bool canSubmit() const;
    // Changes the password through the model; `done` follows a success (the sheet closes), a failure keeps
    // both fields as typed (the model shows its alert).
    void submit();

    AccountModel& account() { return account_; }

Q_SIGNALS:
    void changed();
    void done();

private:
    AccountModel& account_;
    QString current_;
    QString new_;
    bool shows_ = false;
};

// The change-password sheet's page: the two password rows sharing one eye, the footer, "Сменить пароль" and
// "Отмена". The whole form is disabled while the model works.
class ChangePasswordView : public QWidget {
    Q_OBJECT
public:
    ChangePasswordView(AccountModel& account, std::function<void()> dismiss, QWidget* parent = nullptr);

    ChangePasswordModel& model() { return model_; }
    PasswordField* currentField() const { return current_; }
    PasswordField* newField() const { return new_; }
    WideButton* submitButton() const { return button_; }

private:
    void sync();

    ChangePasswordModel model_;
    PasswordField* current_;
    PasswordField* new_;
    WideButton* button_;
    QWidget* form_;
};

}  // namespace tavlin
