/*
 * Declares the sign-in form and the mark at its top. The form owns its model by value and keeps
 * plain pointers to child widgets, which Qt's parent ownership deletes. State changes go to the
 * model first and come back to the widgets through sync(). The accessors hand out the model and
 * the widgets without giving up ownership, so their pointers are good for the form's lifetime.
 */
#pragma once

#include "account/sign_in_form_model.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tavlin {

class CodeCells;
class PasswordField;
class SegmentedControl;
class WideButton;

// The product mark at the top of the sign-in form: 52 × 52, rounded, with a soft shadow.
class AppMark : public QWidget {
    Q_OBJECT
public:
    explicit AppMark(QWidget* parent = nullptr);
    // Matches the fixed size set in the constructor: the 52 tile with 2 on each side.
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The sign-in form of the signed-out card: binds a SignInFormModel. The form shows no error of its own
// (the account model's alerts do).
class SignInForm : public QWidget {
    Q_OBJECT
public:
    explicit SignInForm(AccountModel& account, QWidget* parent = nullptr);

    // A change made through this reference shows in the widgets by way of changed and sync().
    SignInFormModel& form() { return form_; }
    QLabel* titleLabel() const { return title_; }
    QAbstractButton* signInTab() const { return signInTab_; }
    QAbstractButton* signUpTab() const { return signUpTab_; }
    QLineEdit* emailField() const { return email_; }
    PasswordField* passwordField() const { return password_; }
    QPushButton* codeLink() const { return codeLink_; }
    QPushButton* forgotLink() const { return forgotLink_; }
    CodeCells* codeCells() const { return cells_; }
    QLabel* codeSentLabel() const { return sentTo_; }
    QLabel* footerLabel() const { return footer_; }
    WideButton* mainButton() const { return button_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* resendButton() const { return resend_; }
    QPushButton* changeEmailButton() const { return changeEmail_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();

    SignInFormModel form_;
    QLabel* title_;
    QLabel* subtitle_;
    SegmentedControl* picker_;
    QAbstractButton* signInTab_;
    QAbstractButton* signUpTab_;
    QWidget* emailStep_;
    QLineEdit* email_;
    PasswordField* password_;
    QWidget* links_;
    QPushButton* codeLink_;
    QPushButton* forgotLink_;
    // sync() reads this widget's visibility back to notice when the code step opens.
    QWidget* codeStep_;
    QLabel* codeTitle_;
    QLabel* sentTo_;
    CodeCells* cells_;
    QLabel* footer_;
    WideButton* button_;
    QPushButton* back_;
    QWidget* codeActions_;
    QPushButton* resend_;
    QPushButton* changeEmail_;
};

}  // namespace tavlin
