/*
 * Draws and styles the building blocks of the account screens: the toast capsule, buttons, rows,
 * sheet layout, title bar and text fields. Widgets with fixed wording keep a key and look its text
 * up again on a LanguageChange event. Custom painting reads its colours at each paint, while
 * pixmaps, palettes and style sheets hold a fixed colour and are rebuilt on PaletteChange or on
 * AppearanceState's changed signal. The free functions at the end style a field handed to them,
 * give the destructive colour and make link buttons.
 */
#include "account/account_form_components.h"

#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavlin {

// ---- ToastBanner

ToastBanner::ToastBanner(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(PlainText::label({}, this)) {
    auto* row = new QHBoxLayout(this);
    // The bottom margin is 4 deeper than the top because paintEvent() insets the capsule by 2.5
    // above and 6.5 below, which leaves 9.5 between the content and the capsule's edge at both
    // ends.
    row->setContentsMargins(20, 12, 20, 16);
    row->setSpacing(8);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1);
    QFont font = textStyleFont(TextStyle::subheadline);
    font.setWeight(QFont::Medium);
    text_->setFont(font);
    text_->setWordWrap(true);
    setAccessibleDescription(QStringLiteral("updates"));
}

void ToastBanner::setToast(const AccountModel::Toast& toast) {
    text_->setText(toast.text);  // localised by the model when it was made
    systemImage_ = toast.systemImage;
    setAccessibleName(toast.text);
    paintIcon();
    adjustSize();
}

void ToastBanner::paintIcon() {
    const int side = QFontMetrics(text_->font()).height();
    icon_->setPixmap(SymbolIcons::pixmap(systemImage_, side, Palette::ok(), devicePixelRatioF()));
}

void ToastBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow painted under the capsule, 3 down.
    const QRectF area = QRectF(rect()).adjusted(4.5, 2.5, -4.5, -6.5);
    // A low banner ends in half circles, a taller one stops at 22. A height of 50 leaves an area
    // 41 high and a radius of 20.5; a height of 70 leaves 61, whose half, 30.5, is cut to 22.
    const double radius = std::min(area.height() / 2, 22.0);
    painter.setPen(Qt::NoPen);
    // Four faint layers, the widest first, overlap into a soft edge: the outermost ring gets a
    // single layer of alpha 9, the middle all four.
    for (int step = 4; step >= 1; --step) {
        painter.setBrush(QColor(0, 0, 0, 9));
        painter.drawRoundedRect(area.adjusted(-step, -step + 3, step, step + 3), radius + step, radius + step);
    }
    QPainterPath capsule;
    capsule.addRoundedRect(area, radius, radius);
    QColor surface = palette().color(QPalette::Window);
    surface.setAlphaF(0.94);
    painter.fillPath(capsule, surface);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.08);
    painter.setPen(edge);
    painter.drawPath(capsule);
}

void ToastBanner::mousePressEvent(QMouseEvent* event) {
    // Reacts on press, not on release. The base class is not called, so a press of another button
    // also stays accepted and does not go on to the host below.
    if (event->button() == Qt::LeftButton) Q_EMIT tapped();
}

void ToastBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintIcon();
    QWidget::changeEvent(event);
}

// ---- WideButton

WideButton::WideButton(const char* titleKey, bool prominent, std::function<void()> action, QWidget* parent, Role role)
    : QPushButton(parent), titleKey_(titleKey), prominent_(prominent), role_(role) {
    setText(PlainText::actionText(localized(titleKey_)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(32);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so the check lets a button exist without an
        // action.
        if (action) action();
    });
}

void WideButton::setTitleKey(const char* titleKey) {
    titleKey_ = titleKey;
    setText(PlainText::actionText(localized(titleKey_)));
    setAccessibleName(localized(titleKey_));
}

void WideButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    // One step every 80 ms and twelve steps a turn make 960 ms for a full circle. A timer id of 0
    // stands for no timer. Being busy changes only the look: the button still takes clicks unless
    // it is disabled as well.
    if (busy_ && !spinnerTimer_) spinnerTimer_ = startTimer(80);
    if (!busy_ && spinnerTimer_) {
        killTimer(spinnerTimer_);
        spinnerTimer_ = 0;
    }
    update();
}

