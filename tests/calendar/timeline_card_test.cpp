#include <gtest/gtest.h>

#include "calendar/timeline_card.h"

#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <string>

using namespace tavlin;

namespace {

using testsupport::contrastRatio;

const QString kLong = QStringLiteral("Подготовить квартальный отчёт для совета директоров и всех акционеров компании");

TimelineCardFace face(bool block, QString title = kLong, QString timeRange = QStringLiteral("09:00 – 10:30")) {
    TimelineCardFace f;
    f.title = std::move(title);
    f.timeRange = std::move(timeRange);
    f.block = block;
    return f;
}

// The title lines read together: a line ending in a hyphen is a word broken there (joined without the hyphen and
// without a space), the others are joined with a space.
QString readTogether(const TimelineCardFace::Laid& laid) {
    QString shown;
    bool broken = false;
    for (const auto& [at, text] : laid.titleLines) {
        QString line = text.text();
        if (!shown.isEmpty() && !broken) shown += QLatin1Char(' ');
        broken = line.endsWith(QLatin1Char('-'));
        if (broken) line.chop(1);
        shown += line;
    }
    return shown;
}

// The card's texts are laid out once per size: as many title lines as fit (three at most for a block, one for a
// marker), each within the width left of the stripe, the last one elided; the time range only with room under them.
TEST(TimelineCardFace, TitleLinesAndTimeRangeFollowTheCardSize) {
    const TimelineCardFonts fonts = TimelineCardFonts::of(false);
    const QFontMetricsF title(fonts.title);
    const double line = title.lineSpacing();
    const struct Case {
        const char* name;
        bool block;
        QString text;
        double height;  // of the card
        size_t lines;
        bool time;
    } cases[] = {
        {"block, room for one line", true, kLong, 4 + line * 1.5, 1, false},
        {"block, room for two lines", true, kLong, 4 + line * 2, 2, false},
        {"block, three lines and the time range", true, kLong, 4 + line * 3 + title.height(), 3, true},
        {"block, three lines, no room for the time range", true, kLong, 4 + line * 3 + title.height() - 2, 3, false},
        {"block, tall: still three lines", true, kLong, 4 + line * 10, 3, true},
        {"block, short title: one line and the time range", true, QStringLiteral("Обед"), 4 + line * 10, 1, true},
        {"marker, tall: one line", false, kLong, 4 + line * 10, 1, false},
    };
    const double width = 120;
    const double textWidth = width - 9;
    for (const Case& c : cases) {
        // Only blocks carry a time range.
        const TimelineCardFace f = face(c.block, c.text, c.block ? QStringLiteral("09:00 – 10:30") : QString());
        const TimelineCardFace::Laid& laid = f.laidOut(QSizeF(width, c.height), fonts);
        ASSERT_EQ(laid.titleLines.size(), c.lines) << c.name;
        QString shown;
        for (size_t i = 0; i < laid.titleLines.size(); ++i) {
            const auto& [at, text] = laid.titleLines[i];
            EXPECT_DOUBLE_EQ(at.y(), i * line) << c.name;
            EXPECT_LE(title.horizontalAdvance(text.text()), textWidth + 0.5) << c.name;
            shown += text.text();
        }
        // A title that does not fit ends in an ellipsis; one that fits is shown whole.
        if (c.text == kLong) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name << " " << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.text) << c.name;
        }
        ASSERT_EQ(laid.time.has_value(), c.time) << c.name;
        if (c.time) {
            EXPECT_EQ(laid.time->second.text(), QStringLiteral("09:00 – 10:30")) << c.name;
            EXPECT_DOUBLE_EQ(laid.time->first.y(), c.lines * line) << c.name;
        }
    }
}

