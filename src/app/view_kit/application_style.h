#pragma once

#include <QProxyStyle>

namespace tavlin {

// The application's widget style: Fusion, with check-box and radio-button indicators (of buttons and of item
// views alike) that follow the text. Above the normal text size (`normalPointSize`) the indicator grows with the
// font's height; at or below it keeps Fusion's size. On a dark window the indicator's outline is drawn in the
// palette's placeholder-text colour, which stands out against the window, instead of Fusion's darkened window
// colour, which does not.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr double normalPointSize = 13.0;

    ApplicationStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // The outline of an indicator drawn with `palette`: null where Fusion's own outline is kept (light window).
    static QColor indicatorOutline(const QPalette& palette);
};

}  // namespace tavlin
