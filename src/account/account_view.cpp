/*
 * Builds the account screens and ties them to AccountModel and an optional SyncModel. The widgets
 * listen for a model's `changed`, read the model again and redraw or rebuild what differs. Clicks
 * go the other way: they set the model's sheet or start a coroutine on it, and the outcome returns
 * through the same signal. AccountSheet pairs the settings page with AccountView, which swaps
 * between the signed-out card and the signed-in page. registerAccountScreens hands all this to the
 * screen registry and must run after the today section is registered, since it wraps the factory
 * it finds there.
 */
#include "account/account_view.h"

#include "account/account_feedback.h"
#include "account/account_form_components.h"
#include "account/account_services.h"
#include "account/account_sheet_content.h"
#include "account/brand_marks.h"
#include "account/sign_in_form.h"
#include "app/app_model.h"
#include "app/localized.h"
#include "app/presented.h"
#include "app/screen_registry.h"
#include "app/settings_view.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/question.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "sync/sync_model.h"
#include "today/today_page_model.h"
#include "today/today_view.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavlin {

namespace {

// Sign in with Apple has no counterpart here: every Apple tile and row takes its switched-off form.
constexpr bool appleEnabled = false;

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent = nullptr) {
    QLabel* label = PlainText::label(text, parent);
    applyTextStyle(label, style);
    return label;
}

QPushButton* rowButton(const QString& text, bool destructive, QWidget* parent = nullptr) {
    auto* button = new QPushButton(PlainText::actionText(text), parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(destructive ? QStringLiteral("QPushButton { color: %1; text-align: left; padding: 4px 0; }")
                                            .arg(destructiveInk().name())
                                      : QStringLiteral("QPushButton { text-align: left; padding: 4px 0; }"));
    // The ordinary accent colour goes in through the palette because that style sheet names no
    // colour; the destructive sheet already carries its own.
    if (!destructive) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Palette::accent());
        button->setPalette(palette);
    }
    return button;
}

// A form section: optional header, a framed group of rows, optional footer.
struct Section {
    // These pointers do not own anything: the widget belongs to the parent given to section(), and
    // the layout and footer belong to the widget.
    QWidget* widget;
    QVBoxLayout* rows;
    FormFooterText* footer;
};
// Builds the group empty. The caller adds its rows to `rows` and must place `widget` in a layout
// of its own. A null header key leaves the header out, and the footer stays hidden until someone
// gives it a text, so a section without one keeps no gap for it.
Section section(const char* headerKey, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(4);
    if (headerKey) {
        QLabel* header = FormGroup::header(widget);
        header->setText(localized(headerKey));
        column->addWidget(header);
    }
    QFrame* frame = FormGroup::frame(widget);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(12, 6, 12, 6);
    rows->setSpacing(2);
    column->addWidget(frame);
    auto* footer = new FormFooterText(QString(), widget);
    footer->hide();
    column->addWidget(footer);
    return {widget, rows, footer};
}

// A null key means there is nothing to say and hides the footer, so the footer functions of the
// rules can be passed in directly. The key is looked up here, which is why text that is already
// translated must not come this way.
void setFooter(FormFooterText* footer, const char* key) {
    footer->setVisible(key != nullptr);
    if (key) footer->setText(localized(key));
}

