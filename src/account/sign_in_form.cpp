/*
 * Builds the sign-in form and keeps it matched to its SignInFormModel. Clicks and typing call the
 * model's setters or submit(), its changed signal runs sync(), and sync() sets texts, visibility
 * and enabled state from the model. The constructor creates the widgets of the e-mail and code
 * steps together, and sync() picks which of them show. Fixed texts are set in retranslate(), which
 * ends in sync(), so one call fills the whole form at the start and after a language change.
 * AppMark paints the mark in the header.
 */
#include "account/sign_in_form.h"

#include "account/account_form_components.h"
#include "account/code_cells.h"
#include "account/password_field.h"
#include "app/localized.h"
#include "app/view_kit/error_alert.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/text_styles.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlin {

AppMark::AppMark(QWidget* parent) : QWidget(parent) {
    // The shadow is painted here: a graphics effect inside the card's own effect draws wrongly on X11.
    setFixedSize(56, 56);
}

void AppMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(2, 2, 52, 52);
    // Three faint rounded rectangles, largest first, stand in for a blur. Step 3 spreads the tile
    // by 1.5 on each side and moves it down by 1, with the corner radius grown to 13.2 to keep the
    // curve parallel. Where all three overlap, their alphas of 10 build up to about 29 of 255.
    for (int step = 3; step >= 1; --step) {
        QPainterPath shadow;
        shadow.addRoundedRect(tile.adjusted(-step * 0.5, -step * 0.5 + 1, step * 0.5, step * 0.5 + 1),
                              11.7 + step * 0.5, 11.7 + step * 0.5);
        painter.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    // The application's own mark, the one its alerts show.
    painter.drawPixmap(tile.topLeft(), ErrorAlert::applicationSymbol(int(tile.width()), devicePixelRatioF()));
}

SignInForm::SignInForm(AccountModel& account, QWidget* parent) : QWidget(parent), form_(account) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    header->addWidget(new AppMark(this), 0, Qt::AlignHCenter);
    title_ = new QLabel(this);
    QFont titleFont = textStyleFont(TextStyle::title);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    header->addWidget(title_);
    subtitle_ = new QLabel(this);
    applyTextStyle(subtitle_, TextStyle::subheadline);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    header->addWidget(subtitle_);
    column->addLayout(header);

    // Picker.
    picker_ = new SegmentedControl(this);
    signInTab_ = picker_->addSegment(QString(), 0);
    signUpTab_ = picker_->addSegment(QString(), 1);
    // clicked comes from a press, not from setChecked(), so the tab that sync() checks doesn't
    // call setTab() again.
    connect(signInTab_, &QAbstractButton::clicked, this, [this] { form_.setTab(SignInFormModel::Mode::signIn); });
    connect(signUpTab_, &QAbstractButton::clicked, this, [this] { form_.setTab(SignInFormModel::Mode::signUp); });
    column->addWidget(picker_);

    // The e-mail step.
    emailStep_ = new QWidget(this);
    auto* fields = new QVBoxLayout(emailStep_);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    email_ = new QLineEdit(emailStep_);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    styleAuthField(email_);
    fields->addWidget(email_);
    // textEdited is not emitted by setText(), so sync() can write the field without coming back
    // here.
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) { form_.setEmail(text); });
    connect(email_, &QLineEdit::returnPressed, this, [this] { form_.submit(); });
    password_ = new PasswordField("Пароль", false, emailStep_);
    password_->onSubmit = [this] { form_.submit(); };
    connect(password_->edit(), &QLineEdit::textEdited, this, [this](const QString& text) { form_.setPassword(text); });
    connect(password_, &PasswordField::showsToggled, this, [this](bool shows) { form_.setShowsPassword(shows); });
    fields->addWidget(password_);
    links_ = new QWidget(emailStep_);
    auto* linkRow = new QHBoxLayout(links_);
    linkRow->setContentsMargins(0, 0, 0, 0);
    codeLink_ = linkButton(links_, TextStyle::footnote);
    forgotLink_ = linkButton(links_, TextStyle::footnote);
    linkRow->addWidget(codeLink_);
    linkRow->addSpacing(12);
    linkRow->addStretch(1);
    linkRow->addWidget(forgotLink_);
    connect(codeLink_, &QPushButton::clicked, this, [this] { form_.setMode(SignInFormModel::Mode::code); });
    connect(forgotLink_, &QPushButton::clicked, this, [this] { form_.setMode(SignInFormModel::Mode::reset); });
    fields->addWidget(links_);
    column->addWidget(emailStep_);

    // The code step.
    codeStep_ = new QWidget(this);
    auto* code = new QVBoxLayout(codeStep_);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(6);
    codeTitle_ = new QLabel(codeStep_);
    applyTextStyle(codeTitle_, TextStyle::headline);
    codeTitle_->setAlignment(Qt::AlignCenter);
    code->addWidget(codeTitle_);
    sentTo_ = new QLabel(codeStep_);
    // The line contains the address as the person typed it, so it must not be read as markup.
    sentTo_->setTextFormat(Qt::PlainText);
    applyTextStyle(sentTo_, TextStyle::footnote);
    sentTo_->setForegroundRole(QPalette::PlaceholderText);
    sentTo_->setAlignment(Qt::AlignCenter);
    sentTo_->setWordWrap(true);
    code->addWidget(sentTo_);
    code->addSpacing(4);
    // Six cells match canSubmit(), which wants a code of exactly 6 characters; change the two
    // together.
    cells_ = new CodeCells(6, codeStep_);
    // submit() reads the code held by form_, not the cells, so the codeChanged handler below must
    // have stored the last digit by the time this runs. Otherwise canSubmit() sees a short code
    // and nothing is sent.
    cells_->model().onComplete = [this](const QString&) { form_.submit(); };
    connect(&cells_->model(), &CodeCellsModel::codeChanged, this, [this] { form_.setCode(cells_->model().code()); });
    code->addWidget(cells_, 0, Qt::AlignHCenter);
    code->addSpacing(4);
    column->addWidget(codeStep_);

    footer_ = new QLabel(this);
    footer_->setTextFormat(Qt::PlainText);
    applyTextStyle(footer_, TextStyle::footnote);
    footer_->setForegroundRole(QPalette::PlaceholderText);
    footer_->setWordWrap(true);
    column->addWidget(footer_);

    button_ = new WideButton(
        "Войти", true, [this] { form_.submit(); }, this);
    button_->setDefault(true);
    column->addWidget(button_);

    back_ = linkButton(this, TextStyle::subheadline);
    // One button serves both "with password" and "back to sign-in", since both lead to the signIn
    // mode; sync() changes its wording.
    connect(back_, &QPushButton::clicked, this, [this] { form_.setMode(SignInFormModel::Mode::signIn); });
    column->addWidget(back_, 0, Qt::AlignHCenter);
    codeActions_ = new QWidget(this);
    auto* actions = new QHBoxLayout(codeActions_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(20);
    resend_ = linkButton(codeActions_, TextStyle::subheadline);
    changeEmail_ = linkButton(codeActions_, TextStyle::subheadline);
    actions->addStretch(1);
    actions->addWidget(resend_);
    actions->addWidget(changeEmail_);
    actions->addStretch(1);
    connect(resend_, &QPushButton::clicked, this, [this] { form_.resend(); });
    connect(changeEmail_, &QPushButton::clicked, this, [this] { form_.changeEmail(); });
    column->addWidget(codeActions_);

    connect(&form_, &SignInFormModel::changed, this, &SignInForm::sync);
    retranslate();
}

void SignInForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Sets the texts that don't depend on the form's state. The title, footer, main button and back
// link do depend on it, so the closing sync() is what puts them in the new language.
void SignInForm::retranslate() {
    subtitle_->setText(localized("Аккаунт нужен, чтобы записи были одинаковыми на всех ваших устройствах."));
    signInTab_->setText(localized("Вход"));
    signUpTab_->setText(localized("Регистрация"));
    picker_->setAccessibleName(localized("Действие"));
    email_->setPlaceholderText(localized("Почта"));
    email_->setAccessibleName(localized("Почта"));
    codeLink_->setText(localized("Войти по коду из письма"));
    forgotLink_->setText(localized("Забыли пароль?"));
    codeTitle_->setText(localized("Код из письма"));
    resend_->setText(localized("Отправить код ещё раз"));
    changeEmail_->setText(localized("Изменить почту"));
    sync();
}

void SignInForm::sync() {
    using Input = SignInFormModel::Input;
    using Secondary = SignInFormModel::Secondary;
    const bool working = form_.account().isWorking();
    title_->setText(localized(form_.title()));
    picker_->setVisible(form_.showsPicker());
    (form_.tab() == SignInFormModel::Mode::signUp ? signUpTab_ : signInTab_)->setChecked(true);
    // The two steps exclude each other. The password row and the links need the signIn mode; the
    // other modes ask for the e-mail alone.
    const Input input = form_.input();
    emailStep_->setVisible(input != Input::codeStep);
    password_->setVisible(input == Input::emailAndPassword);
    links_->setVisible(input == Input::emailAndPassword);
    // setText() moves the cursor to the end and drops the undo history, so it runs just when the
    // texts differ. Without the test, typing in the middle of the address would throw the cursor
    // to the end after each key.
    if (email_->text() != form_.email()) email_->setText(form_.email());
    if (password_->edit()->text() != form_.password()) password_->edit()->setText(form_.password());
    password_->setShows(form_.showsPassword());
    // Has to be read before setVisible() below, or the move into the code step couldn't be told
    // from already being there. Focus is taken on that move alone, so later syncs don't pull it
    // back to the cells.
    const bool wasInCodeStep = codeStep_->isVisible();
    codeStep_->setVisible(input == Input::codeStep);
    if (form_.codeSentTo())
        sentTo_->setText(localized("Отправили на %1. Письма нет — проверьте «Спам».", *form_.codeSentTo()));
    // Carries a code cleared by the model back to the cells. If this makes the cells report a
    // change, form_.setCode() gets the text it already holds and returns without emitting, which
    // ends the round.
    if (cells_->model().code() != form_.code()) cells_->model().setCode(form_.code());
    cells_->setEnabled(!working);
    // Comes after setEnabled(), as a disabled widget can't take the keyboard focus. The
    // isVisible() test keeps a hidden form from asking for it.
    if (input == Input::codeStep && !wasInCodeStep && isVisible()) cells_->refocus();
    const char* footer = form_.footer();
    footer_->setVisible(footer != nullptr);
    if (footer) footer_->setText(localized(footer));
    button_->setTitleKey(form_.buttonTitle());
    button_->setBusy(working);
    button_->setEnabled(form_.canSubmit());
    const Secondary secondary = form_.secondary();
    // For Secondary::none both this link and the code actions are hidden, so the wording chosen
    // below doesn't matter then.
    back_->setVisible(secondary == Secondary::withPassword || secondary == Secondary::backToSignIn);
    back_->setText(secondary == Secondary::withPassword ? localized("Войти с паролем") : localized("Назад ко входу"));
    codeActions_->setVisible(secondary == Secondary::resendAndChangeEmail);
}

}  // namespace tavlin
