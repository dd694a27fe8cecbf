#pragma once

#include <QColor>
#include <QPalette>

namespace tavlin {

// The colours of interactive controls, derived from the window palette they are drawn with, so that a control
// stays visible whatever palette the desktop hands in: a control's boundary stands at least 3:1 against the
// window, the base and the alternate base, and secondary text at least 4.5:1.
namespace ControlColors {

// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b);

// The frame of an unchecked check box, radio button or toggle, of a text field, of an unselected segment,
// an open done circle and the track of a tick ring: the palette's text colour mixed into the window colour
// just far enough to reach the contrast above.
QColor outline(const QPalette& palette);
// Text that says less than the main text (captions, placeholders, footers): the palette's placeholder colour
// when it already reads, else the text colour mixed into the base just far enough.
QColor secondaryText(const QPalette& palette);
// Secondary text on a tinted ground (a card or banner filled with a faint accent): the secondary text colour
// where it reads on `ground` (opaque) at least as well as on the window (and at least 4.5:1), else that colour
// moved toward the text colour just far enough.
QColor secondaryTextOn(const QColor& ground, const QPalette& palette);
// The fill of a checked box, an on toggle, a selected segment and a done tick ring: the accent of the
// palette's appearance that stands out against the window and the base.
QColor selectedFill(const QPalette& palette);
// What is drawn on `selectedFill` (the tick, the knob, the selected segment's text) and on a fill in another of the
// scheme's named colours (the recording button's alarm): white on the deep light colours, near black on the bright
// dark ones.
QColor onSelectedFill(const QPalette& palette);

// `color` as it shows when painted over the opaque `under` (its alpha blended in).
QColor over(const QColor& color, const QColor& under);
// Text in `ink` (a named colour, a caption grey) on the opaque `ground`: the ink itself when it reads there
// (4.5:1), else the ink moved toward `text` (the text colour of that ground) just far enough.
QColor readableOn(const QColor& ink, const QColor& ground, const QColor& text);

}  // namespace ControlColors

}  // namespace tavlin