// A labelled row: the title on the leading side, a value on the trailing side.
QWidget* valueRow(const QString& title, QWidget* value, QWidget* parent) {
    // The row takes `value` over: adding it to the layout makes the row its parent, so both are
    // deleted together.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(PlainText::label(title));
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

// An e-mail on one line, shortened in the middle to the room it has.
class MiddleElidedLabel : public QLabel {
public:
    // The full text is kept apart from the label's own text, because resizeEvent overwrites the
    // latter with a shortened form. The tooltip keeps the full text within reach.
    explicit MiddleElidedLabel(QString text, QWidget* parent = nullptr) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setText(full_);
        setToolTip(full_);
        setMinimumWidth(60);
        // Ignored lets the layout give the label less than its text needs; otherwise a long
        // address would widen the whole page instead of being shortened. The minimum of 60 above
        // keeps a readable remainder.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString& fullText() const { return full_; }
    QSize sizeHint() const override {
        // Measured on the full text rather than the shown one, so a label that is already
        // shortened does not report its shortened width as the wanted one.
        return {QFontMetrics(font()).horizontalAdvance(full_) + 4, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cut from the full text on each resize, so a label that grows gets its characters back.
        // Shortening the current text again could only lose more of it.
        setText(QFontMetrics(font()).elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

}  // namespace

// ---- avatar

AccountAvatar::AccountAvatar(AccountModel& account, int size, QWidget* parent)
    : QWidget(parent), account_(account), size_(size) {
    setFixedSize(size, size);
    // A repaint is enough for a change of status or of appearance: render() asks look() and the
    // palette afresh, and no picture is kept between paints.
    connect(&account_, &AccountModel::changed, this, qOverload<>(&QWidget::update));
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, qOverload<>(&QWidget::update));
}

void AccountAvatar::setSide(int size) {
    // Lets the toolbar button call this on each of its own updates; an unchanged side costs no new
    // layout or repaint.
    if (size == size_) return;
    size_ = size;
    setFixedSize(size, size);
    update();
}

// Draws the avatar into a transparent pixmap, for paintEvent and for the toolbar button, which
// needs an icon rather than a widget. The pixmap is sized in device pixels while the painter works
// in logical ones: a side of 20 at a ratio of 2 gives 40 × 40 pixels, yet the coordinates below
// still run from 0 to 20.
QPixmap AccountAvatar::render(qreal devicePixelRatio) const {
    QPixmap pixmap(QSize(size_, size_) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const AvatarLook avatar = look();
    const QRectF frame(0, 0, size_, size_);
    if (avatar.kind == AvatarLook::Kind::signedOut) {
        // The outlined symbol has no disc behind it and is inset by 9% on each side, leaving 82%
        // for itself. At a side of 52 it starts at 4.68 and is int(42.64) = 42 wide.
        painter.drawPixmap(QPointF(size_ * 0.09, size_ * 0.09),
                           SymbolIcons::pixmap(QStringLiteral("person.crop.circle"), int(size_ * 0.82),
                                               Palette::accent(), devicePixelRatio));
        return pixmap;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::accentFill());
    painter.drawEllipse(frame);
    if (avatar.kind == AvatarLook::Kind::person) {
        // The offset is worked out from the rounded side, which keeps the symbol centred for odd
        // sizes too: 45 gives a symbol of 22 and an offset of 11.5.
        const int side = int(size_ * 0.5);
        painter.drawPixmap(QPointF((size_ - side) / 2.0, (size_ - side) / 2.0),
                           SymbolIcons::pixmap(QStringLiteral("person.fill"), side, Qt::white, devicePixelRatio));
        return pixmap;
    }
    QFont font = QApplication::font();
    // The letter takes 46% of the side, rounded down: 9 pixels at a side of 20, 20 pixels at 44.
    // The floor of 6 makes a difference below a side of 14 and also keeps the pixel size above
    // zero, which QFont requires.
    font.setPixelSize(std::max(6, int(size_ * 0.46)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(frame, Qt::AlignCenter, avatar.initial);
    return pixmap;
}

void AccountAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, render(devicePixelRatioF()));
}

// ---- tiles

SocialSignInTiles::SocialSignInTiles(AccountModel& account, QWidget* parent) : QWidget(parent), account_(account) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* separator = new QHBoxLayout;
    separator->setSpacing(10);
    // Drawn as the forms' separators are: the palette's mid colour all but vanishes on the dark card.
    separator->addWidget(FormGroup::separator(this), 1);
    separator_ = new QLabel(this);
    applyTextStyle(separator_, TextStyle::footnote);
    separator_->setForegroundRole(QPalette::PlaceholderText);
    separator->addWidget(separator_);
    separator->addWidget(FormGroup::separator(this), 1);
    column->addLayout(separator);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // No Apple tile: there is no Sign in with Apple on this system.
    for (IdentityProvider provider : {IdentityProvider::google, IdentityProvider::telegram}) {
        auto* tile = new LogoTile(provider, this);
        // The provider is captured by value because the loop variable is gone by the time the tile
        // is clicked.
        connect(tile, &QAbstractButton::clicked, this, [this, provider] { press(provider); });
        row->addWidget(tile, 1);
        tiles_.push_back(tile);
    }
    column->addLayout(row);
    separator_->setText(localized("или войдите через"));
}

// Null for a provider without a tile, which here includes Apple.
LogoTile* SocialSignInTiles::tile(IdentityProvider provider) const {
    for (LogoTile* tile : tiles_)
        if (tile->provider() == provider) return tile;
    return nullptr;
}

void SocialSignInTiles::press(IdentityProvider provider) {
    // The outcome is worked out at the press, not when the tiles are made, so a provider list that
    // arrived in between counts. Anything but `start` ends in an alert, and no sign-in begins.
    const SignInTiles::Outcome outcome =
        SignInTiles::outcome(provider, account_.providers(), appleEnabled, account_.hasGoogle());
    if (outcome != SignInTiles::Outcome::start) {
        account_.showAlertText(SignInTiles::title(provider, outcome), SignInTiles::message(outcome));
        return;
    }
    if (provider == IdentityProvider::google) {
        // The lambda captures nothing and takes the model as a parameter. A coroutine keeps its
        // parameters in its own frame, while captures would live in the temporary lambda, which is
        // destroyed once the call returns at the first suspension. The other coroutines started
        // from click handlers here follow the same pattern, and a capture added to one of them
        // would dangle.
        [](QPointer<AccountModel> account) -> QCoro::Task<void> {
            // Named before the await: GCC 12 destroys a capturing temporary inside a co_await expression twice, and
            // the proof's second end let go of the account's pointer tracking while others still used it.
            auto signingIn = account->signInWith([account] { return account->googleProof(); });
            co_await std::move(signingIn);
        }(&account_);
    } else if (provider == IdentityProvider::telegram) {
        [](QPointer<AccountModel> account) -> QCoro::Task<void> { co_await account->signInWithTelegram(); }(&account_);
    }
}

void SocialSignInTiles::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) separator_->setText(localized("или войдите через"));
    QWidget::changeEvent(event);
}

// ---- signed out

namespace {

// A rounded card with a soft shadow, both painted by hand. The contents margins keep the card's
// layout off the strip that holds the shadow, so they must stay equal to the insets used in
// paintEvent.
class RaisedCard : public QWidget {
public:
    // The shadow is painted in the margin around the card (a graphics effect here misdraws on X11).
    explicit RaisedCard(QWidget* parent = nullptr) : QWidget(parent) { setContentsMargins(10, 8, 10, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF card = QRectF(rect()).adjusted(10, 8, -10, -12);
        // Eight faint layers, the widest first, make the fade: far out a point lies under one
        // layer of alpha 5, beside the card under up to eight, about 40 of 255. The shift of 3
        // moves the shadow down, so the widest layer reaches 5 above, 11 below and 8 to the sides,
        // which fits the margins of 8, 12 and 10. The radius grows with the step to keep the
        // corners concentric.
        for (int step = 8; step >= 1; --step) {
            painter.setBrush(QColor(0, 0, 0, 5));
            painter.drawRoundedRect(card.adjusted(-step, -step + 3, step, step + 3), 16 + step, 16 + step);
        }
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(card, 16, 16);
    }
};

}  // namespace

SignedOutView::SignedOutView(AccountModel& account, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    auto* centring = new QVBoxLayout(page);
    centring->setContentsMargins(32, 32, 32, 32);
    centring->addStretch(1);
    auto* card = new RaisedCard(page);
    card->setMaximumWidth(400);
    // Centred between stretches, not by alignment: an aligned item is given the height its wrapped lines need at
    // the page's width, less than at its own, and the card's column would be squeezed (the mark over the title).
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(24);
    form_ = new SignInForm(account, card);
    tiles_ = new SocialSignInTiles(account, card);
    stack->addWidget(form_);
    stack->addWidget(tiles_);
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    // With a stretch of 100 against 1 and 1 the card takes nearly the whole width until it meets
    // its maximum of 400; after that the side stretches share the rest. In a row 736 wide that
    // leaves about 168 on either side.
    across->addWidget(card, 100);
    across->addStretch(1);
    centring->addLayout(across);
    centring->addStretch(1);
    scroll->setWidget(page);
}

// ---- signed in

SignedInPage::SignedInPage(AccountModel& account, SyncModel* sync, QWidget* parent)
    : QWidget(parent), account_(account), syncModel_(sync) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(20, 16, 20, 16);
    scroll->setWidget(page);
    connect(&account_, &AccountModel::changed, this, &SignedInPage::maybeRebuild);
    // Without a store there is no synchronisation model; the page then has no sync section and
    // nothing to follow here.
    if (syncModel_) connect(syncModel_, &SyncModel::changed, this, &SignedInPage::maybeRebuild);
    rebuild();
}

// A fingerprint of the drawn state, compared by maybeRebuild with the one stored at the last
// rebuild. The unit separator keeps neighbouring parts apart, so "ab", "c" and "a", "bc" give
// different strings, and missing values get markers such as "-" or "no details". The last-sync
// text is relative to the current time, so the result may differ between two signals even when the
// sync state is the same.
QString SignedInPage::signature() const {
    // Everything the page draws except the working flag (which only disables the screen).
    QStringList parts;
    parts << account_.status().email.value_or(QStringLiteral("-"));
    if (const auto& info = account_.info()) {
        parts << QString::number(info->hasPassword);
        for (const LinkedIdentity& identity : info->identities)
            parts << BrandMarks::name(identity.provider) + identity.display.value_or(QString());
    } else {
        parts << QStringLiteral("no details");
    }
    if (const auto& providers = account_.providers())
        parts << QStringLiteral("%1%2").arg(providers->google).arg(providers->telegramBot);
    if (syncModel_) {
        const SyncStatusRows rows = SyncStatusRows::of(*syncModel_, QDateTime::currentDateTimeUtc());
        parts << rows.lastSync << QString::number(rows.pending.value_or(0)) << rows.lastError.value_or(QString())
              << rows.rejected.value_or(QString()) << rows.fileProblems.value_or(QString()) << rows.footer;
    }
    return parts.join(QLatin1Char('\x1f'));
}

// A rebuild replaces the whole content, buttons and keyboard focus included, so a signal that
// leaves the fingerprint as it was must not cause one.
void SignedInPage::maybeRebuild() {
    if (signature() != shown_) rebuild();
}

// The button is the unlinking one for a linked provider and the linking one otherwise; null when
// the provider has no button. The pointer is good until the next rebuild, so callers should ask
// again rather than keep it.
QPushButton* SignedInPage::methodButton(IdentityProvider provider) const {
    auto found = methodButtons_.find(provider);
    return found == methodButtons_.end() ? nullptr : found->second;
}

// Finds a value by the object name rebuild() gives it, such as "lastSync" or "pending". Null
// without a sync section, and also when the row is left out because it has nothing to show.
// Renaming a label in rebuild() breaks the lookup silently.
QLabel* SignedInPage::syncValue(const char* objectName) const {
    return sync_ ? sync_->findChild<QLabel*>(QString::fromLatin1(objectName)) : nullptr;
}

void SignedInPage::changeEvent(QEvent* event) {
    // Rebuilt without a comparison, because headings and button texts are not part of the
    // fingerprint and a language change could pass unnoticed.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// Throws the old content away and builds the sections again from the models' present state, top to
// bottom. Nothing is patched in place, so a new row needs no update code, but whatever decides its
// look must also be part of signature(), or the page will not follow a change of it.
void SignedInPage::rebuild() {
    shown_ = signature();
    if (content_) {
        // A rebuild may run inside the click handler of a button in this very content, so the
        // deletion waits for the event loop. Hiding it at once keeps the old and new rows from
        // showing together.
        content_->hide();
        content_->deleteLater();
    }
    // Rows that some states leave out would otherwise keep pointers to widgets about to be
    // deleted. The pointers not reset here are set again further down on each pass.
    methodButtons_.clear();
    emailRow_ = passwordRow_ = nullptr;
    methods_ = sync_ = nullptr;
    syncNow_ = nullptr;
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::optional<QString> email = account_.status().email;
    const std::optional<AccountInfo>& info = account_.info();
    // The click handlers pass this model pointer, not the page, to their coroutines. The page may
    // therefore be rebuilt or deleted while a request is still waiting for its answer.
    AccountModel* account = &account_;

    // 1. Identity.
    {
        Section identity = section(nullptr, content_);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(12);
        layout->addWidget(new AccountAvatar(account_, 44));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* title = new MiddleElidedLabel(SignedInRows::headerTitle(email, info));
        applyTextStyle(title, TextStyle::headline);
        headerTitle_ = title;
        lines->addWidget(title);
        QLabel* subtitle = plainLabel(localized("Вход выполнен"), TextStyle::subheadline);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        lines->addWidget(subtitle);
        layout->addLayout(lines, 1);
        // Taken from fullText(), since the label's own text may already be shortened in the
        // middle.
        row->setAccessibleName(title->fullText() + QLatin1Char(' ') + subtitle->text());
        identity.rows->addWidget(row);
        column->addWidget(identity.widget);
    }

    // 2. E-mail and password.
    {
        Section mail = section(textKey("Почта и пароль"), content_);
        const SignedInRows::Row row = SignedInRows::emailRow(email);
        // An address can be of any length and goes into the eliding label; the words that stand in
        // for a missing one are looked up by key.
        QWidget* value = row.plainValue ? static_cast<QWidget*>(new MiddleElidedLabel(*row.plainValue))
                                        : plainLabel(localized(row.valueKey), TextStyle::body);
        value->setForegroundRole(QPalette::PlaceholderText);
        emailRow_ = new EditableRow(row.title, row.hint, row.symbol, value, [account] {
            AccountModel::Sheet sheet;
            sheet.kind = AccountModel::Sheet::Kind::email;
            account->setSheet(sheet);
        });
        mail.rows->addWidget(emailRow_);
        // No row without a value here, for example before the account details are loaded;
        // passwordRow_ then stays null from the reset above.
        if (const auto password = SignedInRows::passwordRow(email, info)) {
            QLabel* shown = plainLabel(password->plainValue ? *password->plainValue : localized(password->valueKey),
                                       TextStyle::body);
            shown->setForegroundRole(QPalette::PlaceholderText);
            // Decided while the row is built and copied into its handler. That holds because the
            // e-mail and the has-password flag are both in the fingerprint: when either changes,
            // the row is made anew with a fresh decision.
            const bool change = SignedInRows::passwordAction(email, info) == SignedInRows::PasswordAction::change;
            passwordRow_ = new EditableRow(password->title, password->hint, password->symbol, shown, [account, change] {
                if (change) {
                    AccountModel::Sheet sheet;
                    sheet.kind = AccountModel::Sheet::Kind::changePassword;
                    account->setSheet(sheet);
                    return;
                }
                // Creating a password asks for no sheet from here; it starts the model's own work,
                // and the sheet presenter shows whatever sheet the model then requests.
                [](QPointer<AccountModel> model) -> QCoro::Task<void> { co_await model->generatePassword(); }(account);
            });
            mail.rows->addWidget(passwordRow_);
        }
        setFooter(mail.footer, SignedInRows::footer(email, info));
        emailFooter_ = mail.footer;
        column->addWidget(mail.widget);
    }

    // 3. Sign-in methods.
    {
        const std::vector<IdentityProvider> available =
            SignInMethods::available(info, account_.providers(), appleEnabled, account_.hasGoogle());
        if (SignInMethods::shown(info, available)) {
            Section methods = section(textKey("Способы входа"), content_);
            // A linked provider gets its name, the display text if it has one, and an unlink
            // button; an unlinked one gets a link button. With Google linked and Telegram not, the
            // rows are Google with «Отвязать» and then «Привязать Telegram». An unlinked Apple
            // gets no row, as it could not be linked here.
            for (IdentityProvider provider : available) {
                if (const auto identity = SignInMethods::linked(info, provider)) {
                    auto* names = new QWidget;
                    auto* lines = new QVBoxLayout(names);
                    lines->setContentsMargins(0, 0, 0, 0);
                    lines->setSpacing(0);
                    lines->addWidget(PlainText::label(BrandMarks::name(provider)));
                    if (identity->display) {
                        QLabel* display = plainLabel(*identity->display, TextStyle::footnote);
                        display->setForegroundRole(QPalette::PlaceholderText);
                        lines->addWidget(display);
                    }
                    QPushButton* unlink = rowButton(localized("Отвязать"), true);
                    connect(unlink, &QPushButton::clicked, this, [account, provider] {
                        [](QPointer<AccountModel> model, IdentityProvider provider) -> QCoro::Task<void> {
                            co_await model->unlink(provider);
                        }(account, provider);
                    });
                    auto* row = new QWidget;
                    auto* layout = new QHBoxLayout(row);
                    layout->setContentsMargins(0, 4, 0, 4);
                    layout->addWidget(names, 1);
                    layout->addWidget(unlink);
                    methods.rows->addWidget(row);
                    // The same map also takes the linking buttons below; a provider has one or the
                    // other, so the key never clashes within a rebuild.
                    methodButtons_[provider] = unlink;
                } else if (provider != IdentityProvider::apple) {
                    QPushButton* link = rowButton(localized("Привязать %1", BrandMarks::name(provider)), false);
                    connect(link, &QPushButton::clicked, this, [account, provider] {
                        [](QPointer<AccountModel> model, IdentityProvider provider) -> QCoro::Task<void> {
                            AccountModel* raw = model.data();
                            // The proof must belong to the provider being linked. Everything other
                            // than Google takes the Telegram proof, so a further provider with a
                            // link button would need a branch of its own.
                            if (provider == IdentityProvider::google)
                                co_await model->link(provider, [raw] { return raw->googleProof(); });
                            else
                                co_await model->link(provider, [raw] { return raw->telegramProof(); });
                        }(account, provider);
                    });
                    methods.rows->addWidget(link);
                    methodButtons_[provider] = link;
                }
            }
            setFooter(methods.footer, SignInMethods::footer(info, available));
            methods_ = methods.widget;
            column->addWidget(methods.widget);
        }
    }

    // 4. Synchronisation.
    if (syncModel_) {
        const SyncStatusRows rows = SyncStatusRows::of(*syncModel_, QDateTime::currentDateTimeUtc());
        Section status = section(textKey("Синхронизация"), content_);
        QLabel* last = PlainText::label(rows.lastSync);
        last->setObjectName(QStringLiteral("lastSync"));
        last->setForegroundRole(QPalette::PlaceholderText);
        status.rows->addWidget(valueRow(localized("Последняя синхронизация"), last, content_));
        // Absent rather than zero when nothing waits, so an idle account shows no such row.
        if (rows.pending) {
            QLabel* pending = PlainText::label(QString::number(*rows.pending));
            pending->setObjectName(QStringLiteral("pending"));
            pending->setForegroundRole(QPalette::PlaceholderText);
            status.rows->addWidget(valueRow(localized("Ждут отправки"), pending, content_));
        }
        // Adds one line with a symbol and wrapped text in the warning colour; the lines appear in
        // the order of the calls below. The object name is what syncValue() searches for. It
        // captures by reference, so it must not be kept beyond this function.
        const auto warning = [&](const QString& text, const char* symbol, const char* name) {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 4, 0, 4);
            auto* icon = new QLabel;
            icon->setPixmap(SymbolIcons::pixmap(QString::fromLatin1(symbol), 16, Palette::warn(), devicePixelRatioF()));
            layout->addWidget(icon, 0, Qt::AlignTop);
            QLabel* label = PlainText::label(text);
            label->setObjectName(QString::fromLatin1(name));
            label->setWordWrap(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Palette::warn());
            label->setPalette(palette);
            layout->addWidget(label, 1);
            status.rows->addWidget(row);
        };
        if (account_.signInUnsaved())
            warning(localized("Не удалось сохранить вход на этом устройстве."), "exclamationmark.triangle.fill",
                    "signInUnsaved");
        if (rows.lastError) warning(*rows.lastError, "exclamationmark.triangle.fill", "lastError");
        if (rows.rejected) warning(*rows.rejected, "xmark.octagon.fill", "rejected");
        if (rows.fileProblems) warning(*rows.fileProblems, "externaldrive.badge.exclamationmark", "fileProblems");
        if (rows.serverReset) warning(*rows.serverReset, "exclamationmark.triangle.fill", "serverReset");
        syncNow_ =
            rowButton(localized("Синхронизировать сейчас") + (rows.syncing ? QStringLiteral("  …") : QString()), false);
        syncNow_->setEnabled(!rows.syncing);
        // Held weakly and tested inside the coroutine, so a click that comes after the
        // synchronisation model is gone does nothing.
        QPointer<SyncModel> syncModel = syncModel_;
        connect(syncNow_, &QPushButton::clicked, this, [syncModel] {
            [](QPointer<SyncModel> model) -> QCoro::Task<void> {
                if (model) co_await model->syncNow();
            }(syncModel);
        });
        status.rows->addWidget(syncNow_);
        // Set directly and not through setFooter(), because this footer is a finished text, not a
        // key to look up.
        status.footer->setText(rows.footer);
        status.footer->show();
        sync_ = status.widget;
        column->addWidget(status.widget);
    }

    // 5. Sign-out.
    {
        Section out = section(nullptr, content_);
        signOutOthers_ = rowButton(localized("Выйти на других устройствах"), false);
        // Signing out elsewhere goes through a question first, while signing out on this device
        // starts at once: the records stay here, as the footer says.
        connect(signOutOthers_, &QPushButton::clicked, this, &SignedInPage::askSignOutOthers);
        signOut_ = rowButton(localized("Выйти"), true);
        connect(signOut_, &QPushButton::clicked, this, [account] {
            [](QPointer<AccountModel> model) -> QCoro::Task<void> { co_await model->signOut(); }(account);
        });
        out.rows->addWidget(signOutOthers_);
        out.rows->addWidget(signOut_);
        setFooter(out.footer,
                  textKey("После выхода записи остаются на этом устройстве, но перестают синхронизироваться."));
        column->addWidget(out.widget);
    }

    // 6. Deletion. An account whose only way in is Apple cannot confirm here (no Apple sign-in on this
    // system): instead of a button that leads to a prompt with nothing to choose, the footer says what to do.
    {
        Section removal = section(nullptr, content_);
        const bool appleOnly = DeleteAccountRules::appleOnly(info);
        // Reset because the Apple-only branch makes no button, and the previous one is about to go
        // with the old content.
        delete_ = nullptr;
        if (!appleOnly) {
            delete_ = rowButton(localized("Удалить аккаунт…"), true);
            connect(delete_, &QPushButton::clicked, this, [account] {
                [](QPointer<AccountModel> model) -> QCoro::Task<void> { co_await model->deleteAccount(); }(account);
            });
            removal.rows->addWidget(delete_);
        } else {
            QLabel* how = PlainText::label(localized(
                "В этот аккаунт входят только через Apple, а здесь этот вход недоступен. Удалите аккаунт на iPhone или Mac: «Аккаунт» → «Удалить аккаунт…»."));
            how->setWordWrap(true);
            removal.rows->addWidget(how);
        }
        setFooter(removal.footer, DeleteAccountRules::footer(appleOnly));
        deleteFooter_ = removal.footer;
        column->addWidget(removal.widget);
    }
    // Takes up the spare height, so short content stays at the top instead of spreading its
    // sections over the window.
    column->addStretch(1);
    column_->addWidget(content_);
}

void SignedInPage::askSignOutOthers() {
    // The question returns its answer later through a callback, so the model is held weakly and
    // tested again before the request.
    QPointer<AccountModel> account = &account_;
    // Cancel is both the default and the escape choice: Return or Escape on the open question
    // leaves the other devices signed in. The destructive action has to be chosen on purpose.
    confirm_ = ask(
        window(),
        {.title = localized("Выйти на других устройствах?"),
         .message = localized(
             "Все остальные устройства выйдут из аккаунта сразу; записи на них останутся. Это устройство останется в аккаунте."),
         .choices = {{.title = localized("Выйти на других устройствах"),
                      .role = QMessageBox::DestructiveRole,
                      .action =
                          [account] {
                              [](QPointer<AccountModel> model) -> QCoro::Task<void> {
                                  if (model) co_await model->signOutOtherDevices();
                              }(account);
                          },
                      .objectName = QStringLiteral("confirm")},
                     {.title = localized("Отмена"),
                      .role = QMessageBox::RejectRole,
                      .objectName = QStringLiteral("cancel"),
                      .isDefault = true,
                      .isEscape = true}}});
}

// ---- the screen

AccountView::AccountView(AccountModel& account, SyncModel* sync, QWidget* parent)
    : QWidget(parent), account_(account), sync_(sync), pages_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    feedback_ = new AccountFeedback(account_, 0, this);
    sheets_ = new AccountSheetPresenter(account_, this);
    connect(&account_, &AccountModel::changed, this, &AccountView::sync);
    shownStatus_.kind = AccountModel::Status::Kind::unknown;
    shownStatus_.email = QStringLiteral("\x01");  // nothing shown yet
    // Builds the first page at once. The status stored above counts as not signed in, so for a
    // signed-out person the empty page stack, not a difference in status, is what makes sync()
    // build the form.
    AccountView::sync();
}

