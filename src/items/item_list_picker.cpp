/*
 * Keeps a combo box in step with the list chosen in an ItemEditorModel, in both directions. A
 * user's pick goes to the model through setListId; the model's changed signal comes back through
 * sync, which moves the selection, or calls rebuild when the lists differ from the copy last
 * shown. An appearance or language change also rebuilds, since icons and texts are fixed when
 * entries are added. syncing_ marks the stretches in which code, not the user, alters the box.
 */
#include "items/item_list_picker.h"

#include "app/app_model.h"
#include "app/list_title.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "items/item_editor_model.h"
#include "items/lists_page_model.h"
#include "items/row_style.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace tavlin {

ItemListPicker::ItemListPicker(ItemEditorModel& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), label_(new QLabel(this)), box_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addStretch(1);
    // A long list title never widens the form: the box shows what fits and the popup shows it whole.
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(12);
    layout->addWidget(box_);
    label_->setBuddy(box_);
    connect(box_, &QComboBox::activated, this, [this](int index) {
        if (syncing_ || index < 0) return;
        const QString id = box_->itemData(index).toString();
        // The first entry carries an empty id, which becomes nullopt: no list.
        editor_.setListId(id.isEmpty() ? std::nullopt : EntityID::fromString(id));
    });
    connect(&editor_, &ItemEditorModel::changed, this, &ItemListPicker::sync);
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ItemListPicker::rebuild);
    rebuild();
}

void ItemListPicker::rebuild() {
    syncing_ = true;
    shown_ = editor_.lists();
    box_->clear();
    label_->setText(localized("Список"));
    box_->setAccessibleName(localized("Список"));
    box_->addItem(localized("Без списка"), QString());
    const QColor tint = Palette::accent();
    // The titles are the person's own: QComboBox shows item texts as plain text.
    const std::optional<EntityID> birthdays = editor_.appModel() ? editor_.appModel()->birthdaysListId() : std::nullopt;
    for (const TavlinList& list : shown_)
        box_->addItem(RowStyle::icon(ListsPageModel::symbol(list), tint), shownListTitle(list, birthdays),
                      list.id.string());
    syncing_ = false;
    sync();
}

void ItemListPicker::sync() {
    // rebuild ends by calling sync again; shown_ was just taken from the same editor, so the
    // second comparison matches and the calls end.
    if (editor_.lists() != shown_) {
        rebuild();
        return;
    }
    syncing_ = true;
    const std::optional<EntityID>& listId = editor_.listId();
    const int index = listId ? box_->findData(listId->string()) : 0;
    // An id that no entry carries gives -1 and selects the first entry, leaving the editor's value
    // as it is.
    box_->setCurrentIndex(index < 0 ? 0 : index);
    syncing_ = false;
}

void ItemListPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

}  // namespace tavlin
