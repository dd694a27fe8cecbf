#pragma once

#include "app/view_kit/text_styles.h"

#include <QProxyStyle>

namespace tavlin {

// The application's widget style: Fusion, with the controls a person acts on drawn so that they stand out in both
// schemes (their colours from ControlColors): check boxes, radio buttons and toggles (of buttons and of item views
// alike) drawn by the style itself, and the frames of fields, combo boxes and spin boxes redrawn over Fusion's in the
// outline colour, as are the track of a progress bar and the handle of a scroll bar. Indicators follow the text: above
// the normal text size
// (`normalPointSize`) the check boxes, radio buttons and toggles, the small and button icons, the menu buttons'
// arrows, and the arrows of combo boxes, date pickers and spin boxes (with the room they stand in) grow with the
// font's height; at or below it they keep Fusion's size.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr double normalPointSize = normalTextPointSize;
    // The property that marks a frameless button as a link (showAsLink sets it). A link's text stands at the
    // button's own edges, with no room beside it, so that it lines up with the texts around it as text does;
    // a symbol beside the text stands 2 in from the edge.
    static constexpr const char* linkProperty = "velmoraLink";

    ApplicationStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    // The base style's icons, but those read from its bitmaps (the overflow buttons of menu bars and tool bars) made
    // only when first drawn or measured: the first bitmap read by name has Qt load every image decoder plugin, with
    // its libraries, to ask whether it reads that format, which every start would otherwise pay for a button shown
    // only when a window is too narrow for its menus.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;

    // The light palette of the application: Fusion's, with secondary text that reads and the accent as the
    // selection and link colour. The dark one is darkWindowPalette().
    static QPalette lightPalette();
    // The light palette (the one the application switches to when the desktop asks for light).
    QPalette standardPalette() const override;
    // Any palette handed in (the desktop's) gets secondary text that reads.
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
};

}  // namespace tavlin
