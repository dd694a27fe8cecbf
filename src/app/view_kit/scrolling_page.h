#pragma once

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tavlin {

// The frame of a window section that scrolls as a whole: a frameless scroll area over the whole page, its
// content inset as the window's pages are.
namespace ScrollingPage {

// How far every section page's content (its title, its New entry button, its rows' column) stands in from the
// page's leading and trailing edges.
inline constexpr int pageMargin = 16;

// Fills `page` (which must have no layout yet) and returns the content's column, with `spacing` between its
// rows; the content widget is the column's parent widget.
QVBoxLayout* install(QWidget* page, int spacing);

// Lays the page out now: the column, then the content's size in the scroll area. Without this the scroll area
// resizes the content one event later, and a frame painted in between shows a grown column squeezed into the
// old height (rows under the headers that follow them). Call after changing the column's contents.
void layOutNow(QVBoxLayout* column);

// Adds to a page's header, after its title, a gap of one line of the page's body text, kept as the text size
// changes: the title stands clear of the buttons beside it at every text size, also where the page is narrow.
void addTitleGap(QBoxLayout* header, QWidget* page);

}  // namespace ScrollingPage

}  // namespace tavlin
