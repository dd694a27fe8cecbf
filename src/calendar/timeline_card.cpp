#include "calendar/timeline_card.h"

#include "app/time_texts.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "calendar/timeline_column_model.h"
#include "items/row_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>

namespace tavlin {

QStaticText staticText(const QString& text, const QFont& font) {
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font);
    return laid;
}

namespace {

// Where a word too wide for `width` breaks: the most letters that fit with a hyphen after them, at least two, and
// at least two left for the next line (never between a letter and its combining mark). 0: no such place.
int hyphenBreak(const QString& word, double width, const QFontMetricsF& metrics) {
    for (int at = int(word.size()) - 2; at >= 2; --at) {
        const QChar next = word.at(at);
        if (next.isLowSurrogate() || next.isMark()) continue;
        if (metrics.horizontalAdvance(word.left(at) + QLatin1Char('-')) <= width) return at;
    }
    return 0;
}

}  // namespace

TimelineCardFonts TimelineCardFonts::of(bool compact) {
    TimelineCardFonts fonts;
    fonts.title = textStyleFont(TextStyle::caption);
    if (compact) fonts.title.setPointSizeF(fonts.title.pointSizeF() * 0.9);
    fonts.title.setWeight(QFont::Medium);
    fonts.struck = fonts.title;
    fonts.struck.setStrikeOut(true);
    fonts.small = textStyleFont(TextStyle::caption);
    fonts.small.setPointSizeF(fonts.small.pointSizeF() * 0.9);
    return fonts;
}

TimelineCardFace TimelineCardFace::of(const TimelineEntry& entry, double innerHeight, bool compact) {
    TimelineCardFace face;
    const Occurrence& occurrence = entry.occurrence;
    face.id = entry.id();
    face.title = occurrence.stored().title;
    face.kindSymbol = TimelineBlock::kindSymbol(entry);
    face.repeat = TimelineBlock::showsRepeat(entry, compact);
    face.done = occurrence.status() == ItemStatus::done;
    face.block = entry.isBlock();
    face.compact = compact;
    face.tint = TimelineBlock::tint(entry);
    if (TimelineBlock::showsTimeRange(entry, innerHeight, compact)) {
        const TextContext context = TextContext::current();
        const Instant start = occurrence.timing.asAt()->instant;
        face.timeRange = slotDescription(start, occurrence.durationMin(), start, context);
    }
    return face;
}

