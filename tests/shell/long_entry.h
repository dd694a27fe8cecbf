#pragma once

#include "app/app_model.h"
#include "qt_environment.h"
#include "shell/main_window_model.h"

namespace tavlin::testsupport {

// Adds a list and, in it, a task whose title is long, and opens the task in the inspector beside the list's page.
// The editor is made as the model opens it; the caller waits for it as its window needs.
inline void openLongEntryBesideItsList(TavlinStore& store, AppModel& model, MainWindowModel& main) {
    TavlinList list;
    list.id = EntityID::generate(store.now());
    list.title = QStringLiteral("Покупки и дела");
    store.createList(list);
    Item item;
    item.id = EntityID::generate(store.now() + 1);
    item.kind = ItemKind::task;
    item.title = QStringLiteral("Позвонить маме о подарке на день рождения");
    item.createdAt = store.now();
    item.listId = list.id;
    item = store.createItem(item);
    settle();
    main.select(WindowSection::list(list.id));
    main.setShowInspector(true);
    model.open(Occurrence(item), &main.openItem());
}

}  // namespace tavlin::testsupport
