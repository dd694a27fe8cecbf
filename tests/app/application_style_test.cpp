#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "qt_environment.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>
#include <memory>

namespace tavlin {
namespace {

// WCAG relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& color) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
constexpr double uiComponentContrast = 3.0;

// --- Indicator size follows the text ---------------------------------------------------------------

struct SizeCase {
    const char* name;
    double pointSize;
    bool grows;
};

class IndicatorSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(IndicatorSizeTest, GrowsWithTheFontAboveTheNormalSizeOnly) {
    ApplicationStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QCheckBox box(QStringLiteral("Сделано"));
    QFont font = box.font();
    font.setPointSizeF(GetParam().pointSize);
    box.setFont(font);
    const double ratio = GetParam().pointSize / ApplicationStyle::normalPointSize;
    for (const QStyle::PixelMetric metric : {QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight,
                                             QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight}) {
        SCOPED_TRACE(static_cast<int>(metric));
        const int base = fusion->pixelMetric(metric, nullptr, &box);
        const int size = style.pixelMetric(metric, nullptr, &box);
        if (!GetParam().grows) {
            EXPECT_EQ(size, base);
        } else {
            // The font's height grows about as its point size does.
            EXPECT_GT(size, base);
            EXPECT_NEAR(size, base * ratio, base * ratio * 0.2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndicatorSizeTest,
                         ::testing::Values(SizeCase{"small_10pt", 10.0, false}, SizeCase{"normal_13pt", 13.0, false},
                                           SizeCase{"accessibility_22pt", 22.0, true},
                                           SizeCase{"largest_30pt", 30.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IndicatorSizeTest, ACheckBoxAtALargeFontAsksForTheLargerIndicator) {
    ApplicationStyle style;
    QCheckBox normal(QStringLiteral("Сделано")), large(QStringLiteral("Сделано"));
    normal.setStyle(&style);
    large.setStyle(&style);
    QFont font = normal.font();
    font.setPointSizeF(13.0);
    normal.setFont(font);
    font.setPointSizeF(22.0);
    large.setFont(font);
    EXPECT_GE(large.sizeHint().height(), style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &large));
    EXPECT_GT(style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &large),
              style.pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &normal));
}

// --- Outline contrast on a dark window -------------------------------------------------------------

struct OutlineCase {
    const char* name;
    QStyle::PrimitiveElement element;
    bool viewItem;
};

class IndicatorOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

// Draws the indicator of a 16 px box at (4, 4) on the dark window and returns the strongest contrast
// against the window found on its left edge, at mid-height.
TEST_P(IndicatorOutlineTest, StandsOutAgainstTheDarkWindow) {
    ApplicationStyle style;
    const QPalette palette = darkWindowPalette();
    const QColor window = palette.color(QPalette::Window);
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(window);
    const QRect box(4, 4, 16, 16);
    {
        QPainter painter(&image);
        if (GetParam().viewItem) {
            QStyleOptionViewItem option;
            option.rect = box;
            option.palette = palette;
            option.state = QStyle::State_Enabled | QStyle::State_On;
            option.checkState = Qt::Checked;
            style.drawPrimitive(GetParam().element, &option, &painter);
        } else {
            QStyleOptionButton option;
            option.rect = box;
            option.palette = palette;
            option.state = QStyle::State_Enabled | QStyle::State_Off;
            style.drawPrimitive(GetParam().element, &option, &painter);
        }
    }
    double strongest = 0;
    for (int x = box.left(); x <= box.left() + 1; ++x)
        strongest = std::max(strongest, contrast(image.pixelColor(x, box.center().y()), window));
    EXPECT_GE(strongest, uiComponentContrast);
}

INSTANTIATE_TEST_SUITE_P(
    Indicators, IndicatorOutlineTest,
    ::testing::Values(OutlineCase{"check_box", QStyle::PE_IndicatorCheckBox, false},
                      OutlineCase{"radio_button", QStyle::PE_IndicatorRadioButton, false},
                      OutlineCase{"item_view_check", QStyle::PE_IndicatorItemViewItemCheck, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin
