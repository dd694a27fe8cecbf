#pragma once

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavlin {

class MapCanvas;
class PlacePickerModel;
class SheetConfirmButton;

// "Напомнить по месту": binds a PlacePickerModel it owns: arrive or leave, the search with its results (or the
// places used before), "Где я сейчас", the map with its centre pin, the name and the radius. "Готово" saves
// (disabled until a place is known); the cancel button saves nothing.
class PlacePickerSheet : public QDialog {
    Q_OBJECT
public:
    PlacePickerSheet(PlacePickerModel* model, QWidget* parent = nullptr);

    PlacePickerModel* model() const { return model_; }
    QLineEdit* searchField() const { return search_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* radiusPicker() const { return radius_; }
    MapCanvas* map() const { return map_; }
    SheetConfirmButton* confirmButton() const { return confirm_; }
    QList<QPushButton*> listedButtons() const;

private:
    void refresh();

    QPointer<PlacePickerModel> model_;
    QButtonGroup* event_;
    QLineEdit* search_;
    QPushButton* current_;
    QVBoxLayout* listed_;
    MapCanvas* map_;
    QLineEdit* name_;
    QComboBox* radius_;
    SheetConfirmButton* confirm_;
};

}  // namespace tavlin
