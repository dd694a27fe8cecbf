#pragma once

#include "app/app_model.h"
#include "app/screen_registry.h"
#include "app/time_texts.h"
#include "items/item_row.h"

#include <QAbstractListModel>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

// One row of a list of items: the occurrence, the form of its second line and its attachment kinds.
struct ItemRowEntry {
    Occurrence occurrence;
    ItemRow::Detail detail = ItemRow::Detail::dateTime;
    std::vector<AttachmentKind> attachmentKinds;
    bool operator==(const ItemRowEntry&) const = default;
};

// The rows of a list of items for a QListView and ItemRowDelegate: the today and inbox lists, the day of the
// month view and the list contents all show their occurrences through it. `setRows` diffs the new rows
// against the shown ones by occurrence id (removes, moves, inserts, changes), so scroll position and
// selection stay. Texts are made when a row is first painted and kept until its occurrence or the language
// changes. The row actions run through the application model. GUI thread only.
class ItemRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        OccurrenceIdRole = Qt::UserRole + 1,  // QString
        TitleRole,                            // QString, shown as plain text
        SubtitleRole,                         // QString, empty for none
        DoneRole,                             // bool: status done
        SeriesRole,                           // bool: a series row (no done button)
        InspectedRole,                        // bool: the occurrence shown in the inspector
        DoneLabelRole,                        // QString: accessible name of the done control
    };

    explicit ItemRowsModel(AppModel* model, QObject* parent = nullptr);

    // Replaces the rows, keeping the identity of rows whose occurrence id stays.
    void setRows(std::vector<ItemRowEntry> rows);
    const std::vector<ItemRowEntry>& rows() const { return rows_; }
    const ItemRowEntry& entry(int row) const { return rows_.at(static_cast<size_t>(row)); }
    int rowOf(const QString& occurrenceId) const;

    // The main window's open action (absent: rows open as the item sheet) and the id of the inspected occurrence.
    void setOpenItem(std::optional<OpenItemAction> action) { openItem_ = std::move(action); }
    void setInspectedId(std::optional<QString> id);
    const std::optional<QString>& inspectedId() const { return inspectedId_; }
    // Rows shown in a main window: they open in its inspector and follow its inspected occurrence.
    void followWindow(WindowContext& window);

    // What each row shows: the done control, the second line and the icon cluster.
    ItemRow::Symbol doneControl(int row) const { return ItemRow::doneControl(entry(row).occurrence); }
    QString subtitle(int row) const;
    const std::vector<ItemRow::Symbol>& icons(int row) const;

    // The row actions: clicking the row opens the occurrence; the done control, its hover button, the menu
    // entry and the key toggle its done state (nothing for a series row).
    void open(int row) const;
    void toggleDone(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Cache {
        std::optional<QString> subtitle;
        std::optional<std::vector<ItemRow::Symbol>> icons;
    };
    void forgetTexts();
    // The occurrence id of a row, made when first asked for and kept with the row.
    const QString& idAt(size_t row) const;
    // Puts a new value of the same row in place, with its texts made again, when it differs.
    void replaceRow(size_t row, ItemRowEntry&& entry);

    QPointer<AppModel> model_;
    std::vector<ItemRowEntry> rows_;
    mutable std::vector<Cache> cache_;
    mutable std::vector<QString> ids_;  // null until made
    std::optional<OpenItemAction> openItem_;
    std::optional<QString> inspectedId_;
    mutable std::optional<TextContext> currentContext_;
};

}  // namespace tavlin
