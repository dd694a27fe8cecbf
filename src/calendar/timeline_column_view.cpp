/*
 * Draws one day of the calendar timeline, with its hour captions and the card that floats above
 * the columns during a drag, and turns clicks, drags, menus and accessible presses into calls on
 * the page and application models. Data enters a column through setup, which lays out the model
 * and then rebuilds the cached faces, labels and dashes; painting reads those caches by the
 * model's indices, so they must be rebuilt after each layout. A press only records what was hit,
 * movement may turn it into a drag shown by the overlay, and the release decides between a drop
 * and a click.
 */
#include "calendar/timeline_column_view.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "calendar/calendar_math.h"
#include "calendar/calendar_page_model.h"
#include "calendar/calendar_texts.h"
#include "items/row_style.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavlin {

namespace {

constexpr double kDragThreshold = 4;
constexpr int kGapRadius = 6;

// The opacity replaces the alpha of the tint and is not multiplied with it.
QColor secondary(const QPalette& palette, double opacity) {
    QColor colour = RowStyle::color(ItemRow::Tint::secondary, palette);
    colour.setAlphaF(opacity);
    return colour;
}

// Both the label height handed to the model in setup and the label texts made in rebuildFaces come
// from this font, so the reserved room fits the drawn text.
QFont gapLabelFont(bool compact) {
    QFont font = textStyleFont(TextStyle::caption);
    if (compact) font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

QFont badgeFont() {
    QFont font = textStyleFont(TextStyle::caption);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Shared by area() and paintEvent of the overlay, so that the repainted region follows the badge
// wherever it is drawn.
QRectF badgeRect(const QRectF& frame, const QString& badge) {
    const QFontMetricsF metrics(badgeFont());
    return QRectF(frame.left(), frame.top() - 16, metrics.horizontalAdvance(badge) + 8, metrics.height() + 2);
}

}  // namespace

// --- overlay -----------------------------------------------------------------------------------------------

TimelineDragOverlay::TimelineDragOverlay(QWidget* parent) : QWidget(parent) {
    // hideCard leaves the widget visible and raised, so without this attribute it would catch
    // clicks meant for the columns below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

// The shadow spreads 4 to each side and, being moved down by 2, reaches 6 below the card, so the
// margins of 6 and 8 contain it. Without a card the result is empty, which lets showCard and
// hideCard use it for the state before or after.
QRect TimelineDragOverlay::area() const {
    if (!face_) return {};
    // The card with its shadow and the badge above it.
    return frame_.adjusted(-6, -4, 6, 8).united(badgeRect(frame_, badge_)).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void TimelineDragOverlay::showCard(const TimelineCardFace& face, const QRectF& frame, const QString& badge,
                                   const TimelineCardFonts& fonts) {
    // Taken before the fields change, because area() reads them; the old rectangle must be
    // repainted too or a trail of cards would stay behind.
    const QRect before = area();
    face_ = face;
    fonts_ = fonts;
    frame_ = frame;
    badge_ = badge;
    if (!isVisible()) show();
    raise();
    update(QRegion(before).united(area()));
}

void TimelineDragOverlay::hideCard() {
    // After the reset area() is empty, so the place to clear has to be remembered first.
    const QRect before = area();
    face_.reset();
    update(before);
}

void TimelineDragOverlay::paintEvent(QPaintEvent*) {
    if (!face_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shadow: black at 25 %, 2 points down.
    painter.setPen(Qt::NoPen);
    // Four nested shapes, the widest first, each with alpha 15 (63.75 / 4, cut to an integer).
    // They add up where they overlap, so the shadow is darkest next to the card and fades
    // outwards.
    for (int i = 4; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.25 / 4)));
        painter.drawRoundedRect(frame_.translated(0, 2).adjusted(-i, -i, i, i), 5 + i, 5 + i);
    }
    // Covers the inner part of the shadow, which would otherwise show through wherever the card's
    // own painting is translucent.
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(frame_, 5, 5);
    paintTimelineCard(painter, *face_, frame_, false, palette(), fonts_);
    if (!badge_.isEmpty()) {
        const QRectF rect = badgeRect(frame_, badge_);
        painter.setBrush(palette().color(QPalette::Base));
        painter.setPen(QPen(Palette::accent(), 1));
        // The half-point inset keeps the outline, 1 wide, inside the rectangle, and a radius of
        // half the height rounds the ends fully.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2, rect.height() / 2);
        painter.setFont(badgeFont());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect, Qt::AlignCenter, badge_);
    }
}

// --- hour captions -----------------------------------------------------------------------------------------

HourLabelsView::HourLabelsView(double hourHeight, QWidget* parent) : QWidget(parent), hourHeight_(hourHeight) {
    setAccessibleName(QString());
    setMinimumWidth(44);
}

QFont HourLabelsView::captionFont() const {
    QFont font = textStyleFont(TextStyle::caption);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

// Has to run before the first useful paint, and again when the language, zone or font changes,
// since paintEvent only draws the texts shaped here. The column is 44 wide or, if a caption needs
// more, as wide as the widest caption plus 4: one of 50 gives 54.
void HourLabelsView::retranslate(const Calendar& calendar) {
    const TextContext context{TextContext::current().locale, calendar};
    labels_.clear();
    texts_.clear();
    int widest = 44;
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    for (int h = 0; h < 24; ++h) {
        labels_ << skeletonText("jmm", CalendarMath::labelDate(h, calendar), context);
        texts_.push_back(staticText(labels_.back(), font));
        widest = std::max(widest, metrics.horizontalAdvance(labels_.back()) + 4);
    }
    setMinimumWidth(widest);
    updateGeometry();
    update();
}

QSize HourLabelsView::sizeHint() const {
    // Rounded up so that the last hour is not cut: an hour height of 40.3 gives 967.2 and thus
    // 968.
    return QSize(minimumWidth(), int(std::ceil(24 * hourHeight_)));
}

void HourLabelsView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setFont(captionFont());
    painter.setPen(secondary(palette(), 1.0));
    // Bounded by the shaped texts, so nothing is drawn until retranslate has run.
    for (int h = 0; h < int(texts_.size()); ++h) {
        // The caption's top sits 6 points above its hour line; right-aligned 2 points from the edge.
        const double top = h * hourHeight_ - 6;
        const QSizeF size = texts_[size_t(h)].size();
        if (top > event->rect().bottom() || top + size.height() < event->rect().top()) continue;
        painter.drawStaticText(QPointF(width() - 2 - size.width(), top), texts_[size_t(h)]);
    }
}

// --- column ------------------------------------------------------------------------------------------------

TimelineColumnView::TimelineColumnView(CalendarPageModel* page, TimelineDragOverlay* overlay, QWidget* parent)
    : QWidget(parent), page_(page), overlay_(overlay) {
    // A click must give the column keyboard focus, otherwise Escape would not reach keyPressEvent
    // during a drag.
    setFocusPolicy(Qt::ClickFocus);
    // Move events are wanted only while a button is held, which is the one case mouseMoveEvent
    // handles.
    setMouseTracking(false);
    setAccessibleName(localized("Пустое время"));
    setAccessibleDescription(localized("Нажмите, чтобы добавить задачу"));
    PaintedElements::installAccessibility();
}

// Order matters here: the label height goes into the input before the model lays out its gaps, and
// the faces are rebuilt only after both input and width are set. The page must still exist, as its
// calendar and current time are read.
void TimelineColumnView::setup(Setup setup) {
    minDays_ = setup.minDays;
    maxDays_ = setup.maxDays;
    // Compared before setInput replaces the input that the model holds.
    const bool heightChanged = setup.input.hourHeight != model_.input().hourHeight;
    setup.input.gapLabelHeight = QFontMetricsF(gapLabelFont(setup.input.compact)).height();
    if (setup.items) {
        model_.setInput(std::move(setup.input), *setup.items, page_->calendar(), page_->now());
    } else {
        model_.setInput(std::move(setup.input), page_->calendar(), page_->now());
    }
    // A column that has no width yet gets it later through resizeEvent.
    if (width() > 0) model_.setWidth(width());
    rebuildFaces();
    nowY_ = model_.nowY(page_->now());
    // The size hints depend on the model's height, so the parent layout needs to ask again only
    // when the hour scale changes.
    if (heightChanged) updateGeometry();
    update();
}

// The id is kept even if no block here carries it, so that rebuildFaces can find the block again
// after a new layout. Going from block 2 to block 5 repaints both; going from 2 to none repaints
// just the first.
void TimelineColumnView::setInspectedId(std::optional<QString> id) {
    if (id == inspectedId_) return;
    inspectedId_ = std::move(id);
    const int before = inspectedBlock_;
    inspectedBlock_ = -1;
    for (int i = 0; inspectedId_ && i < int(faces_.size()); ++i) {
        if (faces_[size_t(i)].id == *inspectedId_) inspectedBlock_ = i;
    }
    // Also true when both ids belong to other columns: the index stays -1 and nothing is
    // repainted.
    if (before == inspectedBlock_) return;
    // Only the cards whose outline changes.
    for (int index : {before, inspectedBlock_}) {
        if (index >= 0) update(model_.blocks()[size_t(index)].frame.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

// Compares with the position last painted, and covers the cases where the line appears in or
// leaves this day, when one of the two values is empty.
void TimelineColumnView::updateNowLine() {
    const std::optional<double> y = page_ ? model_.nowY(page_->now()) : std::nullopt;
    if (y == nowY_) return;
    QRegion dirty;
    // Ten rows hold the dot of radius 3.5 and the line. For y = 100.7 the strip covers 95 to 105,
    // while the dot spans 97.2 to 104.2.
    if (nowY_) dirty += QRect(0, int(*nowY_) - 5, width(), 10);
    if (y) dirty += QRect(0, int(*y) - 5, width(), 10);
    nowY_ = y;
    update(dirty);
}

QSize TimelineColumnView::sizeHint() const {
    return QSize(120, int(std::ceil(model_.height())));
}
// The height equals that of the size hint: a layout may narrow the column, but squeezing its
// height would cut off hours, since the frames have a fixed scale.
QSize TimelineColumnView::minimumSizeHint() const {
    return QSize(20, int(std::ceil(model_.height())));
}

// Derives what painting and accessibility need from the current layout. It must follow each change
// of the model's input or width, because a face depends on its block's height, a gap label on the
// room left for it, and the caches are read with the model's indices.
void TimelineColumnView::rebuildFaces() {
    faces_.clear();
    blockNames_.clear();
    inspectedBlock_ = -1;
    const bool compact = model_.input().compact;
    fonts_ = TimelineCardFonts::of(compact);
    faces_.reserve(model_.blocks().size());
    for (const auto& block : model_.blocks()) {
        const TimelineCardFace face = TimelineCardFace::of(block.entry, block.frame.height(), compact);
        // One element merging the card's texts and labels.
        QStringList texts{face.title};
        if (!face.timeRange.isEmpty()) texts << face.timeRange;
        if (face.repeat) texts << localized("Повторяется");
        blockNames_ << texts.join(QStringLiteral(", "));
        // The face is appended just after this, so the present size is the index it will get.
        if (inspectedId_ && face.id == *inspectedId_) inspectedBlock_ = int(faces_.size());
        faces_.push_back(face);
    }
    gapLabels_.clear();
    gapDashes_.clear();
    labelFont_ = gapLabelFont(compact);
    const QFontMetricsF labelMetrics(labelFont_);
    for (const auto& gap : model_.gaps()) {
        // Stored for each gap, before the label test, to stay parallel to the model's gaps. The
        // labels are not parallel, as gaps without one are skipped, and therefore carry their own
        // rectangle.
        gapDashes_.push_back(straightDashes(gap.outline.toRect(), kGapRadius));
        if (!gap.label) continue;
        const QString duration = durationText(int64_t(gap.hours) * 60);
        // Leaves 3 on each side of the text. With a label width of 80 the room is 74: a full text
        // of 90 is replaced by the duration, and a duration that is still too wide is elided.
        const double room = gap.labelWidth - 6;
        QString text = localized("свободно %1", duration);
        if (labelMetrics.horizontalAdvance(text) > room) text = duration;
        if (labelMetrics.horizontalAdvance(text) > room) text = labelMetrics.elidedText(text, Qt::ElideRight, room);
        GapLabel label;
        label.rect =
            QRectF(gap.label->x(), gap.label->y(), labelMetrics.horizontalAdvance(text) + 6, labelMetrics.height());
        label.text = staticText(text, labelFont_);
        gapLabels_.push_back(std::move(label));
    }
    // Cleared before the resize below, since resizing alone would keep old counts for chips whose
    // number has changed.
    chipTexts_.clear();
    chipFont_ = textStyleFont(TextStyle::caption);
    if (compact) chipFont_.setPointSizeF(chipFont_.pointSizeF() * 0.9);
    chipFont_.setWeight(QFont::DemiBold);
    chipTexts_.resize(model_.chips().size());
    // Comes last, so that a listener asking for elements finds names and indices that match the
    // new layout.
    PaintedElements::notifyChanged(this);
}

int TimelineColumnView::paintedCount() const {
    return int(model_.blocks().size() + model_.chips().size());
}

// Blocks come first, then chips: with 3 blocks and 2 chips, index 4 is the second chip. The index
// must be below paintedCount().
PaintedElements::Element TimelineColumnView::paintedElement(int index) const {
    Element element;
    element.role = QAccessible::Button;
    const int blocks = int(model_.blocks().size());
    if (index < blocks) {
        const auto& block = model_.blocks()[size_t(index)];
        element.rect = block.frame.toAlignedRect();
        element.name = blockNames_.value(index);
        element.selected = index == inspectedBlock_;
    } else {
        const auto& chip = model_.chips().at(size_t(index - blocks));
        element.rect = chip.frame.toAlignedRect();
        element.name = overflowChipLabel(int64_t(chip.overflow.entries.size()));
    }
    return element;
}

// Gives assistive technology the same result as a mouse click. With no pointer position to use, a
// chip's menu opens at the centre of the chip.
void TimelineColumnView::pressPainted(int index) {
    const int blocks = int(model_.blocks().size());
    if (index < 0 || index >= paintedCount() || !page_) return;
    if (index < blocks) {
        AppModel* model = page_->appModel();
        if (model) model->open(model_.blocks()[size_t(index)].entry.occurrence, page_->openItem());
    } else {
        const QRectF frame = model_.chips()[size_t(index - blocks)].frame;
        openChip(index - blocks, mapToGlobal(frame.center().toPoint()));
    }
}

// Frames, gap labels and dashes depend on the width, so the caches follow it at once. Qt itself
// schedules the repaint after a resize.
void TimelineColumnView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.setWidth(width());
    rebuildFaces();
}

void TimelineColumnView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The cards' fonts and laid-out texts follow the application font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        rebuildFaces();
        update();
    }
}

// The snapped offset, the badge's target and the final steps are computed from these same values,
// so the card lands where it was shown. One day sideways is the column's width plus 2: 152 for a
// column of 150.
TimelineBlock::DragMetrics TimelineColumnView::metrics() const {
    return {model_.input().hourHeight, double(width()) + 2, minDays_, maxDays_};
}

void TimelineColumnView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    const double W = width();
    const double hh = model_.input().hourHeight;
    if (model_.input().isOff) paintHatch(painter, QRectF(dirty), secondary(palette(), 0.18));
    // Hour lines: one at the top of each hour, none at the bottom edge.
    const QColor line = secondary(palette(), 0.2);
    // Starts at the last line at or above the dirty top. With 48 per hour and a top of 130, it
    // begins at hour 2, whose line lies at 96.
    for (int h = std::max(0, int(dirty.top() / hh)); h < 24 && h * hh <= dirty.bottom(); ++h) {
        painter.fillRect(QRectF(0, h * hh, W, 0.5), line);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Free gaps: dashed outlines, faint enough to stay behind the entries.
    QColor ok = Palette::ok();
    ok.setAlphaF(0.22f);
    for (size_t i = 0; i < model_.gaps().size() && i < gapDashes_.size(); ++i) {
        const auto& gap = model_.gaps()[i];
        if (!gap.outline.intersects(dirty)) continue;
        paintDashedOutline(painter, gap.outline.toRect(), kGapRadius, gapDashes_[i], ok);
    }
    // Overflow chips.
    QColor chipFill = Palette::event();
    chipFill.setAlphaF(0.3);
    painter.setFont(chipFont_);
    for (size_t i = 0; i < model_.chips().size() && i < chipTexts_.size(); ++i) {
        const QRectF& frame = model_.chips()[i].frame;
        if (!frame.intersects(dirty)) continue;
        painter.setPen(Qt::NoPen);
        // The chip colour is translucent, so a window-coloured base goes under it to keep hour
        // lines and gap outlines from showing through the count.
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(frame, 5, 5);
        painter.setBrush(chipFill);
        painter.drawRoundedRect(frame, 5, 5);
        painter.setPen(palette().color(QPalette::Text));
        std::optional<QStaticText>& text = chipTexts_[i];
        // Shaped on first need and reused until rebuildFaces empties the list.
        if (!text) text = staticText(QStringLiteral("+%1").arg(model_.chips()[i].overflow.entries.size()), chipFont_);
        const QSizeF size = text->size();
        painter.drawStaticText(QPointF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2),
                               *text);
    }
    // Blocks (the dragged one is drawn by the overlay).
    for (int i = 0; i < int(model_.blocks().size()); ++i) {
        const auto& block = model_.blocks()[size_t(i)];
        if (!block.frame.intersects(dirty)) continue;
        if (dragging_ && i == draggedBlock_) continue;
        if (size_t(i) >= faces_.size()) break;
        paintTimelineCard(painter, faces_[size_t(i)], block.frame, i == inspectedBlock_, palette(), fonts_);
    }
    // The now line, above the blocks (the hour lines stay under them): a dot whose centre lies on the current time,
    // sticking out to the left, and a line, in the alarm colour and weight of its own, so that it reads over a card
    // as it does over empty time.
    if (nowY_) {
        const QColor alarm = Palette::alarm();
        painter.setPen(Qt::NoPen);
        painter.setBrush(alarm);
        painter.drawEllipse(QPointF(0.5, *nowY_), 3.5, 3.5);
        // Begins at 4, where the dot ends (0.5 + 3.5), and is shifted up by half its thickness to
        // centre on the current time.
        painter.fillRect(QRectF(4, *nowY_ - 0.75, W - 4, 1.5), alarm);
    }
    // Gap labels, above the blocks and the now line.
    painter.setFont(labelFont_);
    const QColor pill = palette().color(QPalette::Base);
    const QColor freeInk = ControlColors::readableOn(Palette::ok(), pill, palette().color(QPalette::Text));
    for (const GapLabel& label : gapLabels_) {
        if (!label.rect.intersects(dirty)) continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(pill);
        painter.drawRoundedRect(label.rect, 3, 3);
        painter.setPen(freeInk);
        painter.drawStaticText(QPointF(label.rect.left() + 3, label.rect.top()), label.text);
    }
}

