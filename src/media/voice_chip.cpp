/*
 * Plays a voice draft from a local copy of its stored file and paints it as a button with a symbol
 * and a time. A click goes to the model's toggle(); a change in the player comes back through the
 * model's changed() to refresh(), which stores the time as the button's text and asks for a
 * repaint. paintEvent() then takes the time from that text and the symbol from the model.
 */
#include "media/voice_chip.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "media/attachment_access.h"
#include "media/media_services.h"

#include <QEvent>
#include <QPainter>

#include <exception>

namespace tavlin {

VoiceChipModel::VoiceChipModel(AppModel& model, AttachmentDraft draft, std::unique_ptr<AudioOutput> output,
                               Clock& clock, QObject* parent)
    : QObject(parent),
      model_(&model),
      draft_(std::move(draft)),
      playback_(new AudioPlayback(std::move(output), clock, this)) {
    connect(playback_, &AudioPlayback::changed, this, &VoiceChipModel::changed);
}

QCoro::Task<void> VoiceChipModel::load() {
    if (!model_) co_return;
    QPointer<VoiceChipModel> self(this);
    const AttachmentRef ref{draft_.file.sha256, draft_.filename, draft_.mime};
    QString path;
    bool copied = false;
    try {
        QCoro::Task<QString> copying = AttachmentAccess::namedCopy(*model_, ref);
        path = co_await copying;
        copied = true;
    } catch (...) {
        // No copy, no player: the chip stays silent and shows the draft's length.
    }
    // The chip may have been destroyed while the copy was made, so `self` is tested before the
    // member playback_ is touched.
    if (!self || !copied) co_return;
    QCoro::Task<void> loading = playback_->load(path);
    co_await loading;
}

void VoiceChipModel::toggle() {
    playback_->toggle();
}

void VoiceChipModel::stop() {
    if (playback_->isPlaying()) playback_->stop();
}

QString VoiceChipModel::timeText() const {
    double seconds = 0;
    if (playback_->isPlaying()) {
        seconds = playback_->currentTime();
    } else {
        // The draft's own length wins over the player's: with 7.4 in the draft and 7.5 from the
        // player, 7.4 is formatted. The player's duration serves only a draft without a length.
        seconds = draft_.durationS.value_or(playback_->duration());
    }
    return AudioPlayback::timeText(seconds);
}

QString VoiceChipModel::symbol() const {
    return playback_->isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString VoiceChipModel::accessibleName() const {
    return playback_->isPlaying() ? localized("Пауза") : localized("Слушать");
}

namespace {

constexpr int kIcon = 14;
constexpr int kGap = 6;
constexpr int kMargin = 12;

QFont timeFont() {
    // Digits of equal width, so the time does not jitter as it counts.
    QFont font = textStyleFont(TextStyle::footnote);
    font.setStyleHint(QFont::Monospace);
    return font;
}

}  // namespace

VoiceChip::VoiceChip(AppModel& model, AttachmentDraft draft, QWidget* parent)
    : QAbstractButton(parent),
      model_(new VoiceChipModel(model, std::move(draft), MediaServices::makeOutput(), MediaServices::clock(), this)) {
    setObjectName(QStringLiteral("voiceChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(timeFont());
    setMinimumHeight(56);
    connect(this, &QAbstractButton::clicked, model_, &VoiceChipModel::toggle);
    connect(model_, &VoiceChipModel::changed, this, &VoiceChip::refresh);
    refresh();
    // Started last, so that the signals are connected and the draft's length is already shown. The
    // returned task is dropped; the coroutine runs on without it.
    model_->load();
}

QSize VoiceChip::sizeHint() const {
    const int text = fontMetrics().horizontalAdvance(QStringLiteral("00:00"));
    // The fixed parts add up to 12 + 14 + 6 + 12 = 44, plus the width of five characters.
    return {kMargin + kIcon + kGap + text + kMargin, 56};
}

void VoiceChip::refresh() {
    setText(model_->timeText());
    setAccessibleName(model_->accessibleName());
    setToolTip(model_->accessibleName());
    update();
}

void VoiceChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    const QRectF icon(kMargin, middle - kIcon / 2.0, kIcon, kIcon);
    painter.drawPixmap(icon.toRect(),
                       SymbolIcons::pixmap(model_->symbol(), kIcon, Palette::accent(), devicePixelRatioF()));
    painter.setPen(palette().color(QPalette::WindowText));
    // Only half the right margin is kept free, which leaves a wider time some room: in a chip 100
    // wide the text runs from 32 to 94.
    const QRectF textArea(icon.right() + kGap, 0, width() - icon.right() - kGap - kMargin / 2.0, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        QColor ring = Palette::accent();
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the ring inside the widget, as half of its 1.5 pen falls outside
        // the path.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void VoiceChip::hideEvent(QHideEvent* event) {
    // Leaving the screen: no voice note plays on.
    model_->stop();
    QAbstractButton::hideEvent(event);
}

void VoiceChip::changeEvent(QEvent* event) {
    // The accessible name and the tooltip hold text already translated, so they must be fetched
    // again in the new language.
    if (event->type() == QEvent::LanguageChange) refresh();
    QAbstractButton::changeEvent(event);
}

}  // namespace tavlin
