#pragma once

#include <QDateTimeEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace tavlin {

class SheetCancelButton;

namespace FormGroup {

// The framed surface of one form section (the base colour, a styled panel), as the other forms draw it.
QFrame* frame(QWidget* parent);
// The frame of a field made of several parts (a text field with buttons beside or under it, as the new entry's
// composer): the base colour inside, and the boundary every single field has, in the outline colour.
QFrame* fieldFrame(QWidget* parent);
bool isFieldFrame(const QWidget* widget);
// A section header: subheadline size, in the placeholder colour, in sentence case as its text stands. Every form's
// section headers are made here, so that they read alike on every sheet.
QLabel* header(QWidget* parent);
// Makes a date or time picker write its day and time as every other text in the chosen language does: the
// locale's own pattern for day, abbreviated month and year (a QDateEdit), hour and minute with the locale's
// clock (a QTimeEdit), or both (any other QDateTimeEdit). Called again on every language change.
void localizeDatePicker(QDateTimeEdit* picker);
// A thin line between two rows of a section.
QFrame* separator(QWidget* parent);

// The least width of `window` for its form in `scroll`, which scrolls only vertically: the form's least width with
// the scroll bar and the frame beside it, and the window's own margins.
int formWindowWidth(const QWidget* window, const QScrollArea* scroll);
// Keeps `window` (a sheet, a pane) wide enough for its form in `scroll`: turns the horizontal scroll bar off, and
// keeps the window's minimum width at `least` grown with the text size or at what the form needs, whichever is
// larger, widening the window when the form asks for more later (sections filling in, a larger font). A shown
// window widened past the right edge of its screen moves back onto the screen.
void fitWidthToForm(QWidget* window, QScrollArea* scroll, int least);
// The height `window` needs to show its whole form in `scroll` (an item of the window's own layout, as
// sheetFrame puts it, or alone in a pane that is) at the window's width: the form, the scroll area's frame, the
// other items of the window's column (the bar) and its margins.
int formWindowHeight(const QWidget* window, const QScrollArea* scroll);
// A sheet made by sheetFrame takes the height of its form from now on, as the form changes: at least its
// minimum height, at most `most` and the screen's height (a longer form scrolls). Shown and grown past the bottom
// edge of its screen, it moves up onto the screen.
void fitHeightToForm(QWidget* window, int most = QWIDGETSIZE_MAX);

// The frame of a sheet with a scrolling form: a bar with the cancel button (running `cancel`), the centred title
// and the confirming button `confirm` (if any; made default), and below it the form's column (16 inset, 4 apart)
// inside a scroll area that takes the rest. The sheet keeps a width its form fits in (fitWidthToForm), at least its
// minimum width as set before the call, grown with the text size.
struct SheetFrame {
    SheetCancelButton* cancel = nullptr;
    QLabel* title = nullptr;
    QWidget* form = nullptr;
    QVBoxLayout* column = nullptr;
    QVBoxLayout* layout = nullptr;  // the sheet's own: bar, then the scroll area
    QScrollArea* scroll = nullptr;
};
SheetFrame sheetFrame(QDialog* sheet, std::function<void()> cancel, QPushButton* confirm = nullptr);

// A sheet's title: it asks for the width of its whole line (a wrapping label asks for much less and wraps where
// the bar has room), and wraps between words only where the bar leaves it less.
class SheetTitle : public QLabel {
public:
    explicit SheetTitle(QWidget* parent = nullptr) : QLabel(parent) {}
    QSize sizeHint() const override;
};

// The bar every sheet puts at its top: the cancel button at the leading edge, the sheet's title (headline,
// centred) between, the confirming button (none: room of the cancel button's width) at the trailing edge. The title
// keeps `titleGap` from either button and wraps between words where it has less than its line.
inline constexpr int titleGap = 12;
QHBoxLayout* sheetBar(QPushButton* cancel, QLabel* title, QPushButton* confirm);

}  // namespace FormGroup
}  // namespace tavlin
