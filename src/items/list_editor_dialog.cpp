/*
 * Builds the sheet for one list and ties its widgets to a ListEditorModel that it owns as a child.
 * Typing and clicking a symbol write to the model; the model's change signals come back through
 * sync, which updates the Save button and the checked cell. Texts, symbol images and colours are
 * set in retranslate, which runs at construction and again when the language, palette or
 * appearance changes. Save leaves the sheet open until the model emits closed, which accepts the
 * dialog, while Cancel rejects it directly.
 */
#include "items/list_editor_dialog.h"

#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "items/row_style.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

ListEditorDialog::ListEditorDialog(AppModel* model, ListEditorTarget target, QWidget* parent)
    : QDialog(parent),
      model_(new ListEditorModel(model, std::move(target), this)),
      titleField_(new QLineEdit(this)),
      iconHeader_(FormGroup::header(this)),
      icons_(new QButtonGroup(this)),
      saveButton_(new SheetConfirmButton(
          "Сохранить", [this] { model_->save(); }, this)),
      cancelButton_(new SheetCancelButton([this] { reject(); }, this)) {
    setWindowModality(Qt::WindowModal);
    setMinimumSize(380, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sheetTitle_ = new FormGroup::SheetTitle(this);
    layout->addLayout(FormGroup::sheetBar(cancelButton_, sheetTitle_, saveButton_));
    auto* form = new QVBoxLayout;
    form->setContentsMargins(16, 8, 16, 16);
    layout->addLayout(form, 1);
    titleField_->setText(model_->title());
    form->addWidget(titleField_);
    form->addSpacing(8);
    form->addWidget(iconHeader_);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QStringList& names = ListIcons::all();
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QToolButton(this);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setFixedSize(44, 44);
        cell->setIconSize(QSize(26, 26));
        cell->setAccessibleName(names[i]);
        // The button id is the symbol's index in ListIcons::all(); the click handler, sync and
        // retranslate depend on that match.
        icons_->addButton(cell, i);
        // Six cells to a row: index 7 lands in row 1, column 1.
        grid->addWidget(cell, i / 6, i % 6);
    }
    icons_->setExclusive(true);
    form->addLayout(grid);
    form->addStretch(1);

    // Unlike textChanged, textEdited is not emitted by setText, so only the user's typing reaches
    // the model.
    connect(titleField_, &QLineEdit::textEdited, model_, &ListEditorModel::setTitle);
    connect(titleField_, &QLineEdit::returnPressed, model_, &ListEditorModel::submit);
    connect(icons_, &QButtonGroup::idClicked, this, [this](int id) { model_->setIcon(ListIcons::all().value(id)); });
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ListEditorDialog::retranslate);
    connect(model_, &ListEditorModel::titleChanged, this, &ListEditorDialog::sync);
    connect(model_, &ListEditorModel::iconChanged, this, &ListEditorDialog::sync);
    connect(model_, &ListEditorModel::closed, this, &QDialog::accept);
    // Needs the cells to be in the group already, since retranslate uses each button without a
    // null check.
    retranslate();
    sync();
}

// Brings the widgets in line with the model. An icon that is not offered gives index -1, for which
// the group has no button, so no cell gets checked. setChecked does not emit idClicked, so this
// cannot loop back into setIcon.
void ListEditorDialog::sync() {
    saveButton_->setEnabled(model_->canSave());
    const int chosen = static_cast<int>(ListIcons::all().indexOf(model_->icon()));
    if (QAbstractButton* button = icons_->button(chosen)) button->setChecked(true);
}

void ListEditorDialog::retranslate() {
    setWindowTitle(model_->windowTitle());
    sheetTitle_->setText(model_->windowTitle());
    titleField_->setPlaceholderText(localized("Название"));
    titleField_->setAccessibleName(localized("Название"));
    iconHeader_->setText(localized("Значок"));
    // The symbols in the tint colour; the chosen cell on a rounded accent fill at 20 % inside a ring of the
    // selection colour, which stands out from the sheet as a chosen control does.
    const QColor accent = Palette::accent();
    const QString style = QStringLiteral(
                              "QToolButton { border: 2px solid transparent; border-radius: 10px; } "
                              "QToolButton:checked { background: rgba(%1, %2, %3, 51); border-color: %4; }")
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue())
                              .arg(ControlColors::selectedFill(palette()).name());
    const QStringList& names = ListIcons::all();
    for (int i = 0; i < names.size(); ++i) {
        QAbstractButton* cell = icons_->button(i);
        // The colour is drawn into the icon and written into the style text, so both must be made
        // anew when the accent changes.
        cell->setIcon(RowStyle::icon(names[i], accent));
        cell->setStyleSheet(style);
    }
}

void ListEditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (model_->focusesTitle()) titleField_->setFocus(Qt::OtherFocusReason);
}

void ListEditorDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace tavlin
