#pragma once

#include "calendar/timeline_block.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace tavlin {

// The fonts cards are drawn in (title, struck-through title, time range), taken from the application font when a
// column lays out, never per card or per paint.
struct TimelineCardFonts {
    QFont title;
    QFont struck;
    QFont small;

    static TimelineCardFonts of(bool compact);
};

// What the face of one card shows, worked out when the column's data changes (never while painting).
struct TimelineCardFace {
    QString id;
    QString title;
    QString timeRange;  // empty: none shown
    std::optional<QString> kindSymbol;
    bool repeat = false;
    bool done = false;
    bool block = false;
    bool compact = false;
    TimelineBlock::Tint tint = TimelineBlock::Tint::event;

    static TimelineCardFace of(const TimelineEntry& entry, double innerHeight, bool compact);

    // The face's texts laid out for one card size: the symbols' place and the elided title lines and time range as
    // static texts (shaped once), relative to the content's top-left corner. Made on the first paint at a size and
    // kept with the face (copies share it), so later paints only draw glyphs.
    struct Laid {
        QSizeF size;
        double side = 0;  // the symbols' side
        double iconTop = 0;
        double textLeft = 0;       // the title's first line's left, after the symbols
        bool showsSymbols = true;  // false: a one-line card too narrow for its symbols and a word's start
        std::vector<std::pair<QPointF, QStaticText>> titleLines;
        std::optional<std::pair<QPointF, QStaticText>> time;
    };
    const Laid& laidOut(QSizeF size, const TimelineCardFonts& fonts) const;

private:
    mutable std::shared_ptr<const Laid> laid_;
};

QColor tintColor(TimelineBlock::Tint tint);

// Plain `text` shaped once in `font`, for drawing many times.
QStaticText staticText(const QString& text, const QFont& font);

// Paints a card into `frame`: stripe, tinted background, symbols, title and time range; the accent outline
// when inspected.
void paintTimelineCard(QPainter& painter, const TimelineCardFace& face, const QRectF& frame, bool inspected,
                       const QPalette& palette, const TimelineCardFonts& fonts);

// The dashes (4 points on, 3 off) of the straight edges of a hairline outline with corners of `radius` around the
// pixels of `outline`, as 1-point-thick rectangles: made when the column lays out, filled in one call when painting
// (a dashed path stroked per paint is drawn pixel by pixel). The corners are left to arcs.
std::vector<QRect> straightDashes(const QRect& outline, int radius);
// Paints a dashed hairline outline from its straight dashes and four dashed corner arcs of `radius`.
void paintDashedOutline(QPainter& painter, const QRect& outline, int radius, const std::vector<QRect>& dashes,
                        const QColor& colour);

// Paints the diagonal hatching into `rect` in `colour`.
void paintHatch(QPainter& painter, const QRectF& rect, const QColor& colour);

}  // namespace tavlin
