/*
 * Collects the code a Telegram bot sent and hands it to the account model for checking. Typed
 * digits go from the cells into TelegramCodeModel, whose changed signal runs the view's sync, and
 * sync sets the cells and buttons from the model. Changes of the account model arrive over the
 * same signal. Submitting is asynchronous: on refusal the model's code is emptied, and sync
 * carries that back into the cells.
 */
#include "account/telegram_code_view.h"

#include "account/account_feedback.h"
#include "account/account_form_components.h"
#include "account/brand_marks.h"
#include "account/code_cells.h"
#include "app/localized.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/window_title.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace tavlin {

TelegramCodeModel::TelegramCodeModel(AccountModel& account, TelegramBotLogin login, QObject* parent)
    : QObject(parent), account_(account), login_(std::move(login)) {
    // canContinue depends on isWorking, which can change without an edit of the code; unless this
    // is forwarded, the view would keep stale button states.
    connect(&account_, &AccountModel::changed, this, &TelegramCodeModel::changed);
}

const char* TelegramCodeModel::title() const {
    return login_.purpose == TelegramBotPurpose::link ? textKey("Подтвердите через Telegram")
                                                      : textKey("Введите код из Telegram");
}

QString TelegramCodeModel::text() const {
    return localizedCount(
        "Бот Velmora прислал вам в Telegram код из %n цифр. Если Telegram не открылся или сообщения нет, откройте его ещё раз.",
        login_.codeLength);
}

void TelegramCodeModel::setCode(const QString& code) {
    // Stops the echo between cells and model: when sync writes the cells and they report the same
    // text back, no second changed is emitted.
    if (code == code_) return;
    code_ = code;
    Q_EMIT changed();
}

bool TelegramCodeModel::canContinue() const {
    return code_.size() >= login_.codeLength && !account_.isWorking();
}

void TelegramCodeModel::submit(const QString& code) {
    if (code.size() != login_.codeLength) return;
    if (account_.isWorking()) return;
    // The pointers and the code are parameters, not captures: a coroutine copies its parameters
    // into its frame, while captures would die with this temporary lambda at the first suspension.
    // The sheet may be gone when the answer comes, hence the check of self.
    [](QPointer<TelegramCodeModel> self, QPointer<AccountModel> account, QString code) -> QCoro::Task<void> {
        const bool accepted = co_await account->submitTelegramCode(code);
        if (self && !accepted) self->setCode(QString());
    }(this, &account_, code);
}

void TelegramCodeModel::openAgain() {
    account_.openTelegram(login_);
}

void TelegramCodeModel::cancel() {
    account_.cancelTelegram();
}

TelegramCodeView::TelegramCodeView(AccountModel& account, TelegramBotLogin login, int level, QWidget* parent)
    : QDialog(parent), model_(account, std::move(login)), returns_(account.telegramReturns()) {
    setObjectName(QStringLiteral("telegramCodeSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // done() does not pass through reject(), so this button closes the sheet even while the
    // account model works.
    layout->addWidget(new SheetBar(nullptr, new SheetCancelButton([this] {
                                       model_.cancel();
                                       done(QDialog::Rejected);
                                   }),
                                   nullptr));
    body_ = new AccountSheetBody(new BrandTile(IdentityProvider::telegram, 60, 16), model_.title(), nullptr);
    body_->setBuiltText(model_.text());
    layout->addWidget(body_, 1);
    cells_ = new CodeCells(model_.codeLength());
    // The completed code is passed as an argument, so submitting does not depend on codeChanged
    // having reached the model first.
    cells_->model().onComplete = [this](const QString& code) { model_.submit(code); };
    connect(&cells_->model(), &CodeCellsModel::codeChanged, this, [this] { model_.setCode(cells_->model().code()); });
    body_->content()->addSpacing(4);
    body_->content()->addWidget(cells_, 0, Qt::AlignHCenter);
    body_->content()->addSpacing(4);
    continue_ = new WideButton("Продолжить", true, [this] { model_.submit(model_.code()); });
    openAgain_ = new WideButton("Открыть Telegram ещё раз", false, [this] { model_.openAgain(); });
    body_->content()->addWidget(continue_);
    body_->content()->addWidget(openAgain_);
    setMinimumSize(420, 360);
    resize(460, 420);
    followWindowTitle(this, [this] { return localized(model_.title()); });
    feedback_ = new AccountFeedback(account, level, this);
    connect(&model_, &TelegramCodeModel::changed, this, &TelegramCodeView::sync);
    sync();
}

void TelegramCodeView::reject() {
    // Escape and the window's close: not while the model works.
    if (model_.account().isWorking()) return;
    QDialog::reject();
}

// QDialog would click its default button on Return or Enter, so both keys end here. Other keys go
// on to QDialog, which turns Escape into reject().
void TelegramCodeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TelegramCodeView::sync() {
    const bool working = model_.account().isWorking();
    // Written only on a difference, so digits just typed are not set a second time.
    if (cells_->model().code() != model_.code()) cells_->model().setCode(model_.code());
    cells_->setEnabled(!working);
    continue_->setBusy(working);
    continue_->setEnabled(model_.canContinue());
    const int returns = model_.account().telegramReturns();
    // returns_ starts at the account's count when the sheet is built, so the first sync does not
    // refocus. If it was 2 and is now 3, the cells take the focus once and 3 is remembered.
    if (returns != returns_) {
        returns_ = returns;
        cells_->refocus();
    }
}

}  // namespace tavlin