// Nothing is opened yet, as the press may still become a drag. The position is kept in global
// coordinates, so the distance stays right even if the column moves under the pointer, as when it
// is scrolled.
void TimelineColumnView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = model_.hitTest(event->position());
    pressGlobal_ = event->globalPosition();
    dragging_ = false;
    draggedBlock_ = -1;
}

// Works from the whole distance since the press, not from the last event, so rounding to steps
// never adds up.
void TimelineColumnView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || pressed_.kind != TimelineColumnModel::Hit::Kind::block) return;
    if (pressed_.index < 0 || pressed_.index >= int(model_.blocks().size())) return;
    const auto& block = model_.blocks()[size_t(pressed_.index)];
    if (!TimelineBlock::isMovable(block.entry)) return;
    const QPointF delta = event->globalPosition() - pressGlobal_;
    if (!dragging_) {
        // Tested only until the drag begins; afterwards the pointer may return close to its start
        // without ending it.
        if (std::hypot(delta.x(), delta.y()) < kDragThreshold) return;
        dragging_ = true;
        draggedBlock_ = pressed_.index;
        // Repaints the block's place without it, since paintEvent leaves out the dragged block.
        update(block.frame.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    const QSizeF translation(delta.x(), delta.y());
    const Calendar calendar = page_->calendar();
    const QSizeF offset = TimelineBlock::snapped(block.entry, translation, metrics(), calendar);
    QString badge;
    // Without a target the badge stays empty and the overlay draws the card alone.
    if (const auto target = TimelineBlock::target(block.entry, translation, metrics(), calendar)) {
        const TextContext context{TextContext::current().locale, calendar};
        // The weekday is shown only if the block may move to another day.
        badge = skeletonText(minDays_ == 0 && maxDays_ == 0 ? "jmm" : "EEEjmm", *target, context);
    }
    if (overlay_) {
        // The overlay is a sibling above the columns: map through the parent they share.
        QWidget* shared = overlay_->parentWidget();
        // Turns column coordinates into overlay coordinates. With the column at x = 300 in the
        // shared parent and the overlay at 50, the origin is 250, so a block at x = 10 is drawn at
        // 260 plus the snapped offset. The shared widget must be an ancestor of the column, as
        // mapTo requires.
        const QPointF origin = shared ? QPointF(mapTo(shared, QPoint(0, 0)) - overlay_->pos()) : QPointF();
        QRectF frame = block.frame.translated(origin).translated(offset.width(), offset.height());
        if (size_t(draggedBlock_) < faces_.size())
            overlay_->showCard(faces_[size_t(draggedBlock_)], frame, badge, fonts_);
    }
}

// Ends either a drag or a click, never both: a drag returns before the click handling, even if it
// moved nothing.
void TimelineColumnView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const TimelineColumnModel::Hit hit = pressed_;
    pressed_ = {};
    if (dragging_) {
        const int index = draggedBlock_;
        const QPointF delta = event->globalPosition() - pressGlobal_;
        // Clears draggedBlock_, so the index is read beforehand; the overlay is emptied before the
        // page hears of the drop.
        cancelDrag();
        if (index < 0 || index >= int(model_.blocks().size()) || !page_) return;
        // A copy, so that it stays valid if the drop leads to a new setup of this column.
        const TimelineEntry entry = model_.blocks()[size_t(index)].entry;
        const TimelineBlock::Steps steps = TimelineBlock::steps(QSizeF(delta.x(), delta.y()), metrics());
        // The card snapped back to its own place, so there is no change to report.
        if (steps.days == 0 && steps.minutes == 0) return;
        page_->dropped(entry.occurrence, steps.days, steps.minutes);
        return;
    }
    if (!page_) return;
    const auto now = model_.hitTest(event->position());
    // A click counts only if press and release hit the same thing; sliding from one block to
    // another opens neither.
    if (now.kind != hit.kind || now.index != hit.index) return;
    switch (hit.kind) {
        case TimelineColumnModel::Hit::Kind::block: {
            const Occurrence occurrence = model_.blocks()[size_t(hit.index)].entry.occurrence;
            AppModel* model = page_->appModel();
            if (model) model->open(occurrence, page_->openItem());
            break;
        }
        case TimelineColumnModel::Hit::Kind::chip:
            openChip(hit.index, event->globalPosition().toPoint());
            break;
        case TimelineColumnModel::Hit::Kind::empty:
            // The start time is taken from where the button was released, not from where it was
            // pressed.
            page_->requestNewEntry(TimelineColumnModel::tapStart(event->position().y(), model_.input().hourHeight,
                                                                 model_.input().day, page_->calendar()));
            break;
    }
}

