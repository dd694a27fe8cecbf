/*
 * Draws the tick ring and the history grid of a habit, and puts symbols on labels. Both widgets
 * only show what they are given: setState and setCells store the values and ask for a repaint, and
 * painting reads them back. The grid keeps a computed geometry as well, which layOut renews when
 * the width, the font or the allowed height changes. The height it reports to its parent layout
 * comes from the same geometry rules and the same cell limit, so the reported size and the drawn
 * one agree. Symbols for labels and for relapse marks share one pixmap cache.
 */
#include "habits/habit_widgets.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/tick_ring.h"
#include "schedule_editors/locale_texts.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavlin {

namespace {

// Symbols drawn once per name, size, colour and pixel ratio: rows are rebuilt with every snapshot, and an SVG
// rendering per row and paint would cost more than the rest of the row.
QPixmap cachedSymbol(const QString& symbol, int side, const QColor& tint, qreal ratio) {
    // One cache for the whole process, without a lock, so it must be used from the GUI thread
    // alone, as QPixmap is in general.
    static QHash<QString, QPixmap> cache;
    // The key holds all that changes the picture. The colour includes its alpha, and the ratio
    // keeps a sharp version for each kind of screen.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(symbol).arg(side).arg(tint.rgba()).arg(ratio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    // Bounds the memory by starting over. The check comes before the insertion, so the cache holds
    // 513 pictures at most. Labels keep their pictures after a clear, because QPixmap data is
    // shared by reference count.
    if (cache.size() > 512) cache.clear();
    const QPixmap pixmap = SymbolIcons::pixmap(symbol, side, tint, ratio);
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace

void setSymbol(QLabel* label, const QString& symbol, int side, const QColor& tint) {
    label->setPixmap(cachedSymbol(symbol, side, tint, label->devicePixelRatioF()));
}

HabitTickButton::HabitTickButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Gives the button its accessible name and tooltip even before a first real state arrives.
    setState({});
}

void HabitTickButton::setState(const TickState& state) {
    state_ = state;
    setAccessibleName(state.accessibleName());
    setAccessibleDescription(state.accessibleValue());
    // The tooltip joins the name and the value, and leaves out the separator when the value is
    // empty, as it is for once a day.
    setToolTip(state.accessibleValue().isEmpty()
                   ? state.accessibleName()
                   : state.accessibleName() + QStringLiteral(" · ") + state.accessibleValue());
    update();
}

bool HabitTickButton::hitButton(const QPoint& pos) const {
    const QPointF centre = QRectF(rect()).center();
    // Measures from the middle of the pixel, hence the 0.5. With a side of 30 the centre is 15:
    // pixel (0, 0) gives 14.5² + 14.5² = 420.5, more than 15² = 225, and misses, while pixel (0,
    // 15) gives 210.5 and hits.
    const double dx = pos.x() + 0.5 - centre.x(), dy = pos.y() + 0.5 - centre.y();
    return dx * dx + dy * dy <= (side / 2.0) * (side / 2.0);
}

void HabitTickButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TickRing::paint(p, QRectF(rect()), state_.arc(), state_.done, palette());
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so that the one-pixel dotted line is not cut off at the widget's
        // edge.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

namespace {
// The width the grid assumes before its first resize and reports in its size hint.
constexpr int preferredWidth = 420;
}

HabitGridWidget::HabitGridWidget(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Set before the geometry is computed, because the header's height is measured from this font.
    setFont(textStyleFont(TextStyle::caption));
    geometry_ = HabitHistoryGrid::geometry(preferredWidth, headerHeight());
}

int HabitGridWidget::headerHeight() const {
    return fontMetrics().height();
}

// A day's number is written in a cell at least a caption line high: with a little room around it.
double HabitGridWidget::leastCellHeight() const {
    return fontMetrics().height() + 4;
}

double HabitGridWidget::cellHeightLimit() const {
    if (!room_) return HabitHistoryGrid::maximumCellHeight;
    const int rows = HabitHistoryGrid::days / HabitHistoryGrid::columns;
    // What is left for the cells once the weekday line, the gap under it and the gaps between rows
    // are taken off: five rows have four gaps between them.
    const double cells = *room_ - (headerHeight() + HabitHistoryGrid::spacing) - (rows - 1) * HabitHistoryGrid::spacing;
    // The lower bound is itself capped by the maximum, because std::clamp is undefined when the
    // lower bound exceeds the upper one, which a very large font could cause.
    return std::clamp(cells / rows, std::min(leastCellHeight(), HabitHistoryGrid::maximumCellHeight),
                      HabitHistoryGrid::maximumCellHeight);
}

void HabitGridWidget::setRoom(std::optional<double> height) {
    // The same room again costs nothing: no new layout and no repaint.
    if (room_ == height) return;
    room_ = height;
    layOut();
}

void HabitGridWidget::layOut() {
    const HabitHistoryGrid::Geometry laid = HabitHistoryGrid::geometry(width(), headerHeight(), cellHeightLimit());
    // True for any change of height, smaller as well as larger. The parent layout is told only
    // then, so a resize that leaves the height alone does not start another round of layout.
    const bool taller = laid.height != geometry_.height;
    geometry_ = laid;
    if (taller) updateGeometry();
    update();
}

QStringList HabitGridWidget::columnTitles() const {
    QStringList titles;
    const TextContext context = TextContext::current();
    // The first row of cells names the columns, so the titles follow whatever weekday the grid
    // starts with. This relies on each row being one whole week.
    for (int column = 0; column < HabitHistoryGrid::columns; ++column)
        titles << LocaleTexts::weekdayName(cells_[column].day.weekday(), LocaleTexts::WeekdayStyle::abbreviated,
                                           context);
    return titles;
}

void HabitGridWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        layOut();
        updateGeometry();  // the heights for other widths change with the weekdays' line
    }
    // A repaint is enough, since the titles are looked up again on each paint.
    if (event->type() == QEvent::LanguageChange) update();
    QWidget::changeEvent(event);
}

