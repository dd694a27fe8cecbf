/*
 * Holds two account sheets, each split into a model with the rules and a widget page that shows
 * it. The generated-password sheet displays an e-mail and password on a tinted card; its buttons
 * call the model, which copies through replaceable services and reports by a toast on the account
 * model. The change-password sheet passes typed text and the eye state to its model, whose changed
 * signal brings the page back to sync(). Submitting runs as a coroutine, and done closes the sheet
 * on success. Both models refer to the account model, which must outlive them.
 */
#include "account/password_sheets.h"

#include "account/account_form_components.h"
#include "account/password_clipboard.h"
#include "account/password_field.h"
#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace tavlin {

PasswordSheetServices PasswordSheetServices::defaults() {
    return {[](const QString& password) { PasswordClipboard::shared().copy(password); }, &PasswordManager::open};
}

// ---- generated password

GeneratedPasswordModel::GeneratedPasswordModel(AccountModel& account, AccountModel::GeneratedPassword generated,
                                               PasswordSheetServices services, QObject* parent)
    : QObject(parent), account_(account), generated_(std::move(generated)), services_(std::move(services)) {}

void GeneratedPasswordModel::copy() {
    if (services_.copy) services_.copy(generated_.password);
    account_.showToast(localized("Пароль скопирован"), QStringLiteral("doc.on.doc.fill"));
}

void GeneratedPasswordModel::saveToPasswords() {
    // Shared web credentials have no counterpart here: saving is copying and, where a password manager is
    // installed, opening it to paste into.
    if (services_.copy) services_.copy(generated_.password);
    // The copy comes first so that the password is already on the clipboard when the manager
    // opens. An unset service counts as no manager installed, and the toast then mentions just the
    // copy.
    const bool opened = services_.openPasswordManager && services_.openPasswordManager();
    account_.showToast(
        opened ? localized("Пароль скопирован — вставьте его в менеджер паролей") : localized("Пароль скопирован"),
        QStringLiteral("doc.on.doc.fill"));
}

namespace {

// The card under the password: a rounded rectangle of the text colour at a low opacity. Its caption (the e-mail) is
// in the secondary colour made to read on that tint.
class PasswordCard : public QFrame {
public:
    explicit PasswordCard(QLabel* caption) : caption_(caption) { colourCaption(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill());
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    void changeEvent(QEvent* event) override {
        QFrame::changeEvent(event);
        // The tint comes from the palette, so a theme switch means working out the caption colour
        // again. colourCaption() sets the caption's palette, not the card's, so it doesn't bring
        // this event back here.
        if (event->type() == QEvent::PaletteChange) colourCaption();
    }

private:
    QColor fill() const {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        return fill;
    }
    void colourCaption() {
        QPalette colours = caption_->palette();
        // Contrast is judged against what lies behind the text: the tint laid over the window
        // colour, not the see-through tint by itself.
        colours.setColor(
            QPalette::WindowText,
            ControlColors::secondaryTextOn(ControlColors::over(fill(), palette().color(QPalette::Window)), palette()));
        caption_->setPalette(colours);
    }

    QLabel* caption_;
};

}  // namespace

// The generated password and the services are moved into model_ first, so the body reads the
// e-mail and password from model_.generated() and must not touch the parameters.
GeneratedPasswordView::GeneratedPasswordView(AccountModel& account, AccountModel::GeneratedPassword generated,
                                             std::function<void()> onDone, PasswordSheetServices services,
                                             QWidget* parent)
    : QWidget(parent), model_(account, std::move(generated), std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    done_ = new SheetConfirmButton("Готово", std::move(onDone));
    layout->addWidget(new SheetBar("Пароль", nullptr, done_));
    auto* body = new AccountSheetBody(
        new SheetSymbol(QStringLiteral("key.fill"), &Palette::accentFill), "Ваш пароль Velmora",
        "Он показан один раз и отправлен вам письмом. Сохраните его — он нужен для входа на других устройствах. Сменить его можно в «Аккаунте».");
    layout->addWidget(body, 1);

    auto* email = new QLabel;
    email->setTextFormat(Qt::PlainText);
    email->setText(model_.generated().email);
    applyTextStyle(email, TextStyle::subheadline);
    email->setAlignment(Qt::AlignCenter);
    auto* card = new PasswordCard(email);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(6);
    cardColumn->addWidget(email);
    password_ = new QLabel;
    // QLabel guesses at rich text by default: a password holding something shaped like a tag would
    // lose characters on screen while the copied one kept them.
    password_->setTextFormat(Qt::PlainText);
    password_->setText(model_.generated().password);
    password_->setAlignment(Qt::AlignCenter);
    // Not selectable with the mouse: a selection would reach the X11 selection, unmarked and never cleared.
    password_->setTextInteractionFlags(Qt::NoTextInteraction);
    password_->setAccessibleName(localized("Пароль"));
    // The accessible name stands in for the label's text in a screen reader, so the password
    // itself goes into the description.
    password_->setAccessibleDescription(model_.generated().password);
    cardColumn->addWidget(password_);
    body->content()->addWidget(card);

    copy_ = new WideButton("Скопировать пароль", true, [this] { model_.copy(); });
    save_ = new WideButton("Сохранить в менеджер паролей", false, [this] { model_.saveToPasswords(); });
    body->content()->addWidget(copy_);
    body->content()->addWidget(save_);
    fitPassword();
}

void GeneratedPasswordView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPassword();
}