QSize WideButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The busy extra of 24 is the spinner's 16 plus the gap of 8 from paintEvent(): a text 100
    // wide asks for 140, or 164 while busy.
    return {metrics.horizontalAdvance(text()) + 40 + (busy_ ? 24 : 0), std::max(32, metrics.height() + 14)};
}

void WideButton::timerEvent(QTimerEvent* event) {
    // Other timer ids belong to the button's base class and have to be passed on to it.
    if (event->timerId() == spinnerTimer_) {
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update();
        return;
    }
    QPushButton::timerEvent(event);
}

void WideButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setText(PlainText::actionText(localized(titleKey_)));
    QPushButton::changeEvent(event);
}

void WideButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 8, 8);
    QColor fill;
    QColor ink;
    // The prominent button filled with the selection colour (which stands out from the card in both schemes), the
    // other framed in the outline colour with its title as deep as it takes to read on the button's fill.
    if (prominent_) {
        const bool destructive = role_ == Role::destructive;
        fill = destructive ? QColor(0xD7, 0x2C, 0x2C) : ControlColors::selectedFill(palette());
        ink = destructive ? QColor(Qt::white) : ControlColors::onSelectedFill(palette());
        if (!enabled) fill.setAlphaF(0.4);
        if (isDown()) fill = fill.darker(115);
    } else {
        fill = palette().color(QPalette::Button);
        if (isDown()) fill = fill.darker(110);
        // Worked out after the fill is darkened, so the title is fitted to the pressed face too. A
        // disabled button then drops this ink for the palette's disabled one.
        ink = ControlColors::readableOn(role_ == Role::destructive ? destructiveInk() : Palette::accent(), fill,
                                        palette().color(QPalette::ButtonText));
        if (!enabled) ink = palette().color(QPalette::Disabled, QPalette::ButtonText);
    }
    painter.fillPath(shape, fill);
    if (!prominent_) {
        painter.setPen(ControlColors::outline(palette()));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        QColor ring = Palette::accent();
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 2));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 7, 7);
    }
    if (!enabled && prominent_) ink.setAlphaF(0.75);
    QFont label = font();
    if (prominent_) label.setWeight(QFont::DemiBold);
    painter.setFont(label);
    const QFontMetrics metrics(label);
    const QString title = localized(titleKey_);
    // The 24 kept free is exactly the room for the spinner and gap. At width 200 a title measuring
    // 100 gets 104 and starts at 48; when busy the spinner starts at 36 and the title at 60. A
    // long title is elided to 176, and when busy the group starts at 0.
    const int textWidth = std::min(metrics.horizontalAdvance(title) + 4, width() - 24);
    const int spinner = busy_ ? 16 : 0;
    const int gap = busy_ ? 8 : 0;
    const int start = (width() - (spinner + gap + textWidth)) / 2;
    if (busy_) {
        const QPointF centre(start + spinner / 2.0, height() / 2.0);
        for (int i = 0; i < 12; ++i) {
            QColor tick = ink;
            // The tick just behind spinnerStep_ is the strongest and the one at it the faintest.
            // At step 3, tick 2 gives (2 + 12 - 3) % 12 = 11 and a factor of 1.0, tick 3 gives 0
            // and 0.15, tick 4 gives 1 and about 0.23. Adding 12 keeps the remainder from going
            // negative.
            tick.setAlphaF(ink.alphaF() * (0.15 + 0.85 * ((i + 12 - spinnerStep_) % 12) / 11.0));
            painter.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
            const double angle = i * M_PI / 6;
            painter.drawLine(centre + QPointF(std::cos(angle) * 3.5, std::sin(angle) * 3.5),
                             centre + QPointF(std::cos(angle) * 7, std::sin(angle) * 7));
        }
    }
    painter.setPen(ink);
    painter.drawText(QRect(start + spinner + gap, 0, textWidth, height()), Qt::AlignCenter | Qt::TextWordWrap,
                     metrics.elidedText(title, Qt::ElideRight, textWidth));
}

// ---- EditableRow

EditableRow::EditableRow(const char* titleKey, const char* hintKey, QString symbol, QWidget* value,
                         std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      titleKey_(titleKey),
      hintKey_(hintKey),
      symbol_(std::move(symbol)),
      title_(new QLabel(this)),
      value_(value),
      icon_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    row->addWidget(title_);
    if (value_) {
        // The value takes the room between the title and the symbol, drawn against the trailing side.
        value_->setParent(this);
        // The value, title and icon let the mouse through, so that a click on them reaches the
        // button itself.
        value_->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (auto* label = qobject_cast<QLabel*>(value_)) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value_, 1);
    } else {
        row->addStretch(1);
    }
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    retranslate();
}