void HabitGridWidget::setCells(const std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days>& cells,
                               const QString& label) {
    cells_ = cells;
    setAccessibleName(label);
    // No new layout is needed: the geometry depends on width, font and room, not on the cells.
    update();
}

int HabitGridWidget::heightForWidth(int width) const {
    // Rounded up, so that a fraction of a pixel does not cut off the last row.
    return int(std::ceil(HabitHistoryGrid::geometry(width, headerHeight(), cellHeightLimit()).height));
}
QSize HabitGridWidget::sizeHint() const {
    return {preferredWidth, heightForWidth(preferredWidth)};
}
QSize HabitGridWidget::minimumSizeHint() const {
    return {100, heightForWidth(100)};
}

void HabitGridWidget::resizeEvent(QResizeEvent* event) {
    layOut();
    QWidget::resizeEvent(event);
}

void HabitGridWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = palette().color(QPalette::WindowText);
    const QColor accent = Palette::accent();
    const QColor green = Palette::ok();
    const QColor secondary = ControlColors::secondaryText(palette());
    p.setPen(secondary);
    const QStringList titles = columnTitles();
    for (int column = 0; column < HabitHistoryGrid::columns; ++column)
        p.drawText(geometry_.headers[column], Qt::AlignCenter | Qt::TextSingleLine, titles[column]);
    for (int i = 0; i < HabitHistoryGrid::days; ++i) {
        const auto& cell = cells_[i];
        const QRectF r = geometry_.rects[i];
        // Days without a tick use the text colour at low opacity, so the shades suit light and
        // dark palettes alike.
        QColor fill = foreground;
        switch (cell.fill) {
            case HabitHistoryGrid::Fill::notDue:
                fill.setAlphaF(0.04);
                break;
            case HabitHistoryGrid::Fill::dueOpen:
                fill.setAlphaF(0.1);
                break;
            case HabitHistoryGrid::Fill::done:
                fill = accent;
                break;
            case HabitHistoryGrid::Fill::doneQuit:
                fill = green;
                break;
        }
        QPainterPath path;
        path.addRoundedRect(r, HabitHistoryGrid::cornerRadius, HabitHistoryGrid::cornerRadius);
        p.fillPath(path, fill);
        // A due day not done is outlined, so that it stands apart from a day that was not due.
        if (cell.fill == HabitHistoryGrid::Fill::dueOpen) {
            p.setPen(QPen(ControlColors::outline(palette()), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), HabitHistoryGrid::cornerRadius,
                              HabitHistoryGrid::cornerRadius);
        }
        // The number gives way to the relapse mark, and is also dropped when the cell is lower
        // than a line of text, where it would spill over.
        if (!cell.relapse && r.height() >= fontMetrics().height()) {
            const bool filled =
                cell.fill == HabitHistoryGrid::Fill::done || cell.fill == HabitHistoryGrid::Fill::doneQuit;
            // On a filled cell the number is white or black, whichever contrasts more with the
            // fill; white wins a tie.
            p.setPen(!filled ? secondary
                     : ControlColors::contrast(fill, Qt::white) >= ControlColors::contrast(fill, Qt::black)
                         ? QColor(Qt::white)
                         : QColor(Qt::black));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::number(cell.day.day));
        }
        if (cell.relapse) {
            // The mark is 2 pixels less than the cell's width and 12 at most: a cell 10 wide gets
            // a mark of 8, one 20 wide gets 12.
            const int side = int(std::min(r.width(), 14.0)) - 2;
            const QRect mark(int(r.center().x() - side / 2.0), int(r.center().y() - side / 2.0), side, side);
            p.drawPixmap(mark,
                         cachedSymbol(QStringLiteral("xmark"), side, QColor(0xE0, 0x3A, 0x3A), devicePixelRatioF()));
        }
        // Drawn last, so that the frame lies over the fill and the outline. The inset of 1 is half
        // the pen's width and keeps the line inside the cell.
        if (cell.today) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), HabitHistoryGrid::cornerRadius, HabitHistoryGrid::cornerRadius);
        }
    }
}

}  // namespace tavlin