// Starts from the full title size each time, not from the current font, so the text grows back
// when the sheet widens. With a full size of 20 and room for 200, a natural width of 250 gives 20
// * 200 / 250 = 16; a width of 500 would give 8, so the floor of 12 applies.
void GeneratedPasswordView::fitPassword() {
    // Title size, monospaced and semibold, on one line: shrinks down to 0.6 of that size to fit.
    QFont font = textStyleFont(TextStyle::title);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::DemiBold);
    const double full = font.pointSizeF();
    // The minimum of 40 keeps the room positive while the label has little or no width, so the
    // ratio below can't reach zero or go negative.
    const int room = std::max(40, password_->width() - 4);
    const double natural = QFontMetricsF(font).horizontalAdvance(password_->text());
    if (natural > room && full > 0) font.setPointSizeF(std::max(full * 0.6, full * room / natural));
    password_->setFont(font);
}

// ---- change password

ChangePasswordModel::ChangePasswordModel(AccountModel& account, QObject* parent) : QObject(parent), account_(account) {
    // canSubmit() depends on isWorking(), so a change in the account model has to reach the view
    // as a change of this one.
    connect(&account_, &AccountModel::changed, this, &ChangePasswordModel::changed);
}

int ChangePasswordModel::visibleLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Empty text gives 0, as toNextBoundary() returns -1 at once. Six letters and a thumb with a
    // skin tone are 10 UTF-16 units but 7 characters here, one short of minimumLength.
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

void ChangePasswordModel::setCurrent(const QString& text) {
    if (text == current_) return;
    current_ = text;
    Q_EMIT changed();
}

void ChangePasswordModel::setNewPassword(const QString& text) {
    if (text == new_) return;
    new_ = text;
    Q_EMIT changed();
}

void ChangePasswordModel::setShowsPassword(bool shows) {
    if (shows == shows_) return;
    shows_ = shows;
    Q_EMIT changed();
}

bool ChangePasswordModel::canSubmit() const {
    return !current_.isEmpty() && visibleLength(new_) >= minimumLength && !account_.isWorking();
}

void ChangePasswordModel::submit() {
    if (!canSubmit()) return;
    // The lambda captures nothing because its closure is gone after this statement, while
    // parameters are copied into the coroutine frame and last as long as it does. The QPointers
    // turn null if their object is destroyed during the wait.
    [](QPointer<ChangePasswordModel> self, QPointer<AccountModel> account, QString current,
       QString next) -> QCoro::Task<void> {
        const bool changed = co_await account->changePassword(current, next);
        // The sheet may be closed before the answer comes, so self is tested after the wait. A
        // failure emits nothing here and leaves both texts in place.
        if (self && changed) Q_EMIT self->done();
    }(this, &account_, current_, new_);
}

ChangePasswordView::ChangePasswordView(AccountModel& account, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), model_(account) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SheetBar("Смена пароля", new SheetCancelButton(dismiss), nullptr));
    // The bar with its cancel button stays outside form_, so disabling form_ during a request
    // doesn't disable the way out.
    form_ = new QWidget;
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(8);
    auto* group = new QFrame;
    group->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(group);
    current_ = new PasswordField("Текущий пароль", false);
    new_ = new PasswordField("Новый пароль", true);
    rows->addWidget(current_);
    rows->addWidget(new_);
    column->addWidget(group);
    column->addWidget(new FormFooterText(
        localized("Не короче 8 символов. На других устройствах после смены нужно будет войти заново.")));
    column->addSpacing(12);
    button_ = new WideButton("Сменить пароль", true, [this] { model_.submit(); });
    column->addWidget(button_);
    column->addStretch(1);
    layout->addWidget(form_, 1);

    connect(current_->edit(), &QLineEdit::textEdited, this, [this](const QString& text) { model_.setCurrent(text); });
    connect(new_->edit(), &QLineEdit::textEdited, this, [this](const QString& text) { model_.setNewPassword(text); });
    for (PasswordField* field : {current_, new_})
        connect(field, &PasswordField::showsToggled, this, [this](bool shows) { model_.setShowsPassword(shows); });
    new_->onSubmit = [this] { model_.submit(); };  // Return in the current password does nothing
    connect(&model_, &ChangePasswordModel::changed, this, &ChangePasswordView::sync);
    connect(&model_, &ChangePasswordModel::done, this, [dismiss] {
        if (dismiss) dismiss();
    });
    sync();
}

// Doesn't write the texts back to the edits, so what was typed and the cursor stay as they are.
void ChangePasswordView::sync() {
    const bool working = model_.account().isWorking();
    form_->setEnabled(!working);
    current_->setShows(model_.showsPassword());
    new_->setShows(model_.showsPassword());
    button_->setBusy(working);
    button_->setEnabled(model_.canSubmit());
}

}  // namespace tavlin
