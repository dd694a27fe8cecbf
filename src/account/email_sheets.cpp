/*
 * Takes the user from an e-mail address through a six-digit code to, where the server made one, a
 * generated password. The views pass input to EmailFlowModel, which starts requests on
 * AccountModel in coroutines and stores their results. Each change comes back as one signal, and
 * EmailFlowView::sync then brings the widgets in line with the model. A separate offer page only
 * asks the account to switch to this flow.
 */
#include "account/email_sheets.h"

#include "account/account_form_components.h"
#include "account/code_cells.h"
#include "account/sign_in_form_model.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavlin {

// Passing sentTo starts the flow in the code phase with the address filled in. email_ is declared
// before sentTo_, so it copies the value before that is moved from.
EmailFlowModel::EmailFlowModel(AccountModel& account, std::optional<QString> sentTo, QObject* parent)
    : QObject(parent), account_(account), email_(sentTo.value_or(QString())), sentTo_(std::move(sentTo)) {
    // Whether sending is allowed and how the texts are worded depend on the account, so its
    // changes are passed on as this model's own.
    connect(&account_, &AccountModel::changed, this, &EmailFlowModel::changed);
}

// The phase is derived, not stored. generated_ is tested first because sentTo_ is still set after
// a successful confirmation; nothing resets generated_, so the password phase is final.
EmailFlowModel::Phase EmailFlowModel::phase() const {
    if (generated_) return Phase::password;
    if (sentTo_) return Phase::code;
    return Phase::address;
}

// Without loaded account details this is false, and the wording is that of adding an address.
bool EmailFlowModel::isChange() const {
    return account_.info() && account_.info()->email.has_value();
}

const char* EmailFlowModel::title() const {
    return isChange() ? textKey("Сменить почту") : textKey("Добавить почту");
}

const char* EmailFlowModel::addressText() const {
    return isChange()
               ? textKey(
                     "Пришлём код на новый адрес. После подтверждения входите с новой почтой; старый адрес получит уведомление.")
               : textKey(
                     "С почтой в Velmora можно входить и без Telegram. Пришлём на неё код, а после подтверждения Velmora создаст пароль.");
}

QString EmailFlowModel::codeText() const {
    return localized("Мы отправили код из 6 цифр на %1. Письма нет — проверьте «Спам».", sentTo_.value_or(QString()));
}

void EmailFlowModel::setEmail(const QString& email) {
    if (email == email_) return;
    email_ = email;
    Q_EMIT changed();
}

void EmailFlowModel::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    Q_EMIT changed();
}

bool EmailFlowModel::canSend() const {
    return !SignInFormModel::trimmed(email_).isEmpty() && !account_.isWorking();
}

// Only the length is tested here; that the characters are digits is ensured by the cells the code
// comes from.
bool EmailFlowModel::canConfirm() const {
    return code_.size() == 6 && !account_.isWorking();
}

void EmailFlowModel::send() {
    request(SignInFormModel::trimmed(email_));
}

void EmailFlowModel::request(QString address) {
    // Checked here as well as in canSend, because the Return key and the resend button get here
    // without the send button's enabled state.
    if (address.isEmpty() || account_.isWorking()) return;
    // Everything the coroutine needs is a parameter, since parameters are copied into its frame
    // while captures would vanish with the temporary lambda. The QPointer turns null if the
    // sheet's model is destroyed during the wait.
    [](QPointer<EmailFlowModel> self, QPointer<AccountModel> account, QString address) -> QCoro::Task<void> {
        const bool sent = co_await account->requestEmailChange(address);
        if (!self || !sent) co_return;
        // The requested address is stored, not email_, which can be edited while the request runs.
        // After a failed request sentTo_ stays as it was, and so does the phase.
        self->sentTo_ = address;
        Q_EMIT self->changed();
    }(this, &account_, std::move(address));
}

// Reached from the last typed digit and from the button; the working check keeps the two from
// confirming the same code twice at once.
void EmailFlowModel::confirm(const QString& code) {
    if (code.size() != 6 || !sentTo_ || account_.isWorking()) return;
    [](QPointer<EmailFlowModel> self, QPointer<AccountModel> account, QString to, QString code) -> QCoro::Task<void> {
        const std::optional<EmailChangeResult> result = co_await account->confirmEmailChange(to, code);
        if (!self) co_return;
        if (!result) {
            // No result means the code was not accepted. Emptying it also empties the cells
            // through sync, which lets the same digits be submitted again.
            self->setCode(QString());
        } else if (result->generatedPassword) {
            self->generated_ = AccountModel::GeneratedPassword{result->email, *result->generatedPassword};
            Q_EMIT self->changed();
        } else {
            // Confirmed without a new password: there is nothing left to show, so the sheet is
            // asked to close.
            Q_EMIT self->dismissRequested();
        }
    }(this, &account_, *sentTo_, code);
}

void EmailFlowModel::resend() {
    setCode(QString());
    // sentTo_ stays set during the request, so the code page remains on screen.
    if (sentTo_) request(*sentTo_);
}

void EmailFlowModel::changeAddress() {
    // Cleared directly instead of through setCode, so listeners see the empty code and the new
    // phase in a single change. email_ is kept for correcting.
    code_.clear();
    sentTo_.reset();
    Q_EMIT changed();
}

