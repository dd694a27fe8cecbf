/*
 * Holds the title and symbol being edited for one list and turns them into one store write. save
 * copies the values into a StoreOperation, which either edits the fields that differ from the
 * opened list or creates a new list, and a coroutine passes it to AppModel::run. Success emits
 * closed; failure clears saving_ so that another save can follow.
 */
#include "items/list_editor_model.h"

#include "app/localized.h"
#include "store/field_edits.h"

#include <QCoroTask>

#include <algorithm>
#include <memory>

namespace tavlin {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

ListEditorModel::ListEditorModel(AppModel* model, ListEditorTarget target, QObject* parent)
    : QObject(parent), model_(model), target_(std::move(target)), icon_(ListIcons::all().front()) {
    // A list without an icon keeps the default symbol set above, so saving it stores that symbol
    // explicitly.
    if (target_.list) {
        title_ = target_.list->title;
        if (!target_.list->icon.isEmpty()) icon_ = target_.list->icon;
    }
}

QString ListEditorModel::windowTitle() const {
    return target_.isNew() ? localized("Новый список") : localized("Список");
}

void ListEditorModel::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    Q_EMIT titleChanged();
}

void ListEditorModel::setIcon(const QString& icon) {
    if (icon == icon_) return;
    icon_ = icon;
    Q_EMIT iconChanged();
}

// Moves both ends inward past blanks: "  ab" with a trailing tab has size 5, first stops at 2,
// last at 4, and mid(2, 2) gives "ab". A title of blanks only ends with first equal to last and
// gives an empty string, which canSave refuses.
QString ListEditorModel::trimmedTitle() const {
    qsizetype first = 0;
    qsizetype last = title_.size();
    while (first < last && isBlank(title_[first])) ++first;
    while (last > first && isBlank(title_[last - 1])) --last;
    return title_.mid(first, last - first);
}

void ListEditorModel::submit() {
    if (canSave()) save();
}

void ListEditorModel::save() {
    if (saving_ || !canSave() || !model_) return;
    saving_ = true;
    Q_EMIT savingChanged();

    // The operation captures copies, not this, so it stays valid if the editor is destroyed before
    // it runs.
    const QString title = trimmedTitle();
    const QString icon = icon_;
    StoreOperation operation;
    if (const auto& list = target_.list) {
        const EntityID id = list->id;
        const std::optional<QString> newTitle = title != list->title ? std::optional(title) : std::nullopt;
        const std::optional<QString> newIcon = icon != list->icon ? std::optional(icon) : std::nullopt;
        operation = [id, newTitle, newIcon](const TavlinStore& store) {
            FieldEdits::editList(store, id, [&](TavlinList& stored) {
                if (newTitle) stored.title = *newTitle;
                if (newIcon) stored.icon = *newIcon;
            });
        };
    } else {
        operation = [title, icon](const TavlinStore& store) {
            const std::vector<TavlinList> lists = store.lists();
            // One above the highest sort: 0, 1, 5 give 6, and an empty store gives 0.
            int64_t sort = 0;
            if (!lists.empty()) {
                sort = std::max_element(lists.begin(), lists.end(),
                                        [](const auto& a, const auto& b) { return a.sort < b.sort; })
                           ->sort +
                       1;
            }
            const Instant now = store.now();
            TavlinList list;
            list.id = EntityID::generate(now);
            list.title = title;
            list.icon = icon;
            list.sort = sort;
            list.updatedAt = now;
            store.createList(list);
        };
    }
    // The task may outlive the editor: it holds only guarded pointers.
    [](QPointer<ListEditorModel> self, QPointer<AppModel> model, StoreOperation op) -> QCoro::Task<void> {
        // The pointers and the operation come in as parameters because those live in the coroutine
        // frame; captures would be lost with the temporary lambda at the first suspension.
        const bool ok = co_await model->run(std::move(op));
        if (!self) co_return;
        if (ok) {
            // saving_ stays true here, so a further save before the sheet is gone does nothing.
            Q_EMIT self->closed();
        } else {
            self->saving_ = false;
            Q_EMIT self->savingChanged();
        }
    }(this, model_, std::move(operation));
}

}  // namespace tavlin
