#pragma once

#include "account/account_model.h"
#include "account/password_sheets.h"

#include <QDialog>
#include <QPointer>

namespace tavlin {

class AccountFeedback;

// The one sheet of the account screen for AccountModel::sheet: the page of the current case (generated
// password, change password, e-mail flow, e-mail offer), the account feedback at level 1 over it, at least
// 420 × 360. A new case replaces the page in the same sheet. Closing it clears the model's sheet; Escape and
// the window's close do nothing while the model works.
class AccountSheetContent : public QDialog {
    Q_OBJECT
public:
    AccountSheetContent(AccountModel& account, QWidget* parent = nullptr,
                        PasswordSheetServices services = PasswordSheetServices::defaults());

    QWidget* page() const { return page_; }
    AccountFeedback* feedback() const { return feedback_; }
    void reject() override;

protected:
    // Return belongs to the fields and buttons of the page: it never presses the sheet's first button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void route();
    void dismiss();

    AccountModel& account_;
    PasswordSheetServices services_;
    QString shownIdentity_;
    QWidget* page_ = nullptr;
    AccountFeedback* feedback_;
};

// Presents AccountSheetContent over `host`'s window while the model asks for a sheet, and clears the request
// when the sheet closes.
class AccountSheetPresenter : public QObject {
    Q_OBJECT
public:
    AccountSheetPresenter(AccountModel& account, QWidget* host,
                          PasswordSheetServices services = PasswordSheetServices::defaults());
    AccountSheetContent* sheet() const { return sheet_; }

private:
    void sync();

    AccountModel& account_;
    QWidget* host_;
    PasswordSheetServices services_;
    QPointer<AccountSheetContent> sheet_;
};

}  // namespace tavlin
