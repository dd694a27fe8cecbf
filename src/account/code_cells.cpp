/*
 * Holds a short numeric code and draws it as a row of boxes, with an unpainted line edit doing the
 * text input. What the edit receives goes to the model, which reduces it to digits and emits
 * codeChanged; the widget then writes the digits back into the edit and repaints. Both directions
 * compare the texts first, which is what ends the loop between them. A full code reaches
 * onComplete only after codeChanged, so listeners already hold it by then.
 */
#include "account/code_cells.h"

#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavlin {

// A negative length becomes 0: no boxes, and no code ever counts as complete.
CodeCellsModel::CodeCellsModel(int length, QObject* parent) : QObject(parent), length_(std::max(0, length)) {}

QString CodeCellsModel::clean(const QString& text, int length) {
    QString digits;
    for (const QChar c : text) {
        if (digits.size() >= length) break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

// With six places and "123456" held, typing a 7 brings "1234567". It cleans to the same code, yet
// codeChanged has to fire so that the edit drops the 7; submitted_ then stops a second hand-over.
void CodeCellsModel::setCode(const QString& text) {
    const QString cleaned = clean(text, length_);
    // A text that needed cleaning is written back even when the clean code is the one held already.
    if (cleaned != code_ || cleaned != text) {
        code_ = cleaned;
        Q_EMIT codeChanged();
    }
    if (length_ > 0 && code_.size() == length_) {
        if (submitted_ == code_) return;  // handed over already
        // Recorded before the callback runs, so a nested setCode with the same code does not hand
        // it over again. The code counts as submitted even when onComplete is empty.
        submitted_ = code_;
        if (onComplete) onComplete(code_);
    } else {
        // Any incomplete text re-arms the field, which is how a refused code can be retried after
        // the caller clears it.
        submitted_.reset();
    }
}

int CodeCellsModel::cursorBox(bool focused) const {
    if (!focused || length_ == 0) return -1;
    return code_.size() >= length_ ? length_ - 1 : int(code_.size());
}

CodeCells::CodeCells(int length, QWidget* parent) : QWidget(parent), model_(length), input_(new QLineEdit(this)) {
    // Must come before setFocusProxy: Qt passes a later policy change on to the proxy, and the
    // line edit would then refuse clicks and tabbing.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(input_);
    input_->setFrame(false);
    input_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    input_->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The input is there to be typed and pasted into, not to be seen: its text, caret and background are clear.
    QPalette clear = input_->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::Highlight, QPalette::HighlightedText})
        clear.setColor(role, Qt::transparent);
    input_->setPalette(clear);
    // The caret takes the text colour: clear as well.
    input_->setStyleSheet(
        QStringLiteral("QLineEdit { color: transparent; background: transparent; border: none; "
                       "selection-color: transparent; selection-background-color: transparent; }"));
    input_->setAutoFillBackground(false);
    input_->installEventFilter(this);
    // The setText below triggers this again with the model's own code, and the comparison stops it
    // there.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != model_.code()) model_.setCode(text);
    });
    // Also runs when the caller changes the model directly, so the hidden edit follows a code
    // cleared from outside.
    connect(&model_, &CodeCellsModel::codeChanged, this, [this] {
        if (input_->text() != model_.code()) input_->setText(model_.code());
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    retranslate();
}

void CodeCells::refocus() {
    input_->setFocus(Qt::OtherFocusReason);
    update();
}

// A title font 1.25 times the default gives 54 * 1.25 + 0.5 = 68. Fonts sized in pixels report a
// point size of -1, and the scale then stays 1.
int CodeCells::fieldHeight() const {
    // 54 at the default size, following the title style's size; never taller than 76.
    const QFont title = textStyleFont(TextStyle::title, font());
    const QFont base = textStyleFont(TextStyle::title, QFont());
    const double scale = base.pointSizeF() > 0 && title.pointSizeF() > 0 ? title.pointSizeF() / base.pointSizeF() : 1.0;
    return std::min(76, int(54 * scale + 0.5));
}

QSize CodeCells::sizeHint() const {
    // 64 per digit leaves room for the widest box, 56, and a gap of 8.
    return {model_.length() * 64, fieldHeight()};
}
QSize CodeCells::minimumSizeHint() const {
    return {model_.length() * 24, fieldHeight()};
}

void CodeCells::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The edit covers the whole widget, so a click on a box or between boxes lands in it.
    input_->setGeometry(rect());
}

