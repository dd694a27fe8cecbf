#pragma once

#include "calendar/timeline_block.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

namespace tavlin {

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
};

QColor tintColor(TimelineBlock::Tint tint);

// Paints a card into `frame`: stripe, tinted background, symbols, title and time range; the accent outline
// when inspected.
void paintTimelineCard(QPainter& painter, const TimelineCardFace& face, const QRectF& frame, bool inspected,
                       const QPalette& palette);

// Paints the diagonal hatching into `rect` in `colour`.
void paintHatch(QPainter& painter, const QRectF& rect, const QColor& colour);

}  // namespace tavlin
