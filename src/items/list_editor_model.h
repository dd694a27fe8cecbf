#pragma once

#include "app/app_model.h"
#include "items/list_editor_target.h"

#include <QObject>
#include <QPointer>

namespace tavlin {

// The list editor: creates a list or changes the title and symbol of one. It closes (signal `closed`) only
// after its write succeeded; a failed write is reported through the application model and the editor stays
// open with what was typed. At most one write per editor is under way. GUI thread only.
class ListEditorModel : public QObject {
    Q_OBJECT
public:
    ListEditorModel(AppModel* model, ListEditorTarget target, QObject* parent = nullptr);

    const ListEditorTarget& target() const { return target_; }
    // "Новый список" or "Список".
    QString windowTitle() const;
    // The new-list editor puts the keyboard focus in the title field; the rename editor leaves it.
    bool focusesTitle() const { return target_.isNew(); }

    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const QString& icon() const { return icon_; }
    void setIcon(const QString& icon);

    // The title without spaces and tabs at both ends (line breaks stay).
    QString trimmedTitle() const;
    bool canSave() const { return !trimmedTitle().isEmpty(); }
    bool isSaving() const { return saving_; }

    // Writes the list (nothing while a save runs or the title is blank). A rename sets on the stored list only
    // the title and symbol that differ from the list as it was opened, so changes made elsewhere meanwhile
    // (colour, position, the other field) stay. A new list is numbered after the last live one.
    void save();
    // Submitting the title field: saves when the title can be saved, else nothing.
    void submit();

Q_SIGNALS:
    void titleChanged();
    void iconChanged();
    void savingChanged();
    void closed();

private:
    QPointer<AppModel> model_;
    ListEditorTarget target_;
    QString title_;
    QString icon_;
    bool saving_ = false;
};

}  // namespace tavlin
