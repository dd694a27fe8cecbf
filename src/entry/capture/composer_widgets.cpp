#include "entry/capture/composer_widgets.h"

#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace tavlin {

QString voiceChipTime(double seconds) {
    const long long total = std::max(0LL, std::llround(seconds));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

namespace {

constexpr int kSide = 56;

// A rounded tile on a faint fill, as the strip's chips are drawn.
class Tile : public QFrame {
public:
    explicit Tile(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QPixmap thumbnail(const QString& path, int side, qreal ratio) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        const int pixels = int(side * ratio);
        reader.setScaledSize(full.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
    }
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

AttachmentStrip::AttachmentStrip(QWidget* parent) : QScrollArea(parent), row_(new QWidget(this)) {
    setObjectName(QStringLiteral("attachmentStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(0, 6, 6, 0);
    layout_->setSpacing(10);
    layout_->addStretch(1);
    setWidget(row_);
    setFixedHeight(kSide + 8);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
}

QWidget* AttachmentStrip::chip(const AttachmentDraft& draft, const std::optional<AttachmentFiles>& folder,
                               QWidget* parent) {
    auto* tile = new Tile(parent);
    tile->setMinimumHeight(kSide);
    auto* line = new QHBoxLayout(tile);
    line->setSpacing(6);
    switch (draft.kind) {
    case AttachmentKind::photo: {
        tile->setFixedSize(kSide, kSide);
        line->setContentsMargins(0, 0, 0, 0);
        auto* image = new QLabel(tile);
        image->setAlignment(Qt::AlignCenter);
        image->setAccessibleName(localized("Фото"));
        const std::optional<QString> path = folder ? folder->url(draft.file.sha256) : std::nullopt;
        const QPixmap pixmap = path ? thumbnail(*path, kSide, devicePixelRatioF()) : QPixmap();
        if (pixmap.isNull()) {
            image->setPixmap(SymbolIcons::pixmap(QStringLiteral("photo"), 22, palette().color(QPalette::PlaceholderText),
                                                 devicePixelRatioF()));
        } else {
            image->setPixmap(pixmap);
            image->setScaledContents(true);
        }
        line->addWidget(image);
        break;
    }
    case AttachmentKind::file: {
        tile->setMaximumWidth(170);
        line->setContentsMargins(10, 4, 10, 4);
        auto* icon = new QLabel(tile);
        icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("doc"), 16, palette().color(QPalette::PlaceholderText),
                                            devicePixelRatioF()));
        line->addWidget(icon);
        auto* name = new QLabel(tile);
        name->setTextFormat(Qt::PlainText);
        name->setFont(textStyleFont(TextStyle::footnote));
        name->setText(QFontMetrics(name->font()).elidedText(draft.filename, Qt::ElideMiddle, 2 * 110));
        name->setWordWrap(true);
        name->setMaximumWidth(120);
        name->setToolTip(draft.filename);
        line->addWidget(name);
        break;
    }
    case AttachmentKind::audio: {
        line->setContentsMargins(12, 4, 12, 4);
        auto* icon = new QLabel(tile);
        icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("play.fill"), 14, Palette::accent(), devicePixelRatioF()));
        line->addWidget(icon);
        auto* time = new QLabel(voiceChipTime(draft.durationS.value_or(0)), tile);
        time->setObjectName(QStringLiteral("voiceChipTime"));
        // Fixed-width digits, so the time does not jitter as it counts.
        QFont font = textStyleFont(TextStyle::footnote);
        font.setStyleHint(QFont::Monospace);
        time->setFont(font);
        line->addWidget(time);
        break;
    }
    }
    auto* remove = new QToolButton(tile);
    remove->setObjectName(QStringLiteral("removeAttachment"));
    remove->setAutoRaise(true);
    remove->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), QColor(0, 0, 0, 153)));
    remove->setIconSize(QSize(16, 16));
    remove->setAccessibleName(localized("Убрать вложение"));
    remove->setToolTip(localized("Убрать вложение"));
    remove->setFixedSize(18, 18);
    remove->raise();
    const EntityID id = draft.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { emit removeRequested(id); });
    // Placed at the tile's top trailing corner once the tile has its size.
    tile->setProperty("removeButton", QVariant::fromValue(static_cast<QObject*>(remove)));
    return tile;
}

void AttachmentStrip::setAttachments(const std::vector<AttachmentDraft>& attachments,
                                     const std::optional<AttachmentFiles>& folder) {
    if (attachments == shown_) return;
    shown_ = attachments;
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    int index = 0;
    for (const AttachmentDraft& draft : shown_) {
        QWidget* tile = chip(draft, folder, row_);
        layout_->insertWidget(index++, tile);
        tile->adjustSize();
        if (auto* remove = qobject_cast<QWidget*>(tile->property("removeButton").value<QObject*>())) {
            remove->move(tile->sizeHint().width() - 18, 0);
        }
    }
}

HoldToRecordButton::HoldToRecordButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("recordButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    changeEvent(nullptr);
}

void HoldToRecordButton::setRecording(bool recording) {
    if (recording_ == recording) return;
    recording_ = recording;
    updateGeometry();
    update();
}

QSize HoldToRecordButton::sizeHint() const { return recording_ ? QSize(46, 46) : QSize(30, 30); }

void HoldToRecordButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QColor fill = recording_ ? Palette::alarm() : Palette::accent();
    if (!recording_) fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const int icon = recording_ ? 22 : 16;
    const QColor ink = recording_ ? QColor(Qt::white) : Palette::accent();
    painter.drawPixmap(QRectF(circle.center().x() - icon / 2.0, circle.center().y() - icon / 2.0, icon, icon).toRect(),
                       SymbolIcons::pixmap(QStringLiteral("mic.fill"), icon, ink, devicePixelRatioF()));
}

void HoldToRecordButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // Screen positions: the button grows as the recording starts and moves with the drag.
    pressPoint_ = event->globalPosition();
    emit dragged(0);
    if (!holding_) {
        holding_ = true;
        emit holdPressed();
    }
}

void HoldToRecordButton::mouseMoveEvent(QMouseEvent* event) {
    if (holding_) emit dragged(event->globalPosition().x() - pressPoint_.x());
}

void HoldToRecordButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) endHold();
}

void HoldToRecordButton::focusOutEvent(QFocusEvent* event) {
    // A press the system takes away (a popup, another window) still ends.
    QAbstractButton::focusOutEvent(event);
    endHold();
}

void HoldToRecordButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HoldToRecordButton::endHold() {
    if (!holding_) return;
    holding_ = false;
    emit holdReleased();
}

void HoldToRecordButton::changeEvent(QEvent* event) {
    if (!event || event->type() == QEvent::LanguageChange) {
        setAccessibleName(localized("Голосовая запись"));
        setAccessibleDescription(localized("Удерживайте, чтобы записать, отпустите, чтобы закончить"));
        setToolTip(localized("Голосовая запись"));
    }
    if (event) QAbstractButton::changeEvent(event);
}

}  // namespace tavlin