void TimelineColumnView::keyPressEvent(QKeyEvent* event) {
    // Ends the drag without calling dropped, so the entry keeps its time.
    if (event->key() == Qt::Key_Escape && dragging_) {
        pressed_ = {};
        cancelDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Shared by release and Escape; it only takes back the visual state. The block reappears at its
// place because paintEvent skips it only while dragging_ is set.
void TimelineColumnView::cancelDrag() {
    const int index = draggedBlock_;
    dragging_ = false;
    draggedBlock_ = -1;
    if (overlay_) overlay_->hideCard();
    // The model may have been laid out anew during the drag and hold fewer blocks than before.
    if (index >= 0 && index < int(model_.blocks().size())) {
        update(model_.blocks()[size_t(index)].frame.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

void TimelineColumnView::openChip(int index, QPoint at) {
    if (index < 0 || index >= int(model_.chips().size()) || !page_) return;
    QMenu menu(this);
    menu.setAccessibleName(overflowChipLabel(int64_t(model_.chips()[size_t(index)].overflow.entries.size())));
    const TextContext context{TextContext::current().locale, page_->calendar()};
    for (const TimelineEntry& entry : model_.chips()[size_t(index)].overflow.entries) {
        QString title =
            skeletonText("jmm", entry.start, context) + QStringLiteral("  ") + entry.occurrence.stored().title;
        // Menus read a single ampersand as the mark of a shortcut key; doubled, "R&D" appears as
        // written.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const Occurrence occurrence = entry.occurrence;
        // The menu runs its own event loop, during which the page could be destroyed; the guarded
        // pointer then turns null and the action does nothing.
        QPointer<CalendarPageModel> page = page_;
        menu.addAction(title, [page, occurrence] {
            if (page && page->appModel()) page->appModel()->open(occurrence, page->openItem());
        });
    }
    menu.exec(at);
}

// Empty time has no menu, so a hit there is left without a response.
void TimelineColumnView::contextMenuEvent(QContextMenuEvent* event) {
    const auto hit = model_.hitTest(event->pos());
    if (hit.kind == TimelineColumnModel::Hit::Kind::block) {
        showBlockMenu(model_.blocks()[size_t(hit.index)].entry, event->globalPos());
    } else if (hit.kind == TimelineColumnModel::Hit::Kind::chip) {
        openChip(hit.index, event->globalPos());
    }
}

// The entry may be a reference into the model, which can change while the menu is open. It is read
// only while the menu is built, and the actions hold their own copy of the occurrence.
void TimelineColumnView::showBlockMenu(const TimelineEntry& entry, QPoint at) {
    if (!page_ || !page_->appModel()) return;
    QMenu menu(this);
    QPointer<AppModel> model = page_->appModel();
    const Occurrence occurrence = entry.occurrence;
    for (const TimelineBlock::MenuItem& item : TimelineBlock::menu(entry)) {
        const QColor tint =
            item.destructive ? RowStyle::destructive() : RowStyle::color(ItemRow::Tint::secondary, palette());
        QAction* action = menu.addAction(RowStyle::icon(QString::fromUtf8(item.symbol), tint), localized(item.title));
        switch (item.action) {
            case TimelineBlock::MenuAction::toggleDone:
                connect(action, &QAction::triggered, this, [model, occurrence] {
                    if (model) model->toggleDone(occurrence);
                });
                break;
            case TimelineBlock::MenuAction::reschedule:
                connect(action, &QAction::triggered, this, [model, occurrence] {
                    if (model) model->setPresented(Presented::reschedule(occurrence));
                });
                break;
            case TimelineBlock::MenuAction::remove:
                connect(action, &QAction::triggered, this, [model, occurrence] {
                    // Deletion is given the occurrence's item, whereas the other two actions pass
                    // on the occurrence itself.
                    if (model) model->deleteItem(occurrence.item());
                });
                break;
        }
    }
    menu.exec(at);
}

}  // namespace tavlin
