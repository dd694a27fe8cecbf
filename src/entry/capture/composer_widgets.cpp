/*
 * Draws the strip of attachments being composed and the button held to record a voice note. The
 * strip compares new drafts with those shown, reuses matching tiles and builds the rest. A tile's
 * remove button only emits the draft's id, so the tile stays until the owner passes in a list
 * without it. The record button turns mouse input into press, drag and release signals, and keys
 * into a separate activation signal. It does not change its own recording look or shift; its owner
 * sets both.
 */
#include "entry/capture/composer_widgets.h"

#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "platform/regular_file.h"

#include <QEvent>
#include <QFile>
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
    // Rounds to whole seconds and stops at zero: 59.6 gives 1:00 and -3 gives 0:00. Minutes are
    // not split into hours, so 3725 gives 62:05.
    const long long total = std::max(0LL, std::llround(seconds));
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

namespace {

constexpr int kSide = 56;

// A rounded tile on a faint fill, as the strip's chips are drawn: what it holds is pressed, so its edge stands out
// as a control's does.
class Tile : public QFrame {
public:
    explicit Tile(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        painter.setPen(QPen(ControlColors::outline(palette()), 1));
        painter.setBrush(fill);
        // The half-pixel inset keeps the one-pixel outline inside the widget; drawn on the very
        // edge, half of it would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Decodes an image for a square of `side` logical pixels. The result is a null pixmap if the file
// cannot be opened or decoded, and the caller then draws a symbol.
QPixmap thumbnail(const QString& path, int side, qreal ratio) {
    // Read from the regular file opened once: a FIFO at the path is never waited on.
    const RegularFile::Descriptor descriptor = RegularFile::open(path, RegularFile::Links::follow);
    QFile file;
    // DontCloseHandle keeps QFile from closing a handle it did not open. `descriptor` is declared
    // first and so outlives both the file and the reader.
    if (!descriptor || !file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return {};
    QImageReader reader(&file);
    // QImageReader does not apply the orientation stored in an image unless told to.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        // Set before reading, so no full-size image is handed back. A 4000 x 3000 image for side
        // 56 at ratio 2 comes out as 149 x 112: the shorter side fills the 112 pixels and the
        // longer one runs over. If the size is not known in advance, the image is read unscaled.
        const int pixels = int(side * ratio);
        reader.setScaledSize(full.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
    }
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    // Makes the pixels count at screen density: 112 of them at ratio 2 take up 56 logical pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The remove button's symbol in two layers: a white cross on a disc of black at 60 %, readable on any tile.
QIcon removeIcon(qreal ratio) {
    constexpr int side = 16;
    QPixmap icon = SymbolIcons::pixmap(QStringLiteral("xmark.circle.fill"), side, QColor(0, 0, 0, 153), ratio);
    // QPainter cannot draw on a null pixmap, so a missing symbol ends here with an empty icon.
    if (icon.isNull()) return {};
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps a 24-unit grid onto 16: the cross runs from 6 to 10 on both axes, around the middle at
    // 8.
    const qreal unit = side / 24.0;
    painter.setPen(QPen(Qt::white, 1.8 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9 * unit, 9 * unit), QPointF(15 * unit, 15 * unit));
    painter.drawLine(QPointF(15 * unit, 9 * unit), QPointF(9 * unit, 15 * unit));
    return QIcon(icon);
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
    // This stretch stays the last layout item for good. Tiles are inserted ahead of it, which
    // keeps them packed at the start of the row.
    layout_->addStretch(1);
    setWidget(row_);
    // 56 + 8 = 64 holds a tile and the row's top margin of 6.
    setFixedHeight(kSide + 8);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
}

// Builds one tile according to the draft's kind. The remove button is a child of the tile but not
// part of its layout, so it is passed on as a property and setAttachments places it.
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
            // Without a folder, a path for the hash or a readable image, the photo symbol is shown
            // instead.
            const std::optional<QString> path = folder ? folder->url(draft.file.sha256) : std::nullopt;
            const QPixmap pixmap = path ? thumbnail(*path, kSide, devicePixelRatioF()) : QPixmap();
            if (pixmap.isNull()) {
                image->setPixmap(SymbolIcons::pixmap(QStringLiteral("photo"), 22,
                                                     palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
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
            // Cutting in the middle keeps the start of the name and its extension. The limit of
            // 220 is roughly two wrapped lines in a label at most 120 wide.
            name->setText(QFontMetrics(name->font()).elidedText(draft.filename, Qt::ElideMiddle, 2 * 110));
            name->setWordWrap(true);
            name->setMaximumWidth(120);
            name->setToolTip(draft.filename);
            line->addWidget(name);
            break;
        }
        case AttachmentKind::audio: {
            // A maker, once set, supplies the chip's whole content. Without one the chip shows a
            // play symbol and the duration, or 0:00 if the draft has none.
            if (voiceChip_) {
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(voiceChip_(draft, tile));
                break;
            }
            line->setContentsMargins(12, 4, 12, 4);
            auto* icon = new QLabel(tile);
            icon->setPixmap(
                SymbolIcons::pixmap(QStringLiteral("play.fill"), 14, Palette::accent(), devicePixelRatioF()));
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
    remove->setIcon(removeIcon(devicePixelRatioF()));
    const int side = grownWithText(16, remove->font());
    remove->setIconSize(QSize(side, side));
    remove->setAccessibleName(localized("Убрать вложение"));
    remove->setToolTip(localized("Убрать вложение"));
    remove->setFixedSize(side + 2, side + 2);
    // The button lies over the tile's content, so it must be in front to be seen and clicked.
    remove->raise();
    // Copied because the lambda outlives the reference to the draft.
    const EntityID id = draft.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { Q_EMIT removeRequested(id); });
    // Placed at the tile's top trailing corner once the tile has its size.
    tile->setProperty("removeButton", QVariant::fromValue(static_cast<QObject*>(remove)));
    return tile;
}

namespace {

// The same chip shows both drafts: only a transcript (or why there is none) differs.
bool sameChip(const AttachmentDraft& a, const AttachmentDraft& b) {
    return a.id == b.id && a.kind == b.kind && a.file == b.file && a.mime == b.mime && a.filename == b.filename &&
           a.durationS == b.durationS;
}

}  // namespace

void AttachmentStrip::setAttachments(const std::vector<AttachmentDraft>& attachments,
                                     const std::optional<AttachmentFiles>& folder) {
    // Stored before the early return, so that a later setVoiceChipMaker rebuilds with the latest
    // folder.
    folder_ = folder;
    if (attachments == shown_) return;
    std::vector<QWidget*> tiles;
    std::vector<bool> kept(tiles_.size(), false);
    for (const AttachmentDraft& draft : attachments) {
        QWidget* tile = nullptr;
        for (size_t i = 0; i < shown_.size(); ++i) {
            // `kept` marks an old tile as taken, so two equal drafts never share a widget. With A,
            // B, C shown and C, A, D passed in, C and A get their tiles back, D is built and B is
            // left unmarked for removal.
            if (!kept[i] && sameChip(shown_[i], draft)) {
                kept[i] = true;
                tile = tiles_[i];
                break;
            }
        }
        if (!tile) {
            tile = chip(draft, folder, row_);
            tile->adjustSize();
            if (auto* remove = qobject_cast<QWidget*>(tile->property("removeButton").value<QObject*>())) {
                remove->move(tile->sizeHint().width() - 18, 0);
            }
        }
        tiles.push_back(tile);
    }
    // Chips of drafts that went away stop what they do now (hidden) and go once control returns.
    for (size_t i = 0; i < tiles_.size(); ++i) {
        if (kept[i]) continue;
        tiles_[i]->hide();
        // This call may come from the click of the tile's own remove button, which must not be
        // destroyed while it is still emitting.
        tiles_[i]->deleteLater();
    }
    while (layout_->count() > 1) delete layout_->takeAt(0);
    // The loop before this deleted layout items, not widgets, so kept tiles survive and go back in
    // the new order, ahead of the stretch.
    for (size_t i = 0; i < tiles.size(); ++i) layout_->insertWidget(int(i), tiles[i]);
    // shown_ and tiles_ must change together: the matching above relies on index i meaning the
    // same attachment in both.
    shown_ = attachments;
    tiles_ = std::move(tiles);
}

QList<QWidget*> AttachmentStrip::chips() const {
    return QList<QWidget*>(tiles_.begin(), tiles_.end());
}

void AttachmentStrip::setVoiceChipMaker(VoiceChipMaker make) {
    voiceChip_ = std::move(make);
    // Every chip is made again with the new maker.
    const std::vector<AttachmentDraft> drafts = shown_;
    // Clearing first leaves no old tile to match, so the second call builds each one afresh. The
    // copy is needed because this call overwrites shown_.
    setAttachments({}, folder_);
    setAttachments(drafts, folder_);
}

namespace {

// The record button's item in its row: the row places the item; the button stands its shift to the side of it.
class ShiftedButtonItem final : public QWidgetItem {
public:
    explicit ShiftedButtonItem(HoldToRecordButton* button) : QWidgetItem(button), button_(button) {}
    // setGeometry adds the shift and geometry takes it off again, so the row reads back the place
    // it assigned. With a place at x 100 and a shift of -30, the button stands at 70 while the
    // item reports 100.
    void setGeometry(const QRect& rect) override { QWidgetItem::setGeometry(rect.translated(button_->shift(), 0)); }
    QRect geometry() const override { return QWidgetItem::geometry().translated(-button_->shift(), 0); }

private:
    HoldToRecordButton* button_;
};

}  // namespace

HoldToRecordButton::HoldToRecordButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("recordButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The null event sets the texts without passing anything to the base class.
    changeEvent(nullptr);
}

void HoldToRecordButton::setRecording(bool recording) {
    if (recording_ == recording) return;
    recording_ = recording;
    // The size hint depends on recording_, so the layout has to measure again; a repaint alone
    // would keep the old size.
    updateGeometry();
    update();
}

QSize HoldToRecordButton::sizeHint() const {
    const int side = grownWithText(recording_ ? 46 : 30, font());
    return {side, side};
}

void HoldToRecordButton::placeIn(QBoxLayout& row) {
    // Added as a widget first (the row's widget takes it as a child), then its item is swapped for one that keeps
    // the shift.
    row.addWidget(this);
    const int index = row.indexOf(this);
    // takeAt hands over ownership of the item, so it is deleted here. Deleting a widget item
    // leaves the button itself alive.
    delete row.takeAt(index);
    row.insertItem(index, new ShiftedButtonItem(this));
    raise();  // shifted over its neighbours, it stays in front
}

// Moves the button at once, without waiting for a layout pass; later passes add the same shift
// through ShiftedButtonItem. Going from -20 to -50 with the button at 80 gives a resting place of
// 100 and a new position of 50.
void HoldToRecordButton::setShift(int points) {
    if (shift_ == points) return;
    // The button stands at its resting place plus the shift, wherever the row has put that place meanwhile.
    const QPoint rest = pos() - QPoint(shift_, 0);
    shift_ = points;
    move(rest + QPoint(shift_, 0));
}

void HoldToRecordButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle takes the shorter side and is centred, so it stays round in a rectangle that is
    // not square.
    const int side = std::min(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QColor fill = recording_ ? Palette::alarm() : Palette::accent();
    if (!recording_) fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const int icon = grownWithText(recording_ ? 22 : 16, font());
    const QColor ink = recording_ ? ControlColors::onSelectedFill(palette()) : Palette::accent();
    painter.drawPixmap(QRectF(circle.center().x() - icon / 2.0, circle.center().y() - icon / 2.0, icon, icon).toRect(),
                       SymbolIcons::pixmap(QStringLiteral("mic.fill"), icon, ink, devicePixelRatioF()));
}

// The base handler is not called, so the mouse does not trigger QAbstractButton's own pressed and
// clicked signals.
void HoldToRecordButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // Screen positions: the button grows as the recording starts and moves with the drag.
    pressPoint_ = event->globalPosition();
    // Sent ahead of holdPressed, so a listener starts the hold with no offset left from an earlier
    // drag.
    Q_EMIT dragged(0);
    if (!holding_) {
        holding_ = true;
        Q_EMIT holdPressed();
    }
}

void HoldToRecordButton::mouseMoveEvent(QMouseEvent* event) {
    // Measured from the press, not from the last move: pressed at 500 and now at 470 gives -30.
    if (holding_) Q_EMIT dragged(event->globalPosition().x() - pressPoint_.x());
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
        // Returning before the base handler keeps Space from also running QAbstractButton's own
        // press.
        Q_EMIT activated();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HoldToRecordButton::endHold() {
    // Release and focus loss both lead here. The check makes a hold end once and keeps an ordinary
    // loss of focus silent.
    if (!holding_) return;
    // Cleared before the signal, so a listener that moves the focus away cannot cause a second
    // release.
    holding_ = false;
    Q_EMIT holdReleased();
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
