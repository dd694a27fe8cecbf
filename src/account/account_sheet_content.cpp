/*
 * Keeps one window-modal dialog in step with the sheet the account model asks for. The presenter
 * opens the dialog when the model's sheet is set and closes it when it is cleared; the open dialog
 * swaps its own page when the request's identity changes. Both follow AccountModel::changed, and
 * the model's sheet is the state they share. A close by the person flows back through `finished`,
 * which clears the request, while a close begun by the model is cut off from that path first.
 */
#include "account/account_sheet_content.h"

#include "account/account_feedback.h"
#include "account/email_sheets.h"
#include "account/password_sheets.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace tavlin {

AccountSheetContent::AccountSheetContent(AccountModel& account, QWidget* parent, PasswordSheetServices services)
    : QDialog(parent), account_(account), services_(std::move(services)) {
    setObjectName(QStringLiteral("accountSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumSize(420, 360);
    resize(460, 480);
    feedback_ = new AccountFeedback(account_, 1, this);
    connect(&account_, &AccountModel::changed, this, &AccountSheetContent::route);
    route();
}

void AccountSheetContent::reject() {
    if (account_.isWorking()) return;
    QDialog::reject();
}

void AccountSheetContent::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AccountSheetContent::dismiss() {
    // Through QDialog itself: the model's work does not keep the sheet's own buttons from closing it.
    QDialog::reject();
}

void AccountSheetContent::route() {
    const std::optional<AccountModel::Sheet>& sheet = account_.sheet();
    // A change with the same identity keeps the page and whatever has been typed in it. A cleared
    // request leaves the last page in place, as closing is the presenter's part.
    if (!sheet || sheet->identity() == shownIdentity_) return;
    shownIdentity_ = sheet->identity();
    if (page_) {
        // Deleted later because the change may come from a handler of this very page; hidden now
        // so two pages never show together.
        page_->hide();
        page_->deleteLater();
    }
    const auto close = [this] { dismiss(); };
    switch (sheet->kind) {
        case AccountModel::Sheet::Kind::generatedPassword:
            page_ = new GeneratedPasswordView(account_, sheet->generated.value_or(AccountModel::GeneratedPassword{}),
                                              close, services_);
            break;
        case AccountModel::Sheet::Kind::changePassword:
            page_ = new ChangePasswordView(account_, close);
            break;
        case AccountModel::Sheet::Kind::email:
            page_ = new EmailFlowView(account_, close, services_);
            break;
        case AccountModel::Sheet::Kind::offerEmail:
            page_ = new OfferEmailView(account_, close);
            break;
    }
    layout()->addWidget(page_);
}

AccountSheetPresenter::AccountSheetPresenter(AccountModel& account, QWidget* host, PasswordSheetServices services)
    : QObject(host), account_(account), host_(host), services_(std::move(services)) {
    connect(&account_, &AccountModel::changed, this, &AccountSheetPresenter::sync);
    sync();
}

void AccountSheetPresenter::sync() {
    if (account_.sheet() && !sheet_) {
        auto* sheet = new AccountSheetContent(account_, host_->window(), services_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        connect(sheet, &QDialog::finished, this, [this] {
            // Emptied before the request, so a `changed` sent by setSheet finds neither a sheet
            // nor a request.
            sheet_ = nullptr;
            account_.setSheet(std::nullopt);
        });
        sheet_ = sheet;
        sheet->open();
    } else if (!account_.sheet() && sheet_) {
        AccountSheetContent* sheet = sheet_;
        sheet_ = nullptr;
        sheet->disconnect(this);
        sheet->close();
    }
}

}  // namespace tavlin
