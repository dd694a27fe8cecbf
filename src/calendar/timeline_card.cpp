#include "calendar/timeline_card.h"

#include "app/time_texts.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/text_styles.h"
#include "calendar/timeline_column_model.h"
#include "items/row_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>

namespace tavlin {

TimelineCardFace TimelineCardFace::of(const TimelineEntry& entry, double innerHeight, bool compact) {
    TimelineCardFace face;
    const Item& item = entry.occurrence.item;
    face.id = entry.id();
    face.title = item.title;
    face.kindSymbol = TimelineBlock::kindSymbol(entry);
    face.repeat = TimelineBlock::showsRepeat(entry, compact);
    face.done = item.status == ItemStatus::done;
    face.block = entry.isBlock();
    face.compact = compact;
    face.tint = TimelineBlock::tint(entry);
    if (TimelineBlock::showsTimeRange(entry, innerHeight, compact)) {
        const TextContext context = TextContext::current();
        const Instant start = item.timing.asAt()->instant;
        face.timeRange = slotDescription(start, item.durationMin, start, context);
    }
    return face;
}

QColor tintColor(TimelineBlock::Tint tint) {
    switch (tint) {
    case TimelineBlock::Tint::event:
        return Palette::event();
    case TimelineBlock::Tint::alarm:
        return Palette::alarm();
    case TimelineBlock::Tint::note:
        return Palette::note();
    case TimelineBlock::Tint::accent:
        return Palette::accent();
    }
    return Palette::event();
}

void paintTimelineCard(QPainter& painter, const TimelineCardFace& face, const QRectF& frame, bool inspected,
                       const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(face.done ? 0.55 : 1.0);
    const QColor tint = tintColor(face.tint);
    QColor fill = tint;
    fill.setAlphaF(face.block ? 0.2 : 0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 5, 5);
    // The stripe, as high as the card.
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(frame.left(), frame.top(), 3, frame.height()), 1.5, 1.5);

    const QRectF content = frame.adjusted(3 + 4, 2, -2, -2);
    painter.setClipRect(frame);
    double x = content.left();
    QFont titleFont = textStyleFont(TextStyle::caption);
    if (face.compact) titleFont.setPointSizeF(titleFont.pointSizeF() * 0.9);
    titleFont.setWeight(QFont::Medium);
    titleFont.setStrikeOut(face.done);
    const QFontMetricsF metrics(titleFont);
    const int side = int(metrics.height() * 0.85);
    const double iconTop = content.top() + (metrics.height() - side) / 2;
    if (face.kindSymbol) {
        const QPixmap icon = RowStyle::pixmap(*face.kindSymbol, side, tint, painter.device()->devicePixelRatioF());
        if (!icon.isNull()) {
            painter.drawPixmap(QPointF(x, iconTop), icon);
            x += side + 3;
        }
    }
    const QColor secondary = RowStyle::color(ItemRow::Tint::secondary, palette);
    if (face.repeat) {
        const QPixmap icon = RowStyle::pixmap(QStringLiteral("repeat"), side, secondary,
                                              painter.device()->devicePixelRatioF());
        if (!icon.isNull()) {
            painter.drawPixmap(QPointF(x, iconTop), icon);
            x += side + 3;
        }
    }
    painter.setFont(titleFont);
    painter.setPen(palette.color(QPalette::Text));
    const double titleWidth = std::max(0.0, content.right() - x);
    const int maxLines = face.block ? 3 : 1;
    const int fitLines = std::max(1, std::min(maxLines, int((content.height()) / metrics.lineSpacing())));
    double y = content.top();
    if (fitLines == 1) {
        painter.drawText(QPointF(x, y + metrics.ascent()), metrics.elidedText(face.title, Qt::ElideRight, titleWidth));
        y += metrics.lineSpacing();
    } else {
        QTextLayout layout(face.title, titleFont);
        layout.beginLayout();
        for (int line = 0; line < fitLines; ++line) {
            QTextLine text = layout.createLine();
            if (!text.isValid()) break;
            text.setLineWidth(titleWidth);
            if (line == fitLines - 1 && text.textStart() + text.textLength() < face.title.size()) {
                const QString rest = face.title.mid(text.textStart());
                painter.drawText(QPointF(x, y + metrics.ascent()), metrics.elidedText(rest, Qt::ElideRight, titleWidth));
            } else {
                // A word longer than the card is cut with an ellipsis, not clipped.
                painter.drawText(QPointF(x, y + metrics.ascent()),
                                 metrics.elidedText(face.title.mid(text.textStart(), text.textLength()).trimmed(),
                                                    Qt::ElideRight, titleWidth));
            }
            y += metrics.lineSpacing();
        }
        layout.endLayout();
    }
    if (!face.timeRange.isEmpty() && y + metrics.height() <= content.bottom() + 1) {
        QFont small = textStyleFont(TextStyle::caption);
        small.setPointSizeF(small.pointSizeF() * 0.9);
        painter.setFont(small);
        painter.setPen(secondary);
        const QFontMetricsF smallMetrics(small);
        painter.drawText(QPointF(content.left(), y + smallMetrics.ascent()),
                         smallMetrics.elidedText(face.timeRange, Qt::ElideRight, content.width()));
    }
    painter.restore();
    if (inspected) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        painter.restore();
    }
}

void paintHatch(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.topLeft());
    painter.setPen(QPen(colour, 1));
    for (const QLineF& line : Hatch::lines(rect.size())) painter.drawLine(line);
    painter.restore();
}

}  // namespace tavlin