EmailFlowView::EmailFlowView(AccountModel& account, std::function<void()> dismiss, PasswordSheetServices services,
                             QWidget* parent)
    : QWidget(parent), model_(account), dismiss_(std::move(dismiss)), services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    cancel_ = new SheetCancelButton([this] {
        if (dismiss_) dismiss_();
    });
    bar_ = new SheetBar(model_.title(), cancel_, nullptr);
    layout->addWidget(bar_);
    pages_ = new QStackedWidget;
    layout->addWidget(pages_, 1);

    address_ = new AccountSheetBody(new SheetSymbol(QStringLiteral("envelope.fill"), &Palette::accentFill),
                                    model_.title(), model_.addressText());
    email_ = new QLineEdit;
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    email_->setPlaceholderText(localized("Почта"));
    email_->setAccessibleName(localized("Почта"));
    styleAuthField(email_);
    // textEdited fires for the user's edits only, so the setText in sync does not come back here.
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setEmail(text); });
    connect(email_, &QLineEdit::returnPressed, this, [this] { model_.send(); });
    send_ = new WideButton("Получить код", true, [this] { model_.send(); });
    address_->content()->addWidget(email_);
    address_->content()->addWidget(send_);
    pages_->addWidget(address_);

    codeStep_ = new AccountSheetBody(new SheetSymbol(QStringLiteral("envelope.open.fill"), &Palette::accentFill),
                                     "Код из письма", nullptr);
    cells_ = new CodeCells(6);
    // The cells emit codeChanged before calling this, so the connection below has already copied
    // the digits into the model when confirm starts.
    cells_->model().onComplete = [this](const QString& code) { model_.confirm(code); };
    connect(&cells_->model(), &CodeCellsModel::codeChanged, this, [this] { model_.setCode(cells_->model().code()); });
    codeStep_->content()->addWidget(cells_, 0, Qt::AlignHCenter);
    confirm_ = new WideButton("Подтвердить", true, [this] { model_.confirm(model_.code()); });
    resend_ = new WideButton("Отправить код ещё раз", false, [this] { model_.resend(); });
    codeStep_->content()->addWidget(confirm_);
    codeStep_->content()->addWidget(resend_);
    QPushButton* changeAddress = linkButton(nullptr, TextStyle::subheadline);
    changeAddress->setText(localized("Изменить адрес"));
    connect(changeAddress, &QPushButton::clicked, this, [this] { model_.changeAddress(); });
    codeStep_->content()->addWidget(changeAddress, 0, Qt::AlignHCenter);
    pages_->addWidget(codeStep_);

    connect(&model_, &EmailFlowModel::changed, this, &EmailFlowView::sync);
    connect(&model_, &EmailFlowModel::dismissRequested, this, [this] {
        if (dismiss_) dismiss_();
    });
    // No signal has fired yet, so the first state is applied by hand.
    sync();
}

void EmailFlowView::sync() {
    const bool working = model_.account().isWorking();
    const EmailFlowModel::Phase phase = model_.phase();
    if (phase == EmailFlowModel::Phase::password) {
        // Built on first need, because the password does not exist earlier, and reused by later
        // calls. The early return leaves the other pages untouched from then on.
        if (!password_) {
            password_ = new GeneratedPasswordView(model_.account(), *model_.generated(), dismiss_, services_);
            pages_->addWidget(password_);
        }
        pages_->setCurrentWidget(password_);
        bar_->hide();  // the password page has its own bar, with "Готово" and no cancel
        return;
    }
    bar_->setTitleKey(model_.title());
    address_->setTitleKey(model_.title());
    address_->setTextKey(model_.addressText());
    // Setting equal text would still move the text cursor to the end, on every keystroke made in
    // the middle of the address.
    if (email_->text() != model_.email()) email_->setText(model_.email());
    send_->setBusy(working);
    send_->setEnabled(model_.canSend());
    codeStep_->setBuiltText(model_.codeText());
    // Takes effect when the model emptied the code itself: after a refusal, a resend or a change
    // of address. Digits typed into the cells are already equal here.
    if (cells_->model().code() != model_.code()) cells_->model().setCode(model_.code());
    cells_->setEnabled(!working);
    confirm_->setBusy(working);
    confirm_->setEnabled(model_.canConfirm());
    QWidget* page = phase == EmailFlowModel::Phase::code ? static_cast<QWidget*>(codeStep_) : address_;
    // sync runs on every keystroke and account change, so focus moves to the cells only when the
    // code page newly appears. The cells focus themselves just on their first show, hence the
    // explicit call for later visits.
    if (pages_->currentWidget() != page) {
        pages_->setCurrentWidget(page);
        if (page == codeStep_) cells_->refocus();
    }
}

OfferEmailView::OfferEmailView(AccountModel& account, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SheetBar(nullptr, new SheetCancelButton(dismiss), nullptr));
    auto* body = new AccountSheetBody(
        new SheetSymbol(QStringLiteral("envelope.badge.fill"), &Palette::accentFill), "Добавить почту?",
        "Тогда в Velmora можно будет входить и по почте — например, на компьютере без Telegram. Это займёт минуту: код на почту, и Velmora создаст пароль.");
    // Sets only which sheet the account asks for and does not call dismiss. The account is
    // captured by reference and must outlive this view.
    add_ = new WideButton("Добавить почту", true, [&account] {
        AccountModel::Sheet sheet;
        sheet.kind = AccountModel::Sheet::Kind::email;
        account.setSheet(sheet);
    });
    later_ = new WideButton("Позже", false, dismiss);
    body->content()->addWidget(add_);
    body->content()->addWidget(later_);
    layout->addWidget(body, 1);
}

}  // namespace tavlin
