#pragma once

class QVBoxLayout;
class QWidget;

namespace tavlin {

// The frame of a window section that scrolls as a whole: a frameless scroll area over the whole page, its
// content inset as the window's pages are.
namespace ScrollingPage {

// Fills `page` (which must have no layout yet) and returns the content's column, with `spacing` between its
// rows; the content widget is the column's parent widget.
QVBoxLayout* install(QWidget* page, int spacing);

}  // namespace ScrollingPage

}  // namespace tavlin
