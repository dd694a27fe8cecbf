/*
 * Provides the small widgets the attachment rows are made of, and two caches of rendered symbols
 * that they share. The two notice widgets store their state in a setter and rebuild texts and
 * colours in refresh(), which also runs on a language or palette change; a click on their button
 * is only signalled, and the owner does the work. The thumbnail has its image decoded on a worker
 * thread and repaints when it arrives. The bar paints itself from a clamped fraction, and the file
 * label shortens its name again at each resize.
 */
#include "media/attachment_widgets.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/measure_texts.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "media/attachment_io.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavlin {

namespace {

QColor secondary(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

// A retry beside or under a caption: frameless, in the colour of links so that it is not read as more caption.
QPushButton* borderless(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    applyTextStyle(button, TextStyle::subheadline);
    showAsLink(button);
    return button;
}

}  // namespace

// The map is a plain static without a lock, which is why calls belong on the GUI thread. Entries
// are not evicted, so it grows with the number of different combinations asked for.
QPixmap cachedSymbol(const QString& name, int side, const QColor& tint, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    // Opaque black at side 22 on a screen of ratio 2 gives "doc|22|4278190080|2". The ratio is
    // part of the key because the same symbol needs more pixels on a denser screen.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(side).arg(tint.rgba()).arg(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    const QPixmap pixmap = SymbolIcons::pixmap(name, side, tint, devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon cachedSymbolIcon(const QString& name, const QColor& tint) {
    static QHash<QString, QIcon> cache;
    // The colour goes in with its alpha, so a dimmed and a full tint of one symbol are separate
    // entries.
    const QString key = name + u'|' + QString::number(tint.rgba());
    if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
    const QIcon icon = SymbolIcons::icon(name, tint);
    cache.insert(key, icon);
    return icon;
}

FileUnavailableLine::FileUnavailableLine(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), text_(new QLabel(this)), retry_(borderless(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(icon_);
    // The stretch gives the text the spare width and keeps the button at the far edge.
    row->addWidget(text_, 1);
    row->addWidget(retry_);
    text_->setWordWrap(true);
    applyTextStyle(text_, TextStyle::subheadline);
    connect(retry_, &QPushButton::clicked, this, &FileUnavailableLine::retry);
    // The labels and the button start out empty; this fills them for the online case, the default
    // of offline_.
    refresh();
}

void FileUnavailableLine::setOffline(bool offline) {
    offline_ = offline;
    refresh();
}

QString FileUnavailableLine::text() const {
    return text_->text();
}

void FileUnavailableLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}

void FileUnavailableLine::refresh() {
    const QColor tint = secondary(this);
    icon_->setPixmap(cachedSymbol(offline_ ? QStringLiteral("icloud.slash") : QStringLiteral("icloud.and.arrow.down"),
                                  16, tint, devicePixelRatioF()));
    text_->setText(offline_ ? localized("Нет сети: файл ещё не загружен с другого устройства")
                            : localized("Файл ещё не загружен с другого устройства"));
    // The colour is set on the label and not on this widget: changing the widget's own palette
    // here would send it another PaletteChange, which calls refresh() again.
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, tint);
    text_->setPalette(palette);
    retry_->setText(localized("Повторить"));
}

TranscriptMissingView::TranscriptMissingView(QWidget* parent)
    : QWidget(parent), text_(new QLabel(this)), retry_(borderless(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text_);
    column->addWidget(retry_, 0, Qt::AlignLeft);
    text_->setWordWrap(true);
    applyTextStyle(text_, TextStyle::subheadline);
    connect(retry_, &QPushButton::clicked, this, &TranscriptMissingView::retry);
    refresh();
}

// Both values are stored before the one refresh, so no mix of the old and the new state is shown.
void TranscriptMissingView::set(std::optional<TranscriptIssue> issue, bool busy) {
    issue_ = issue;
    busy_ = busy;
    refresh();
}

QString TranscriptMissingView::text() const {
    return text_->text();
}

void TranscriptMissingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}

// An empty issue_ compares unequal to languageUnsupported, so a note with no known reason still
// gets the retry button when nothing is running.
void TranscriptMissingView::refresh() {
    // While a transcription runs the caller shows its own progress.
    text_->setVisible(!busy_);
    // No recogniser for the language: another attempt cannot succeed, so none is offered.
    retry_->setVisible(!busy_ && issue_ != TranscriptIssue::languageUnsupported);
    // localized() gets a pointer into a temporary byte array, which lives until the end of this
    // statement.
    text_->setText(localized(transcriptIssueKey(issue_).toUtf8().constData()));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, secondary(this));
    text_->setPalette(palette);
    retry_->setText(localized("Расшифровать ещё раз"));
    // The arrow takes the button's own text colour, so symbol and words match. It is drawn into
    // the icon and has to be fetched again after a palette change.
    retry_->setIcon(cachedSymbolIcon(QStringLiteral("arrow.clockwise"), retry_->palette().color(QPalette::ButtonText)));
}

