#pragma once

#include <QDateTimeEdit>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace tavlin {

class SheetCancelButton;

namespace FormGroup {

// The framed surface of one form section (the base colour, a styled panel), as the other forms draw it.
QFrame* frame(QWidget* parent);
// A section header: subheadline size, in the placeholder colour.
QLabel* header(QWidget* parent);
// Makes a date picker show its day in the chosen language's locale (day, abbreviated month, year).
void localizeDatePicker(QDateTimeEdit* picker);
// A thin line between two rows of a section.
QFrame* separator(QWidget* parent);

// The frame of a sheet with a scrolling form: a bar with the cancel button (running `cancel`) and the centred
// title, and below it the form's column (16 inset, 4 apart) inside a scroll area that takes the rest.
struct SheetFrame {
    SheetCancelButton* cancel = nullptr;
    QLabel* title = nullptr;
    QWidget* form = nullptr;
    QVBoxLayout* column = nullptr;
    QVBoxLayout* layout = nullptr;  // the sheet's own: bar, then the scroll area
};
SheetFrame sheetFrame(QDialog* sheet, std::function<void()> cancel);

}  // namespace FormGroup
}  // namespace tavlin
