#include "media/recording_bar.h"

#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "media/attachment_widgets.h"
#include "media/voice_capture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace tavlin {

RecordingBar::RecordingBar(VoiceCapture& capture, QWidget* parent)
    : QWidget(parent),
      capture_(capture),
      dot_(new QLabel(this)),
      elapsed_(new QLabel(this)),
      level_(new ThinBar(this)),
      cancel_(new QPushButton(this)),
      done_(new QPushButton(this)),
      hintIcon_(new QLabel(this)),
      hint_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(dot_);
    QFont digits = textStyleFont(TextStyle::body, font());
    digits.setFamilies({QStringLiteral("monospace")});
    elapsed_->setFont(digits);
    row->addWidget(elapsed_);
    row->addSpacing(8);
    row->addWidget(level_, 1);
    row->addWidget(cancel_);
    row->addWidget(done_);
    row->addStretch(0);
    row->addWidget(hintIcon_);
    row->addWidget(hint_, 1);
    applyTextStyle(hint_, TextStyle::subheadline);
    hint_->setAlignment(Qt::AlignCenter);
    done_->setDefault(true);
    QFont bold = textStyleFont(TextStyle::body, font());
    bold.setWeight(QFont::DemiBold);
    done_->setFont(bold);
    connect(cancel_, &QPushButton::clicked, this, [this] { capture_.cancelRecording(); });
    connect(done_, &QPushButton::clicked, this, [this] { capture_.finishRecording(); });
    connect(&capture_, &VoiceCapture::changed, this, &RecordingBar::refresh);
    connect(&capture_.recorder(), &VoiceRecorder::levelChanged, this, &RecordingBar::refresh);
    refresh();
}

QString RecordingBar::hintText() const {
    return hint_->isHidden() ? QString() : hint_->text();
}
bool RecordingBar::showsButtons() const {
    return !done_->isHidden();
}

void RecordingBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}

void RecordingBar::refresh() {
    const QColor alarm = Palette::alarm();
    dot_->setPixmap(cachedSymbol(QStringLiteral("circle.fill"), 9, alarm, devicePixelRatioF()));
    elapsed_->setText(capture_.elapsedText());
    const bool locked = capture_.recordingLocked();
    level_->setVisible(locked);
    level_->setFill(alarm);
    level_->setValue(capture_.recorder().level());
    cancel_->setVisible(locked);
    done_->setVisible(locked);
    cancel_->setText(localizedAs("Отменить", "recording"));
    done_->setText(localized("Готово"));
    // "Cancel" in the alarm orange, as deep (or light) as it takes to read on the button: on its palette colour
    // and on the lighter shade the style paints a dark scheme's buttons in.
    QPalette danger = cancel_->palette();
    const QColor button = danger.color(QPalette::Button), text = palette().color(QPalette::ButtonText);
    danger.setColor(QPalette::ButtonText, ControlColors::readableOn(ControlColors::readableOn(alarm, button, text),
                                                                    button.lighter(140), text));
    cancel_->setPalette(danger);
    hint_->setVisible(!locked);
    hintIcon_->setVisible(!locked);
    const bool cancels = capture_.dragCancels();
    const QColor tint = cancels ? alarm : palette().color(QPalette::PlaceholderText);
    hintIcon_->setPixmap(cachedSymbol(cancels ? QStringLiteral("trash") : QStringLiteral("chevron.left"), 14, tint,
                                      devicePixelRatioF()));
    hint_->setText(capture_.dragHint());
    // A style rule, not the palette: inside the new-entry sheet the label's palette colour does not reach its
    // text. Set only when it changes (the bar refreshes with every level).
    const QString hintStyle = QStringLiteral("color: %1;").arg(tint.name(QColor::HexArgb));
    if (hint_->styleSheet() != hintStyle) hint_->setStyleSheet(hintStyle);
    placeHint();
}

void RecordingBar::setCovered(int pixels) {
    covered_ = std::max(0, pixels);
    placeHint();
}

void RecordingBar::placeHint() {
    // A right margin over the covered part of the hint, never wider than the room the text leaves, so that the
    // label asks for no more width than it has and the bar keeps its layout.
    const int underHint = covered_ - (width() - hint_->geometry().right() - 1);
    const int room = hint_->width() - hint_->fontMetrics().horizontalAdvance(hint_->text());
    const int margin = std::clamp(underHint, 0, std::max(0, room));
    if (hint_->contentsMargins().right() != margin) hint_->setContentsMargins(0, 0, margin, 0);
}

}  // namespace tavlin