const char* AccountView::titleKey() const {
    return account_.isSignedIn() ? textKey("Профиль") : textKey("Вход");
}

bool AccountView::contentEnabled() const {
    // The page is switched off while the model works, with two exceptions. An open sheet is
    // window-modal and already covers the page, and a waiting Telegram sign-in must leave the page
    // usable while the person is away in another program. So working alone gives false, and
    // working during a Telegram wait gives true.
    return !(account_.isWorking() && !account_.sheet() && !account_.telegramWait());
}

void AccountView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs whenever the view is shown, not once in its life, so coming back to it asks for the
    // details again. The counter goes up with each request, whatever its result.
    ++refreshes_;
    [](QPointer<AccountModel> account) -> QCoro::Task<void> { co_await account->refreshDetails(); }(&account_);
}

void AccountView::sync() {
    const AccountModel::Status status = account_.status();
    const bool signedIn = status.kind == AccountModel::Status::Kind::signedIn;
    const bool wasSignedIn = shownStatus_.kind == AccountModel::Status::Kind::signedIn;
    // A new page is made when the signed-in state flips, when a signed-in person's e-mail changes,
    // or when there is no page yet. Going from unknown to signed out is none of these: both count
    // as not signed in, so the form stays, along with anything typed into it.
    if (signedIn != wasSignedIn || (signedIn && status.email != shownStatus_.email) || !pages_->count()) {
        // The content follows the status in place: signing in replaces the card, signing out brings a new form.
        QWidget* old = pages_->currentWidget();
        if (signedIn) {
            signedIn_ = new SignedInPage(account_, sync_);
            pages_->addWidget(signedIn_);
            pages_->setCurrentWidget(signedIn_);
            signedOut_ = nullptr;
        } else {
            signedOut_ = new SignedOutView(account_);
            pages_->addWidget(signedOut_);
            pages_->setCurrentWidget(signedOut_);
            signedIn_ = nullptr;
        }
        // Removed after the new page is already current, so the stack is never seen empty.
        // Deletion waits for the event loop, since the change may come from a button of the old
        // page.
        if (old) {
            pages_->removeWidget(old);
            old->deleteLater();
        }
        const bool titleChanges = signedIn != wasSignedIn;
        shownStatus_ = status;
        // Sent after shownStatus_ and the pages are up to date, so a listener that reads the view
        // sees the new state. A change of e-mail alone leaves the title as it was and sends
        // nothing.
        if (titleChanges) Q_EMIT titleChanged();
    }
    // Outside the branch above on purpose: the working state, the sheet and the Telegram wait
    // change without any change of status.
    pages_->setEnabled(contentEnabled());
}