AttachmentThumbnail::AttachmentThumbnail(QString path, int side, QWidget* parent)
    : QToolButton(parent), path_(std::move(path)), side_(side) {
    setFixedSize(side_, side_);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localized("Фото"));
    // With no path there is nothing to decode: the symbol stays, and decoded() is not emitted.
    if (path_.isEmpty()) return;
    // Decoded on a worker at three pixels per point; the result comes back on the GUI thread.
    // Until then it says it is loading (the test probe reports that).
    setProperty("loading", true);
    // As a child, the watcher goes when the thumbnail goes, and its finished handler then does not
    // run. A decode already under way may still complete, but its result is dropped.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        image_ = watcher->result();
        // Deferred, because this code runs inside a signal of the watcher itself.
        watcher->deleteLater();
        setProperty("loading", false);
        update();
        // Emitted for a failed decode too; hasImage() tells the two apart.
        Q_EMIT decoded();
    });
    // The worker gets copies of the path and the size, since it can outlive the widget and must
    // not read its members.
    const QString file = path_;
    const int pixels = side_ * 3;
    // Set after the connection above, so that a decode which finishes at once is still reported.
    watcher->setFuture(QtConcurrent::run([file, pixels] { return AttachmentIO::thumbnail(file, pixels); }));
}

void AttachmentThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(shape);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter.fillPath(shape, fill);
    if (!image_.isNull()) {
        // Scaled to fill the square; the clip crops what overflows.
        const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // Centres the scaled image. A 400 by 300 photo in a square of 60 becomes 80 by 60 and
        // starts at x = -10, so 10 is cropped on the left and on the right.
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, image_);
    } else {
        // Half the side, up to 24: a side of 40 gives 20, a side of 60 gives 24.
        const int symbol = std::min(24, side_ / 2);
        const QPixmap pixmap = cachedSymbol(QStringLiteral("photo"), symbol, secondary(this), devicePixelRatioF());
        painter.drawPixmap(QPoint((width() - symbol) / 2, (height() - symbol) / 2), pixmap);
    }
    // The base class paintEvent is not called, so the focus frame has to be drawn here.
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // A pen 2 wide lies half on each side of its path; the inset of 1 keeps the whole line
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

ThinBar::ThinBar(QWidget* parent) : QWidget(parent) {
    // The corner radius of 3 used in painting is half this height and makes the ends round. Change
    // them together.
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinBar::setValue(double fraction) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Compared after clamping, so 1.2 followed by 1.5 counts as no change. Owners can set the
    // value at each update without causing needless repaints.
    if (clamped == value_) return;
    value_ = clamped;
    update();
}

void ThinBar::setFill(const QColor& colour) {
    fill_ = colour;
    update();
}

void ThinBar::paintEvent(QPaintEvent*) {
    // The track in the outline colour of controls (it stands out from the window in either scheme); the part done
    // in the selection colour, a gap of the ground between the two so that they read as two whatever their
    // contrast to each other.
    constexpr double gap = 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF whole(rect());
    const double done = whole.width() * value_;
    // At width 100 and value 0.5 the filled part ends at 50 and the track starts at 52. At 0 the
    // track has the full width; at 0.99 it would start at 101, so none is drawn.
    if (const double trackLeft = value_ > 0 ? done + gap : 0; trackLeft < whole.width()) {
        painter.setBrush(ControlColors::outline(palette()));
        painter.drawRoundedRect(whole.adjusted(trackLeft, 0, 0, 0), 3, 3);
    }
    if (value_ <= 0) return;
    // An invalid colour, the default of fill_, means the palette's selection colour.
    painter.setBrush(fill_.isValid() ? fill_ : ControlColors::selectedFill(palette()));
    painter.drawRoundedRect(QRectF(whole.topLeft(), QSizeF(done, whole.height())), 3, 3);
}

FileAttachmentLabel::FileAttachmentLabel(const QString& filename, qint64 size, QWidget* parent)
    : QWidget(parent), filename_(filename), name_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(cachedSymbol(QStringLiteral("doc"), 22, palette().color(QPalette::Highlight), devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    name_->setTextFormat(Qt::PlainText);
    name_->setWordWrap(true);
    name_->setMinimumWidth(60);
    auto* sizeLabel = new QLabel(sizeText(size), this);
    applyTextStyle(sizeLabel, TextStyle::caption);
    QPalette palette = sizeLabel->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    sizeLabel->setPalette(palette);
    column->addWidget(name_);
    column->addWidget(sizeLabel);
    row->addLayout(column, 1);
    // Gives the name its first text; resizeEvent() corrects it once the layout has set a real
    // width.
    elide();
}

QString FileAttachmentLabel::sizeText(qint64 size) {
    return dataSizeText(size);
}

void FileAttachmentLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

void FileAttachmentLabel::elide() {
    // At most three lines: a longer name loses its middle.
    const QFontMetrics metrics(name_->font());
    // The same 60 as the label's minimum width, so a label not yet laid out cannot lead to a tiny
    // or negative allowance.
    const int width = std::max(60, name_->width());
    // The allowance is three lines less four average characters, since wrapped lines seldom fill
    // up: width 200 and an average of 7 give 600 - 28 = 572. The cut starts from the full
    // filename_ each time, so a wider label gets back what was left out.
    name_->setText(metrics.elidedText(filename_, Qt::ElideMiddle, width * 3 - metrics.averageCharWidth() * 4));
    name_->setToolTip(filename_);
}

}  // namespace tavlin