void EditableRow::set(const char* titleKey, const char* hintKey, QString symbol) {
    titleKey_ = titleKey;
    hintKey_ = hintKey;
    symbol_ = std::move(symbol);
    retranslate();
}

QSize EditableRow::sizeHint() const {
    return layout()->sizeHint();
}

void EditableRow::paintEvent(QPaintEvent*) {
    // The children draw themselves, so the row paints only its focus frame. The rectangle is one
    // smaller because a pen 1 wide draws the right and bottom lines just past it.
    if (!hasFocus()) return;
    QPainter painter(this);
    QColor ring = Palette::accent();
    ring.setAlphaF(0.4);
    painter.setPen(QPen(ring, 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void EditableRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QAbstractButton::changeEvent(event);
}

// Runs on PaletteChange as well, because the icon's pixmap holds the accent colour. The button's
// own setText() shows nothing on screen, since paintEvent() does not draw it; the visible title is
// the label.
void EditableRow::retranslate() {
    title_->setText(localized(titleKey_));
    setText(localized(titleKey_));
    setAccessibleName(localized(titleKey_));
    setAccessibleDescription(localized(hintKey_));
    setToolTip(localized(hintKey_));
    QFont bodyMedium = font();
    bodyMedium.setWeight(QFont::Medium);
    const int side = QFontMetrics(bodyMedium).height();
    icon_->setPixmap(SymbolIcons::pixmap(symbol_, side, Palette::accent(), devicePixelRatioF()));
}

// ---- SheetSymbol

SheetSymbol::SheetSymbol(QString systemName, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), systemName_(std::move(systemName)), color_(std::move(color)) {
    setFixedSize(60, 60);
}

void SheetSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The function is asked at each paint, so the disc can follow the scheme; an empty one falls
    // back to the accent fill. The symbol, 30 wide, sits at 15 to be centred in 60.
    painter.setBrush(color_ ? color_() : Palette::accentFill());
    painter.drawEllipse(QRectF(0, 0, 60, 60));
    const QPixmap symbol = SymbolIcons::pixmap(systemName_, 30, Qt::white, devicePixelRatioF());
    painter.drawPixmap(15, 15, symbol);
}

// ---- AccountSheetBody

AccountSheetBody::AccountSheetBody(QWidget* icon, const char* titleKey, const char* textKey, QWidget* parent)
    : QScrollArea(parent),
      titleKey_(titleKey),
      textKey_(textKey),
      title_(new QLabel),
      text_(new QLabel),
      content_(new QVBoxLayout) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(16, 8, 16, 20);
    auto* column = new QWidget;
    // The column stops growing at 480 and is centred in what remains: a page 800 wide has 768
    // inside its margins, which leaves 144 on either side.
    column->setMaximumWidth(480);
    centring->addWidget(column);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    if (icon) {
        icon->setAccessibleName(QString());
        stack->addWidget(icon, 0, Qt::AlignHCenter);
    }
    QFont titleFont = textStyleFont(TextStyle::title);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    stack->addWidget(title_);
    applyTextStyle(text_, TextStyle::subheadline);
    text_->setForegroundRole(QPalette::PlaceholderText);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    stack->addWidget(text_);
    stack->addSpacing(8);  // 20 between the header and the content
    content_->setSpacing(12);
    stack->addLayout(content_);
    stack->addStretch(1);
    // Has to come after the page's layout is installed, as a scroll area does not show a layout
    // added later. The scroll area takes ownership of the page.
    setWidget(page);
    retranslate();
}

void AccountSheetBody::setTitleKey(const char* titleKey) {
    titleKey_ = titleKey;
    retranslate();
}

void AccountSheetBody::setTextKey(const char* textKey) {
    textKey_ = textKey;
    retranslate();
}

void AccountSheetBody::setBuiltText(const QString& text) {
    // Without a key, retranslate() leaves this text alone, so after a language change the caller
    // has to build and set it again. An empty text hides the label, which also removes its spacing
    // from the stack.
    textKey_ = nullptr;
    text_->setText(text);
    text_->setVisible(!text.isEmpty());
}

void AccountSheetBody::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QScrollArea::changeEvent(event);
}

