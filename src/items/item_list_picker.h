#pragma once

#include <QWidget>

#include <vector>

#include "records/tavlin_list.h"

class QComboBox;
class QLabel;

namespace tavlin {

class ItemEditorModel;

// The item editor's list chooser: "Список" with "Без списка" and the user lists in their order (symbol and
// title as typed), bound to the editor's edited list. Choosing writes nothing; Save moves the item.
class ItemListPicker : public QWidget {
    Q_OBJECT
public:
    ItemListPicker(ItemEditorModel& editor, QWidget* parent = nullptr);

    QComboBox* box() const { return box_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void rebuild();

    ItemEditorModel& editor_;
    QLabel* label_;
    QComboBox* box_;
    std::vector<TavlinList> shown_;
    bool syncing_ = false;
};

}  // namespace tavlin