// ---- card

AccountCard::AccountCard(AccountModel& account, QWidget* parent)
    : QAbstractButton(parent), account_(account), first_(new QLabel(this)), second_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(14);
    auto* avatar = new AccountAvatar(account_, 52, this);
    // The avatar and the two text lines let the mouse through, so the press lands on the card,
    // which is the button and draws the pressed state.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    first_->setTextFormat(Qt::PlainText);
    applyTextStyle(first_, TextStyle::headline);
    // Keeps a long address from setting the card's width; sync() shortens it to the room the
    // layout gives.
    first_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    second_->setTextFormat(Qt::PlainText);
    applyTextStyle(second_, TextStyle::subheadline);
    second_->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(first_);
    lines->addWidget(second_);
    row->addLayout(lines, 1);
    auto* chevron = new QLabel(this);
    chevron->setText(QStringLiteral("›"));
    chevron->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(chevron);
    for (QLabel* label : {first_, second_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&account_, &AccountModel::changed, this, &AccountCard::sync);
    sync();
}

QSize AccountCard::sizeHint() const {
    return layout()->sizeHint();
}

void AccountCard::sync() {
    const AccountCardLines lines = AccountCardLines::of(account_.status(), account_.hasGoogle());
    fullFirst_ = lines.email ? *lines.email : localized(lines.firstKey);
    // During construction the layout has not run yet, so the width may mean nothing; the floor of
    // 40 covers that. resizeEvent calls sync() again with the real width, and the cut starts from
    // fullFirst_, so no characters are lost for good.
    first_->setText(
        QFontMetrics(first_->font()).elidedText(fullFirst_, Qt::ElideMiddle, std::max(40, first_->width())));
    second_->setText(localized(lines.secondKey));
    // Screen readers and the tooltip get the full text, not the shortened one on the card.
    setAccessibleName(fullFirst_);
    setToolTip(fullFirst_);
}

void AccountCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    sync();
}

void AccountCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) sync();
    QAbstractButton::changeEvent(event);
}

void AccountCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Base);
    // Darkens the fill by about 6% while the card is pressed; QAbstractButton draws nothing
    // itself, so this is the only sign of a press.
    if (isDown()) fill = fill.darker(106);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.6));
    painter.setBrush(fill);
    // The inset of half a pixel leaves room for the 0.6-wide outline, half of which lies outside
    // the rectangle and would be clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- the account and settings sheet

AccountSheet::AccountSheet(AppModel& model, AccountModel& account, SyncModel* sync, bool openDetailsNow,
                           QWidget* parent)
    : QDialog(parent), accountModel_(account), pages_(new QStackedWidget(this)), sync_(sync) {
    setObjectName(QStringLiteral("settingsSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QGridLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 6);
    back_ = new QPushButton(bar);
    back_->setFlat(true);
    back_->setIcon(SymbolIcons::icon(QStringLiteral("chevron.left"), Palette::accent()));
    connect(back_, &QPushButton::clicked, this, &AccountSheet::back);
    title_ = new QLabel(bar);
    applyTextStyle(title_, TextStyle::headline);
    title_->setAlignment(Qt::AlignCenter);
    // The title spans all three columns of the row that also holds the two buttons. It is
    // therefore centred on the whole bar, whatever the width of the buttons and whether or not the
    // back button shows.
    barRow->addWidget(title_, 0, 0, 1, 3);
    barRow->addWidget(back_, 0, 0, Qt::AlignLeft);
    barRow->addWidget(new SheetConfirmButton(
                          "Готово", [this] { accept(); }, bar),
                      0, 2, Qt::AlignRight);
    barRow->setColumnStretch(1, 1);
    layout->addWidget(bar);
    layout->addWidget(pages_, 1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* view = new SettingsView(model);
    // The settings page's first place is the account card; its footer follows the status.
    card_ = new AccountCard(account);
    // Relies on the settings page having a vertical box layout; position 0 puts the card above
    // everything else there.
    if (auto* column = qobject_cast<QVBoxLayout*>(view->layout())) column->insertWidget(0, card_);
    const auto follow = [view, &account] {
        view->setAccountSignedIn(account.isSignedIn());
        view->setAccountProblem(account.serverProblem());
    };
    // Called once by hand, because the model sends no signal for the state it is already in. The
    // connection below has the settings page as its context and ends with it.
    follow();
    connect(&account, &AccountModel::changed, view, follow);
    connect(card_, &QAbstractButton::clicked, this, &AccountSheet::openDetails);
    scroll->setWidget(view);
    settings_ = scroll;
    pages_->addWidget(settings_);
    // The settings page retitles itself on a language change; the details page's title is looked up again.
    connect(view, &QWidget::windowTitleChanged, this, &AccountSheet::syncBar);
    setMinimumSize(480, 420);
    resize(520, 640);
    // openDetails() brings the bar up to date itself; the call after it covers opening on the
    // settings page. Both need the pages, the title and the back button made above.
    if (openDetailsNow) openDetails();
    syncBar();
}

void AccountSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) syncBar();
    QDialog::changeEvent(event);
}

void AccountSheet::keyPressEvent(QKeyEvent* event) {
    // Taken here so that QDialog does not see it: it would press the dialog's default button, and
    // Return typed in a field of the page could close the sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool AccountSheet::showsDetails() const {
    return account_ && pages_->currentWidget() == account_;
}

void AccountSheet::openDetails() {
    // The account screen is made at its first opening. A repeated call while it is open just shows
    // it again and keeps its state.
    if (!account_) {
        account_ = new AccountView(accountModel_, sync_);
        connect(account_, &AccountView::titleChanged, this, &AccountSheet::syncBar);
        pages_->addWidget(account_);
    }
    pages_->setCurrentWidget(account_);
    syncBar();
}

void AccountSheet::back() {
    if (account_) {
        // The account screen is dropped, not kept behind the settings: taken out of the stack now,
        // deleted once the current event is done. With account_ null, showsDetails() is false, and
        // the next opening makes a new view that asks for the details again when shown.
        pages_->removeWidget(account_);
        account_->deleteLater();
        account_ = nullptr;
    }
    pages_->setCurrentWidget(settings_);
    syncBar();
}

void AccountSheet::syncBar() {
    back_->setVisible(showsDetails());
    back_->setAccessibleName(localized("Назад"));
    // settings_ holds the scroll area made in the constructor, so the cast is sound while that
    // stays so; the title belongs to the page inside it, not to the scroll area.
    QWidget* settings = static_cast<QScrollArea*>(settings_)->widget();
    title_->setText(showsDetails() ? localized(account_->titleKey()) : settings->windowTitle());
    setWindowTitle(title_->text());
}

// ---- toolbar button

AccountToolbarButton::AccountToolbarButton(AppModel& model, AccountModel& account, QWidget* parent)
    : QToolButton(parent), model_(model), account_(account), avatar_(account, 20) {
    setAutoRaise(true);
    setObjectName(QStringLiteral("accountButton"));
    connect(this, &QToolButton::clicked, this, [this] {
        // One thing is presented at a time: a click while something is already open is dropped
        // instead of replacing it.
        if (!model_.presented()) model_.setPresented(Presented::account());
    });
    // The button's icon is a picture taken from avatar_, so the avatar's own repaint does not
    // reach it; the button has to follow the same signals and take a new picture.
    connect(&account_, &AccountModel::changed, this, &AccountToolbarButton::sync);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &AccountToolbarButton::sync);
    // The toolbar's symbols grow with the desktop's text size; the avatar grows with them.
    if (auto* toolbar = qobject_cast<QToolBar*>(parent))
        connect(toolbar, &QToolBar::iconSizeChanged, this, &AccountToolbarButton::sync);
    sync();
}

void AccountToolbarButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) sync();
    QToolButton::changeEvent(event);
}

void AccountToolbarButton::sync() {
    // The desktop's text size is the application's font (a tool button may keep a smaller one of its own class).
    const int side = grownWithText(20, QApplication::font());
    // The side has to be set before rendering, since the pixmap takes its size from it. The icon
    // size below gets the same value, so the picture is not scaled again: a side of 20 at a ratio
    // of 1.5 is drawn as 30 pixels and shown as 20.
    avatar_.setSide(side);
    setIcon(QIcon(avatar_.render(devicePixelRatioF())));
    setIconSize(QSize(side, side));
    setAccessibleName(localized("Аккаунт"));
    setToolTip(localized("Аккаунт и настройки"));
}

// ---- registration

namespace {

// Set by the today screen's sign-in hint: the next account sheet opens on the account screen.
bool openDetailsNext = false;

// Runs an action when its widget is clicked (its own buttons keep their clicks).
class HintOpener : public QObject {
public:
    // A child of the widget it watches, so it lives exactly as long as there is something to click
    // and nobody has to delete it.
    HintOpener(QWidget* target, std::function<void()> action) : QObject(target), action_(std::move(action)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts on the release of the left button and then consumes the event. A release that a
        // child button accepts never gets to the watched widget, so that button's own action runs
        // alone.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

void registerAccountScreens(ScreenRegistry& registry) {
    registry.setSheet(ScreenRegistry::SheetKind::account,
                      [](AppModel& model, const Presented&, QWidget* parent) -> QDialog* {
                          AccountServices* services = AccountServices::of(model);
                          // Without account services there is no sheet to make, and the caller
                          // gets null; the toolbar button below follows the same rule.
                          if (!services) return nullptr;
                          // Read and cleared in one step: the request holds for a single sheet,
                          // and the next one opened from the toolbar starts on the settings page
                          // again.
                          const bool details = std::exchange(openDetailsNext, false);
                          return new AccountSheet(model, services->account(), services->sync(), details, parent);
                      });
    registry.setAccountButton([](AppModel& model, QWidget* parent) -> QWidget* {
        AccountServices* services = AccountServices::of(model);
        if (!services) return nullptr;
        return new AccountToolbarButton(model, services->account(), parent);
    });
    // The today screen's sign-in hint: shown while signed out; a click opens the account screen.
    if (const ScreenRegistry::SectionFactory* today = registry.section(WindowSection::Kind::today)) {
        // Copied before setSection(), which replaces the registered factory that `today` points
        // to. The new factory keeps this copy and calls it first, so the today screen itself is
        // made as before.
        ScreenRegistry::SectionFactory inner = *today;
        registry.setSection(
            WindowSection::Kind::today, [inner](WindowContext& window, const TavlinList* list) -> QWidget* {
                QWidget* widget = inner(window, list);
                auto* view = qobject_cast<TodayView*>(widget);
                AccountServices* services = AccountServices::of(window.model());
                // When the inner factory returns something other than a TodayView, or there are no
                // services, its widget passes through untouched.
                if (!view || !services) return widget;
                AccountModel* account = &services->account();
                TodayPageModel* page = view->page();
                const auto follow = [page, account] {
                    const AccountModel::Status::Kind kind = account->status().kind;
                    // Three states rather than two: while the model does not know yet, the page
                    // hears "unknown", so it is not told that the person is signed out before that
                    // is settled.
                    page->setAccountPresence(kind == AccountModel::Status::Kind::signedIn ? AccountPresence::signedIn
                                             : kind == AccountModel::Status::Kind::signedOut
                                                 ? AccountPresence::signedOut
                                                 : AccountPresence::unknown);
                };
                page->awaitAccountPresence();
                follow();
                // The page is the context object, so the connection ends with it and the captured
                // page pointer is not used after its deletion.
                QObject::connect(account, &AccountModel::changed, page, follow);
                QWidget* hint = view->signInHint();
                hint->setCursor(Qt::PointingHandCursor);
                AppModel* model = &window.model();
                auto* opener = new HintOpener(hint, [model] {
                    // Tested before the flag is set. Otherwise a click while something else is
                    // open would leave the flag behind, and a later sheet opened from the toolbar
                    // would start on the account screen.
                    if (model->presented()) return;
                    openDetailsNext = true;
                    model->setPresented(Presented::account());
                });
                Q_UNUSED(opener);
                return widget;
            });
    }
}

}  // namespace tavlin