// In a narrow column (the week beside the inspector) the symbols would leave the title no room: the title starts
// under them and uses the card's whole width, its first word broken over the lines where it is wider than the card;
// a card one line high gives the symbols' place to the title.
TEST(TimelineCardFace, ANarrowCardShowsTheTitlesFirstWords) {
    const TimelineCardFonts fonts = TimelineCardFonts::of(true);
    const QFontMetricsF title(fonts.title);
    const double line = title.lineSpacing();
    TimelineCardFace f = face(true, QStringLiteral("Созвон с командой по бюджету"), QString());
    f.kindSymbol = QStringLiteral("bell");
    f.repeat = true;
    const double width = 9 + 2 * (title.height() * 0.85 + 3) + 2 * title.averageCharWidth();
    const struct Case {
        const char* name;
        double height;
        double firstLineTop;
        bool symbols;
        QString firstWords;  // what the title lines begin with, read together
    } cases[] = {
        // The first word is wider than the card: broken with a hyphen, and the title goes on under it.
        {"room for four lines", 4 + line * 4, line, true, QStringLiteral("Созвон с")},
        {"room for one line", 4 + line * 1.2, 0, false, QStringLiteral("Со")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineCardFace::Laid& laid = f.laidOut(QSizeF(width, c.height), fonts);
        ASSERT_FALSE(laid.titleLines.empty());
        EXPECT_DOUBLE_EQ(laid.titleLines.front().first.y(), c.firstLineTop);
        EXPECT_EQ(laid.showsSymbols, c.symbols);
        QString shown;
        for (const auto& [at, text] : laid.titleLines) {
            EXPECT_DOUBLE_EQ(at.x(), 0);
            EXPECT_LE(title.horizontalAdvance(text.text()), width - 9 + 0.5);
            EXPECT_NE(text.text(), QString(QChar(0x2026)));
            shown += text.text();
        }
        EXPECT_TRUE(readTogether(laid).startsWith(c.firstWords)) << shown.toStdString();
        EXPECT_LE(laid.titleLines.back().first.y() + line, c.height - 4 + 0.5);
    }
}

// In a narrow column a block's title breaks between words, and a word wider than the card goes on over the next
// lines, broken with a hyphen with at least two letters on either side ("Пла-" / "нёр-" / "ка", never "Ревь" over
// "ю", never "Пл…" where the lines hold the word).
TEST(TimelineCardFace, ANarrowBlockBreaksAWordWiderThanTheCardWithAHyphen) {
    const TimelineCardFonts fonts = TimelineCardFonts::of(true);
    const QFontMetricsF metrics(fonts.title);
    const double line = metrics.lineSpacing();
    const struct Case {
        QString title;
        double textWidth;  // left of the stripe
    } cases[] = {
        {QStringLiteral("Ревью кода"), metrics.horizontalAdvance(QStringLiteral("Ревью")) * 0.8},
        {QStringLiteral("Планёрка"), metrics.horizontalAdvance(QStringLiteral("Планёрка")) * 0.85},
        // The week beside the inspector: a sub-column of 39 points, 28 of them for the text.
        {QStringLiteral("Планёрка"), 28},
        {QStringLiteral("Созвон с дизайнерами"), metrics.horizontalAdvance(QStringLiteral("дизайнерами")) * 0.9},
        {QStringLiteral("Созвон с дизайнерами"), metrics.horizontalAdvance(QStringLiteral("Созвон с")) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " in " + std::to_string(c.textWidth));
        const TimelineCardFace f = face(true, c.title, QString());
        const TimelineCardFace::Laid& laid = f.laidOut(QSizeF(c.textWidth + 9, 4 + line * 3), fonts);
        ASSERT_FALSE(laid.titleLines.empty());
        for (size_t i = 0; i < laid.titleLines.size(); ++i) {
            const QString text = laid.titleLines[i].second.text();
            EXPECT_LE(metrics.horizontalAdvance(text), c.textWidth + 0.5) << text.toStdString();
            if (!text.endsWith(QLatin1Char('-'))) continue;
            // A break: two letters at least before it and after it, and a line after it.
            ASSERT_LT(i + 1, laid.titleLines.size());
            EXPECT_GE(text.chopped(1).split(QLatin1Char(' ')).last().size(), 2) << text.toStdString();
            const QString next = laid.titleLines[i + 1].second.text();
            EXPECT_GE(next.split(QLatin1Char(' ')).first().remove(QChar(0x2026)).size(), 2) << next.toStdString();
        }
        // Three lines hold each of these titles whole, read in order.
        EXPECT_EQ(readTogether(laid), c.title);
    }
}

// A narrow card (the week beside the inspector) shows as much of its title as its lines hold, read in order, with
// one ellipsis at the very end when the title goes on: never one per word («Со… / с / ди…»).
TEST(TimelineCardFace, ANarrowTitleEndsInOneEllipsis) {
    const QChar ellipsis(0x2026);
    for (const bool compact : {true, false}) {
        const TimelineCardFonts fonts = TimelineCardFonts::of(compact);
        const QFontMetricsF metrics(fonts.title);
        const double line = metrics.lineSpacing();
        for (const QString& title : {QStringLiteral("Созвон с дизайнером"), QStringLiteral("Code review"),
                                     QStringLiteral("Подготовить презентацию для клиента")}) {
            for (double textWidth = 24; textWidth <= 140; textWidth += 4) {
                SCOPED_TRACE(title.toStdString() + " in " + std::to_string(textWidth) + (compact ? " compact" : ""));
                const TimelineCardFace f = face(true, title, QString());
                const TimelineCardFace::Laid& laid = f.laidOut(QSizeF(textWidth + 9, 4 + line * 3), fonts);
                ASSERT_FALSE(laid.titleLines.empty());
                ASSERT_LE(laid.titleLines.size(), 3u);
                for (size_t i = 0; i < laid.titleLines.size(); ++i) {
                    const QString text = laid.titleLines[i].second.text();
                    EXPECT_LE(metrics.horizontalAdvance(text), textWidth + 0.5) << text.toStdString();
                    const bool last = i + 1 == laid.titleLines.size();
                    // Only the last line may carry the ellipsis, and only at its end.
                    EXPECT_EQ(text.count(ellipsis), last && text.endsWith(ellipsis) ? 1 : 0) << text.toStdString();
                }
                QString shown = readTogether(laid);
                const bool elided = shown.endsWith(ellipsis);
                if (elided) shown.chop(1);
                // What shows is the title's beginning, in order; whole when it is not elided.
                EXPECT_TRUE(title.startsWith(shown.trimmed())) << shown.toStdString();
                if (!elided) {
                    EXPECT_EQ(shown, title);
                }
                EXPECT_FALSE(shown.trimmed().isEmpty() && elided) << "a lone ellipsis";
            }
        }
    }
}

TEST(TimelineCardFace, LaidOutOncePerSizeAndSharedByCopies) {
    const TimelineCardFonts fonts = TimelineCardFonts::of(true);
    const TimelineCardFace f = face(true);
    const TimelineCardFace::Laid* first = &f.laidOut(QSizeF(100, 60), fonts);
    EXPECT_EQ(&f.laidOut(QSizeF(100, 60), fonts), first);
    // The dragged card's copy draws from the same layout.
    const TimelineCardFace copy = f;
    EXPECT_EQ(&copy.laidOut(QSizeF(100, 60), fonts), first);
    // Another size lays out again: a narrower card elides sooner.
    const TimelineCardFace::Laid& narrow = f.laidOut(QSizeF(50, 60), fonts);
    EXPECT_EQ(narrow.size, QSizeF(50, 60));
    EXPECT_LT(narrow.titleLines.front().second.text().size(), first->titleLines.front().second.text().size());
}

// A free gap's outline: 4-point dashes 3 apart on the straight parts of its four edges, none in the corners.
TEST(TimelineCardFace, DashesOfAnOutline) {
    const QRect outline(10, 100, 30, 20);  // x 10…39, y 100…119
    const std::vector<QRect> dashes = straightDashes(outline, 6);
    std::vector<QRect> top, bottom, left, right;
    for (const QRect& d : dashes) {
        if (d.height() == 1 && d.top() == 100)
            top.push_back(d);
        else if (d.height() == 1 && d.top() == 119)
            bottom.push_back(d);
        else if (d.width() == 1 && d.left() == 10)
            left.push_back(d);
        else if (d.width() == 1 && d.left() == 39)
            right.push_back(d);
        else
            ADD_FAILURE() << "off the outline: " << d.x() << "," << d.y() << " " << d.width() << "x" << d.height();
    }
    // x from 16 to 33: dashes at 16, 23 and 30 (the last cut to 4 by the corner at 34).
    const std::vector<QRect> expectedTop{{16, 100, 4, 1}, {23, 100, 4, 1}, {30, 100, 4, 1}};
    EXPECT_EQ(top, expectedTop);
    EXPECT_EQ(bottom.size(), top.size());
    // y from 106 to 113: a dash at 106 and one cut to 1 point at 113.
    const std::vector<QRect> expectedLeft{{10, 106, 1, 4}, {10, 113, 1, 1}};
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(right.size(), left.size());
    // Too small for straight parts: nothing; empty: nothing.
    EXPECT_TRUE(straightDashes(QRect(0, 0, 11, 11), 6).empty());
    EXPECT_TRUE(straightDashes(QRect(), 6).empty());
}

// The longest run of inked pixels (darker than light grey, so an antialiased strike line counts) in any row of
// the card's title area.
int longestInkRun(const QImage& image, const QRect& area) {
    int longest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            run = qGray(image.pixel(x, y)) < 200 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// A done entry's title is struck through (its laid-out text keeps the struck font).
TEST(TimelineCardFace, DoneTitleIsStruckThrough) {
    const TimelineCardFonts fonts = TimelineCardFonts::of(false);
    QPalette palette;
    palette.setColor(QPalette::Text, Qt::black);
    const QString title = QStringLiteral("ииииииииииии");  // letters without a stroke across the whole run
    const QRectF frame(0, 0, 200, 30);
    int runs[2] = {0, 0};
    for (bool done : {false, true}) {
        TimelineCardFace f = face(false, title, QString());
        f.done = done;
        QImage image(200, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintTimelineCard(painter, f, frame, false, palette, fonts);
        painter.end();
        const double width = QFontMetricsF(fonts.title).horizontalAdvance(title);
        runs[done] = longestInkRun(image, QRect(9, 2, int(width), 26));
    }
    const double width = QFontMetricsF(fonts.title).horizontalAdvance(title);
    EXPECT_LT(runs[0], width * 0.5);
    EXPECT_GT(runs[1], width * 0.8);
}

// A card is opaque: the hour lines and a day off's hatching under it do not show through its face, done or not, block
// or marker; it looks as it would on the bare window.
TEST(TimelineCardFace, CardsHideTheLinesUnderThem) {
    const TimelineCardFonts fonts = TimelineCardFonts::of(true);
    for (const testsupport::Scheme& theme : testsupport::bothSchemes()) {
        for (const bool block : {true, false}) {
            for (const bool done : {false, true}) {
                SCOPED_TRACE(std::string(theme.name) + (block ? " block" : " marker") + (done ? " done" : ""));
                TimelineCardFace f = face(block, QStringLiteral("Обед"), QString());
                f.done = done;
                const QRectF frame(0, 0, 120, 40);
                QColor pictures[2];
                for (const bool lines : {false, true}) {
                    QImage image(120, 40, QImage::Format_ARGB32);
                    image.fill(theme.palette.color(QPalette::Window));
                    QPainter painter(&image);
                    // Under the card: a line in a strong red across its empty right part.
                    if (lines) painter.fillRect(QRectF(0, 28, 120, 2), QColor(255, 59, 48));
                    paintTimelineCard(painter, f, frame, false, theme.palette, fonts);
                    painter.end();
                    pictures[lines] = image.pixelColor(100, 29);
                }
                EXPECT_EQ(pictures[true], pictures[false]);
            }
        }
    }
}

// The time range under a block's title reads on the block's tinted fill (at least 4.5:1 for its darkest or
// brightest pixel), in both themes and for every tint, on the window's ground.
TEST(TimelineCardFace, TimeRangeReadsOnTheTintedFillInBothThemes) {
    const QPalette before = QApplication::palette();
    const TimelineCardFonts fonts = TimelineCardFonts::of(false);
    const auto themes = testsupport::bothSchemes();
    const struct TintCase {
        const char* name;
        TimelineBlock::Tint tint;
    } tints[] = {{"event", TimelineBlock::Tint::event},
                 {"alarm", TimelineBlock::Tint::alarm},
                 {"note", TimelineBlock::Tint::note},
                 {"accent", TimelineBlock::Tint::accent}};
    for (const testsupport::Scheme& theme : themes) {
        QApplication::setPalette(theme.palette);  // the tints follow the application's appearance
        for (const TintCase& tint : tints) {
            SCOPED_TRACE(std::string(theme.name) + " / " + tint.name);
            TimelineCardFace f = face(true, QStringLiteral("Team sync"), QStringLiteral("10:00 – 11:00 AM"));
            f.tint = tint.tint;
            const QRectF frame(0, 0, 220, 60);
            QImage image(220, 60, QImage::Format_ARGB32);
            image.fill(theme.palette.color(QPalette::Window));
            QPainter painter(&image);
            paintTimelineCard(painter, f, frame, false, theme.palette, fonts);
            painter.end();
            const TimelineCardFace::Laid& laid = f.laidOut(frame.size(), fonts);
            ASSERT_TRUE(laid.time.has_value());
            const QRect time = QRectF(QPointF(7, 2) + laid.time->first, laid.time->second.size()).toAlignedRect();
            const QColor fill = image.pixelColor(int(frame.width()) - 8, int(frame.height()) - 8);
            double best = 1.0;
            for (int y = time.top(); y <= time.bottom() && y < image.height(); ++y)
                for (int x = time.left(); x <= time.right() && x < image.width(); ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), fill));
            EXPECT_GE(best, 4.5);
        }
    }
    QApplication::setPalette(before);
}

}  // namespace