void CodeCells::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is taken on the first show only; later shows leave it alone and the owner calls
    // refocus when it wants it.
    if (!shownOnce_) {
        shownOnce_ = true;
        refocus();
    }
}

void CodeCells::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

bool CodeCells::eventFilter(QObject* watched, QEvent* event) {
    // The highlighted box depends on the edit's focus, and the edit's own focus events do not
    // repaint this widget.
    if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    // The input is never painted: its caret is drawn by inverting what lies under it, which no clear colour
    // hides, and it showed as a sliver at the first box's edge. The boxes show everything it holds.
    if (watched == input_ && event->type() == QEvent::Paint) return true;
    return QWidget::eventFilter(watched, event);
}

void CodeCells::retranslate() {
    const QString label = localizedCount("Код из %n цифр", model_.length());
    input_->setAccessibleName(label);
    setAccessibleName(label);
}

void CodeCells::paintEvent(QPaintEvent*) {
    const int length = model_.length();
    if (length == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> cells = boxes();
    const double box = cells.isEmpty() ? 0 : cells.front().width();
    const int cursor = model_.cursorBox(input_->hasFocus());
    // The group is named explicitly so that digits keep their active colour while the window is
    // inactive and fade only when the field is disabled.
    const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06);
    const QColor border = ControlColors::outline(palette());
    QFont digitFont = textStyleFont(TextStyle::title, font());
    digitFont.setWeight(QFont::DemiBold);
    digitFont.setStyleHint(QFont::Monospace);
    const QString code = model_.code();
    for (int i = 0; i < int(cells.size()); ++i) {
        const QRectF cell(cells[i]);
        QPainterPath shape;
        // Half a pixel in, the one-pixel outline covers whole pixels. The cursor's two-pixel
        // outline below goes one pixel in for the same reason, so neither spills out of its box.
        shape.addRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, fill);
        if (i == cursor) {
            QPainterPath inner;
            inner.addRoundedRect(cell.adjusted(1, 1, -1, -1), 11, 11);
            painter.setPen(QPen(Palette::accent(), 2));
            painter.drawPath(inner);
        } else {
            painter.setPen(QPen(border, 1));
            painter.drawPath(shape);
        }
        if (i < code.size()) {
            QFont f = digitFont;
            // Shrinks down to half its size when the box is narrow.
            const double natural = QFontMetricsF(f).horizontalAdvance(code.at(i));
            // With a 17-pixel box 13 are usable, so a digit 20 wide at 22 points is drawn at 22 *
            // 13 / 20 = 14.3 points.
            if (natural > box - 4 && natural > 0 && f.pointSizeF() > 0)
                f.setPointSizeF(std::max(f.pointSizeF() / 2, f.pointSizeF() * (box - 4) / natural));
            painter.setFont(f);
            painter.setPen(text);
            painter.drawText(cell, Qt::AlignCenter, QString(code.at(i)));
        }
    }
}

QList<QRect> CodeCells::boxes() const {
    const int length = model_.length();
    QList<QRect> result;
    if (length == 0) return result;
    const int height = std::min(fieldHeight(), this->height());
    const int spacing = model_.spacing();
    const int total = std::min(width(), length * 64);
    // Six digits in 300 pixels: (300 - 40) / 6 = 43 per box, 298 used, starting at x = 1. At 384
    // the quotient 57 is capped to 56, and a width too small for the gaps gives 0 instead of a
    // negative size.
    const int box = std::clamp((total - spacing * (length - 1)) / length, 0, 56);
    const int used = box * length + spacing * (length - 1);
    int x = (width() - used) / 2;
    const int y = (this->height() - height) / 2;
    for (int i = 0; i < length; ++i, x += box + spacing) result.append(QRect(x, y, box, height));
    return result;
}

}  // namespace tavlin
