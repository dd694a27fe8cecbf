#include "account_screen_fixture.h"

#include "account/brand_marks.h"
#include "support/reading_contrast.h"

#include <QImage>
#include <QPainter>

namespace tavlin {
namespace {

// The elements of a path as text: "M x y", "L x y", "C x1 y1 x2 y2 x y".
QString describe(const QPainterPath& path) {
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QString point = QStringLiteral("%1 %2").arg(e.x).arg(e.y);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                parts << QStringLiteral("M ") + point;
                break;
            case QPainterPath::LineToElement:
                parts << QStringLiteral("L ") + point;
                break;
            case QPainterPath::CurveToElement:
                parts << QStringLiteral("C ") + point;
                break;
            case QPainterPath::CurveToDataElement:
                parts.back() += QLatin1Char(' ') + point;
                break;
        }
    }
    return parts.join(QStringLiteral(", "));
}

TEST(SVGPathTest, ParsesTheSubsetAndStopsAtTheFirstFault) {
    struct Row {
        const char* name;
        const char16_t* data;
        const char* expected;
    };
    const Row rows[] = {
        {"a second pair after an absolute move draws a line", u"M10 10 20 20", "M 10 10, L 20 20"},
        {"a relative move repeats as relative lines", u"m10 10 5 0", "M 10 10, L 15 10"},
        {"a closed square, the current point back at the start", u"M0 0h10v10H0z l5 5",
         "M 0 0, L 10 0, L 10 10, L 0 10, L 0 0, M 0 0, L 5 5"},
        {"a smooth curve reflects the previous control point", u"M0 0C0 10 10 10 10 0S20-10 20 0",
         "M 0 0, C 0 10 10 10 10 0, C 10 -10 20 -10 20 0"},
        {"a smooth curve after a line starts at the current point", u"M0 0L10 0S20 10 30 0",
         "M 0 0, L 10 0, C 10 0 20 10 30 0"},
        {"a minus sign starts the next number", u"M0 0L10-5", "M 0 0, L 10 -5"},
        {"two fractions without a separator", u"M.5.5", "M 0.5 0.5"},
        {"an exponent with its sign", u"M1e-2 0", "M 0.01 0"},
        {"an unsupported command keeps only what came before", u"M1 1Q2 2 3 3", "M 1 1"},
        {"an upper-case E ends the number and the line is not added", u"M0 0L1E5 5", "M 0 0"},
        {"a tab ends the parse", u"M0 0L1\t2", "M 0 0"},
        {"a line feed is a separator", u"M0 0\nL1,2", "M 0 0, L 1 2"},
        {"a carriage return ends the parse", u"M0 0\r\nL1 2", "M 0 0"},
        {"full-width digits are no number", u"M0 0L１ 2", "M 0 0"},
        {"a number first starts with an absolute move", u"3 4 5 6", "M 3 4, L 5 6"},
        {"an empty text", u"", ""},
        {"separators only", u" ,\n ", ""},
        {"a lone sign is no number", u"M0 0L- 2", "M 0 0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(describe(SVGPath::parse(QString::fromUtf16(row.data))).toStdString(), std::string(row.expected))
            << row.name;
}

TEST(SVGPathTest, FittingKeepsTheAspectAndCentres) {
    struct Row {
        QRectF viewBox;
        QRectF frame;
        QRectF expected;  // where the view box lands
    };
    const Row rows[] = {
        {{0, 0, 48, 48}, {0, 0, 30, 20}, {5, 0, 20, 20}},
        {{0, 0, 48, 48}, {10, 10, 16, 16}, {10, 10, 16, 16}},
        {{-10, -10, 20, 10}, {0, 0, 40, 40}, {0, 10, 40, 20}},
    };
    for (const Row& row : rows) {
        const QRectF mapped = fittingTransform(row.viewBox, row.frame).mapRect(row.viewBox);
        EXPECT_NEAR(mapped.x(), row.expected.x(), 1e-9);
        EXPECT_NEAR(mapped.y(), row.expected.y(), 1e-9);
        EXPECT_NEAR(mapped.width(), row.expected.width(), 1e-9);
        EXPECT_NEAR(mapped.height(), row.expected.height(), 1e-9);
    }
    EXPECT_NEAR(fittingTransform({0, 0, 48, 48}, {0, 0, 30, 20}).m11(), 20.0 / 48, 1e-12);
}

TEST(BrandMarksTest, WithoutShippedPathDataTheTilesShowNames) {
    for (IdentityProvider provider : {IdentityProvider::google, IdentityProvider::telegram, IdentityProvider::apple})
        EXPECT_TRUE(BrandMarks::mark(provider).parts.empty());
    EXPECT_EQ(BrandMarks::name(IdentityProvider::telegram), QStringLiteral("Telegram"));
    EXPECT_EQ(LogoTile::fill(IdentityProvider::apple, false), QColor(Qt::black));
    EXPECT_EQ(LogoTile::fill(IdentityProvider::apple, true), QColor(Qt::white));
    EXPECT_EQ(LogoTile::ink(IdentityProvider::apple, true), QColor(Qt::black));
    EXPECT_EQ(LogoTile::fill(IdentityProvider::google, true), QColor(44, 44, 46));
    // Telegram's name reads on its blue in both schemes (white on the brand's bright blue gave 2.6:1).
    for (const bool dark : {false, true})
        EXPECT_GE(testsupport::contrastRatio(LogoTile::ink(IdentityProvider::telegram, dark),
                                             LogoTile::fill(IdentityProvider::telegram, dark)),
                  4.5)
            << (dark ? "dark" : "light");
}

// The marks as they are drawn: Google in its four colours, in order, in its 48 x 48 square; Telegram's three
// shapes in the caller's ink, the fold at 0.78 and the tail at 0.66 under the plane at full opacity. Squares stand
// in for the owners' path data, which are not shipped.
TEST(BrandMarksTest, GoogleIsFourColouredPartsAndTelegramThreeShapesWithTheirOpacities) {
    const auto render = [](const BrandMarks::Mark& mark, const QColor& ink) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        BrandMarks::draw(painter, mark, QRectF(0, 0, 48, 48), ink);
        return image;
    };
    // Four quadrants; the view box is the fixed square, not the parts' bounds (they span 4 to 44 only).
    const BrandMarks::Mark google = BrandMarks::parse(
        IdentityProvider::google, "M4 4H24V24H4Z\nM24 4H44V24H24Z\nM4 24H24V44H4Z\nM24 24H44V44H24Z\n");
    ASSERT_EQ(google.parts.size(), 4u);
    EXPECT_EQ(google.viewBox, QRectF(0, 0, 48, 48));
    const QImage g = render(google, Qt::white);
    EXPECT_EQ(g.pixelColor(14, 14), QColor(234, 67, 53)) << "upper arc";
    EXPECT_EQ(g.pixelColor(34, 14), QColor(66, 133, 244)) << "right side with the bar";
    EXPECT_EQ(g.pixelColor(14, 34), QColor(251, 188, 5)) << "left arc";
    EXPECT_EQ(g.pixelColor(34, 34), QColor(52, 168, 83)) << "lower arc";
    EXPECT_EQ(g.pixelColor(2, 2), QColor(Qt::black)) << "the margin of the 48 square";

    // Plane: the left half; fold: a band across the middle; tail: the right bottom corner.
    const BrandMarks::Mark telegram =
        BrandMarks::parse(IdentityProvider::telegram, "M0 0H24V48H0Z\nM0 16H48V32H0Z\nM32 40H48V48H32Z");
    ASSERT_EQ(telegram.parts.size(), 3u);
    EXPECT_EQ(telegram.viewBox, QRectF(0, 0, 48, 48));
    const QImage t = render(telegram, Qt::white);
    EXPECT_EQ(t.pixelColor(10, 24), QColor(Qt::white)) << "the plane over the fold";
    EXPECT_NEAR(t.pixelColor(40, 24).red(), qRound(0.78 * 255), 1) << "the fold";
    EXPECT_NEAR(t.pixelColor(40, 44).red(), qRound(0.66 * 255), 1) << "the tail";
    EXPECT_EQ(t.pixelColor(40, 8), QColor(Qt::black)) << "nothing";

    // Data that do not hold the mark's paths draw no mark (the tile shows the name); Apple has none here.
    EXPECT_TRUE(BrandMarks::parse(IdentityProvider::google, "M0 0H24V24H0Z\n").parts.empty());
    EXPECT_TRUE(BrandMarks::parse(IdentityProvider::telegram, "M0 0H24V24H0Z\nM0 0H4V4Z").parts.empty());
    EXPECT_TRUE(BrandMarks::parse(IdentityProvider::apple, "M0 0H24V24H0Z").parts.empty());
}

}  // namespace
}  // namespace tavlin