void AccountSheetBody::retranslate() {
    title_->setText(titleKey_ ? localized(titleKey_) : QString());
    if (textKey_) {
        text_->setText(localized(textKey_));
        text_->setVisible(true);
    } else if (text_->text().isEmpty()) {
        text_->setVisible(false);
    }
}

// ---- SheetBar

SheetBar::SheetBar(const char* titleKey, QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), titleKey_(titleKey), title_(new QLabel(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 6);
    applyTextStyle(title_, TextStyle::headline);
    title_->setAlignment(Qt::AlignCenter);
    // The title spans all three columns, so it is centred on the whole bar whatever the widths of
    // the side widgets, which share the first and last cells with it.
    grid->addWidget(title_, 0, 0, 1, 3);
    if (leading) grid->addWidget(leading, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (trailing) grid->addWidget(trailing, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    setTitleKey(titleKey);
}

void SheetBar::setTitleKey(const char* titleKey) {
    titleKey_ = titleKey;
    title_->setText(titleKey_ ? localized(titleKey_) : QString());
    // A bar without a parent is its own window() and is skipped here. Once placed in a window, it
    // sets that window's title at the next setTitleKey() or language change.
    if (window() && window() != this && titleKey_) window()->setWindowTitle(title_->text());
}

void SheetBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) setTitleKey(titleKey_);
    QWidget::changeEvent(event);
}

// ---- fields

namespace {

// The field's fill: a faint layer of the text colour.
QColor authFieldFill(const QPalette& palette) {
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlpha(18);
    return fill;
}

// The field's look from its palette: the fill inside the outline every field has (the accent while it has the
// focus), so that the field stands out from the card in both schemes.
QString authFieldSheet(const QPalette& palette) {
    const QColor fill = authFieldFill(palette);
    // Each arg() fills the lowest marker left, so the calls must keep the order of %1 to %6. The
    // fill goes in channel by channel because name() leaves out the alpha: black text gives
    // rgba(0, 0, 0, 18).
    return QStringLiteral(
               "QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 3px 11px; "
               "background: rgba(%2, %3, %4, %5); } QLineEdit:focus { border-color: %6; }")
        .arg(ControlColors::outline(palette).name())
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alpha())
        .arg(ControlColors::selectedFill(palette).name());
}

// The placeholder (the field's only label) in the secondary colour, made to read on the fill whether the field lies
// on a card (the base colour) or on the window.
QColor authFieldPlaceholder(const QPalette& palette) {
    const QColor fill = authFieldFill(palette);
    const QColor onWindow =
        ControlColors::secondaryTextOn(ControlColors::over(fill, palette.color(QPalette::Window)), palette);
    return ControlColors::readableOn(onWindow, ControlColors::over(fill, palette.color(QPalette::Base)),
                                     palette.color(QPalette::Text));
}

}  // namespace

void styleAuthField(QWidget* field) {
    field->setMinimumHeight(30);
    field->setAttribute(Qt::WA_StyledBackground);
    const auto restyle = [field] {
        // Taken from the application and not the field, because this function changes the field's
        // own palette, and reading that back would build on the last run's colours. The field's
        // palette is fetched after setStyleSheet(), which can itself change it.
        const QPalette application = QApplication::palette(field);
        field->setStyleSheet(authFieldSheet(application));
        QPalette colours = field->palette();
        colours.setColor(QPalette::PlaceholderText, authFieldPlaceholder(application));
        field->setPalette(colours);
    };
    restyle();
    // The look follows the scheme.
    QObject::connect(&AppearanceState::shared(), &AppearanceState::changed, field, restyle);
}

// Resolved for the scheme in force at the call. A caller that stores the colour has to ask again
// when the scheme changes; WideButton asks at each paint.
QColor destructiveInk() {
    return PaletteColor{0xD72C2C, 0xFF6961}.resolve(AppearanceState::shared().appearance());
}

QPushButton* linkButton(QWidget* parent, TextStyle style) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    applyTextStyle(button, style);
    const auto ink = [button] {
        // Only the ButtonText entry of the button's current palette is replaced. The style sheet
        // below names no colour, which leaves the title's colour to this entry.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Palette::accent());
        button->setPalette(palette);
    };
    ink();
    QObject::connect(&AppearanceState::shared(), &AppearanceState::changed, button, ink);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 0; }"));
    return button;
}

}  // namespace tavlin