const TimelineCardFace::Laid& TimelineCardFace::laidOut(QSizeF size, const TimelineCardFonts& fonts) const {
    if (laid_ && laid_->size == size) return *laid_;
    auto laid = std::make_shared<Laid>();
    laid->size = size;
    // The content: right of the stripe, 2 points in from the other edges.
    const QSizeF content(size.width() - 9, size.height() - 4);
    const QFont& titleFont = done ? fonts.struck : fonts.title;
    const QFontMetricsF metrics(titleFont);
    laid->side = int(metrics.height() * 0.85);
    laid->iconTop = (metrics.height() - laid->side) / 2;
    double x = 0;
    // A symbol outside the icon table takes no room (it shows no icon).
    if (kindSymbol && SymbolIcons::contains(*kindSymbol)) x += laid->side + 3;
    if (repeat && SymbolIcons::contains(QStringLiteral("repeat"))) x += laid->side + 3;
    // The lines the card's height holds (a marker has one).
    int roomLines = block ? std::max(1, int(content.height() / metrics.lineSpacing())) : 1;
    double y = 0;
    // Where the symbols leave the first line no room for the start of a word (a narrow column), the title starts
    // under them when there is a second line, and takes their place when there is not.
    if (x > 0 && content.width() - x < 3 * metrics.averageCharWidth()) {
        if (roomLines > 1) {
            y += metrics.lineSpacing();
            --roomLines;
        } else {
            laid->showsSymbols = false;
        }
        x = 0;
    }
    laid->textLeft = x;
    // A block's title takes at most three lines, a marker's one; the time range goes under them where room is left.
    const int fitLines = std::min(roomLines, block ? 3 : 1);
    const auto lineWidth = [&](int line) { return std::max(0.0, content.width() - (line == 0 ? x : 0.0)); };
    if (fitLines == 1) {
        laid->titleLines.emplace_back(QPointF(x, y),
                                      staticText(metrics.elidedText(title, Qt::ElideRight, lineWidth(0)), titleFont));
        y += metrics.lineSpacing();
    } else {
        QTextOption option;
        // Lines break between words. A word wider than the card (a narrow column: the week beside the inspector)
        // goes on over the next lines, broken with a hyphen, at least two letters on either side of each break
        // ("Пла-" / "нёр-" / "ка", never "Ревь" over "ю"). The title ends in one ellipsis, on the last line that
        // fits: never one per word.
        option.setWrapMode(QTextOption::WordWrap);
        QString rest = title;
        for (int line = 0; line < fitLines && !rest.isEmpty(); ++line) {
            const double width = lineWidth(line);
            const bool lastLine = line == fitLines - 1;
            // The words the layout puts on this line.
            QTextLayout layout(rest, titleFont);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine text = layout.createLine();
            text.setLineWidth(width);
            layout.endLayout();
            QString shown = rest.left(text.textLength()).trimmed();
            QString after = rest.mid(text.textLength()).trimmed();
            bool last = lastLine && !after.isEmpty();
            if (text.naturalTextWidth() > width) {
                // One word wider than the line: broken where its start and a hyphen fill the line.
                const int breakAt = lastLine ? 0 : hyphenBreak(shown, width, metrics);
                if (breakAt > 0) {
                    after = shown.mid(breakAt) + (after.isEmpty() ? QString() : QLatin1Char(' ') + after);
                    shown = shown.left(breakAt) + QLatin1Char('-');
                } else {
                    last = true;
                }
            }
            if (last) shown = metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
            laid->titleLines.emplace_back(QPointF(line == 0 ? x : 0.0, y), staticText(shown, titleFont));
            y += metrics.lineSpacing();
            if (last) break;
            rest = after;
        }
    }
    if (!timeRange.isEmpty() && y + metrics.height() <= content.height() + 1) {
        const QFontMetricsF small(fonts.small);
        laid->time.emplace(QPointF(0, y),
                           staticText(small.elidedText(timeRange, Qt::ElideRight, content.width()), fonts.small));
    }
    laid_ = std::move(laid);
    return *laid_;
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

namespace {

// The time range under a card's title reads on the card's tinted fill, over the window and over a row alike.
QColor captionColour(const QColor& fill, const QPalette& palette) {
    using ControlColors::over;
    const QColor onWindow = ControlColors::secondaryTextOn(over(fill, palette.color(QPalette::Window)), palette);
    const QColor onRow = ControlColors::secondaryTextOn(over(fill, palette.color(QPalette::Base)), palette);
    // The one further from the secondary colour reads on both.
    const QColor secondary = RowStyle::color(ItemRow::Tint::secondary, palette);
    return ControlColors::contrast(onWindow, secondary) >= ControlColors::contrast(onRow, secondary) ? onWindow : onRow;
}

}  // namespace

void paintTimelineCard(QPainter& painter, const TimelineCardFace& face, const QRectF& frame, bool inspected,
                       const QPalette& palette, const TimelineCardFonts& fonts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Opaque: the hour lines and a day off's hatching stay behind the card, whatever its tint or state.
    painter.setBrush(palette.color(QPalette::Window));
    painter.drawRoundedRect(frame, 5, 5);
    painter.setOpacity(face.done ? 0.55 : 1.0);
    const QColor tint = tintColor(face.tint);
    QColor fill = tint;
    fill.setAlphaF(face.block ? 0.2 : 0.1);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 5, 5);
    // The stripe, as high as the card.
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(frame.left(), frame.top(), 3, frame.height()), 1.5, 1.5);

    const QPointF content = frame.topLeft() + QPointF(3 + 4, 2);
    painter.setClipRect(frame);
    const TimelineCardFace::Laid& laid = face.laidOut(frame.size(), fonts);
    const QColor secondary = RowStyle::color(ItemRow::Tint::secondary, palette);
    double x = content.x();
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (face.kindSymbol && laid.showsSymbols) {
        const QPixmap icon = RowStyle::pixmap(*face.kindSymbol, int(laid.side), tint, ratio);
        if (!icon.isNull()) {
            painter.drawPixmap(QPointF(x, content.y() + laid.iconTop), icon);
            x += laid.side + 3;
        }
    }
    if (face.repeat && laid.showsSymbols) {
        const QPixmap icon = RowStyle::pixmap(QStringLiteral("repeat"), int(laid.side), secondary, ratio);
        if (!icon.isNull()) painter.drawPixmap(QPointF(x, content.y() + laid.iconTop), icon);
    }
    painter.setFont(face.done ? fonts.struck : fonts.title);
    painter.setPen(palette.color(QPalette::Text));
    for (const auto& [at, text] : laid.titleLines) painter.drawStaticText(content + at, text);
    if (laid.time) {
        painter.setFont(fonts.small);
        painter.setPen(captionColour(fill, palette));
        painter.drawStaticText(content + laid.time->first, laid.time->second);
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

std::vector<QRect> straightDashes(const QRect& outline, int radius) {
    constexpr int on = 4, period = 7;
    std::vector<QRect> dashes;
    if (outline.width() < 1 || outline.height() < 1) return dashes;
    // Along x from left + radius to right − radius on the top and bottom rows.
    for (int x = outline.left() + radius; x <= outline.right() - radius; x += period) {
        const int length = std::min(on, outline.right() - radius - x + 1);
        dashes.emplace_back(x, outline.top(), length, 1);
        if (outline.bottom() != outline.top()) dashes.emplace_back(x, outline.bottom(), length, 1);
    }
    // Along y on the left and right columns.
    for (int y = outline.top() + radius; y <= outline.bottom() - radius; y += period) {
        const int length = std::min(on, outline.bottom() - radius - y + 1);
        dashes.emplace_back(outline.left(), y, 1, length);
        if (outline.right() != outline.left()) dashes.emplace_back(outline.right(), y, 1, length);
    }
    return dashes;
}

void paintDashedOutline(QPainter& painter, const QRect& outline, int radius, const std::vector<QRect>& dashes,
                        const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRects(dashes.data(), int(dashes.size()));
    // The corners: quarter arcs through the pixel centres, dashed alike.
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashed(colour, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({4, 3});
    dashed.setCosmetic(true);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    const double d = 2.0 * radius;
    const double left = outline.left() + 0.5, top = outline.top() + 0.5;
    const double right = outline.right() + 0.5 - d, bottom = outline.bottom() + 0.5 - d;
    painter.drawArc(QRectF(left, top, d, d), 90 * 16, 90 * 16);
    painter.drawArc(QRectF(right, top, d, d), 0, 90 * 16);
    painter.drawArc(QRectF(left, bottom, d, d), 180 * 16, 90 * 16);
    painter.drawArc(QRectF(right, bottom, d, d), 270 * 16, 90 * 16);
    painter.restore();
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
