#pragma once

#include <QFont>

class QWidget;

namespace tavlin {

// The type scale of the interface, derived from one base font (the application font): body is the base
// size; title is larger, callout, subheadline, footnote and caption smaller; headline is body in bold.
enum class TextStyle { title, headline, body, callout, subheadline, footnote, caption };

// The font of a style built from `base` (family and other attributes kept, size and weight set).
QFont textStyleFont(TextStyle style, const QFont& base);
// The same from the application font.
QFont textStyleFont(TextStyle style);

// Gives the widget the style's font (from the application font).
void applyTextStyle(QWidget* widget, TextStyle style);

// Whether the body font is at one of the accessibility text sizes, where rows stack their parts vertically
// (a label above its control, icons below texts). The person's text size on the desktop is the application font:
// from 20 points on (about twice the usual desktop body size) it counts as an accessibility size.
bool isAccessibilityTextSize(const QFont& body);
constexpr double accessibilityPointSize = 20.0;

// The text size the interface's fixed measures (widths of sheets and panes, symbol sides) are drawn for.
constexpr double normalTextPointSize = 13.0;
// How much taller `font` is than the same font at the normal text size: 1 at or below it.
double textGrowth(const QFont& font);
// A measure made for the normal text size, grown with `font` above it (never shrunk).
int grownWithText(int measure, const QFont& font);

}  // namespace tavlin
