#pragma once

#include "items/item_row.h"

#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace tavlin {

class ItemRowsModel;

// A button shown on a hovered row: the pointer's counterpart of a swipe action.
struct RowAction {
    QString id;  // handed back when pressed
    QString title;
    QString symbol;
    bool destructive = false;
    bool warning = false;  // drawn in the warning colour (destructive wins)
};

// Where the parts of one row lie, from the row's rectangle, the fonts and what it shows: the done control
// at the leading edge, the title over the second line, the icon cluster (or, while hovered, the hover
// buttons) at the trailing edge. At an accessibility text size the done control sits at the top and the
// icons on a line of their own below the texts. Computed by the delegate for painting and hit-testing alike.
struct ItemRowGeometry {
    QRect done;
    QRect title;
    QRect subtitle;  // empty without a second line
    std::vector<QRect> icons;
    std::vector<QRect> actions;

    static constexpr int padding = 8;
    static constexpr int spacing = 12;  // done control to texts
    static constexpr int iconSpacing = 8;
    static constexpr int lineSpacing = 2;
    static constexpr int stackSpacing = 4;  // texts to icons when stacked

    static ItemRowGeometry compute(const QRect& row, const QFont& font, bool hasSubtitle, int iconCount,
                                   const std::vector<QString>& actionTitles);
    // The height of a row with or without a second line (and the icon line at an accessibility size).
    static int height(const QFont& font, bool hasSubtitle);
};

// Paints the rows of an ItemRowsModel and reports presses of their parts. Scrolling paints only the rows in
// view, each from the model's cached texts.
class ItemRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ItemRowDelegate(QObject* parent = nullptr);

    // The hover buttons of a row (none by default).
    void setHoverActions(std::function<std::vector<RowAction>(int row)> actions) { hoverActions_ = std::move(actions); }
    std::vector<RowAction> hoverActions(int row) const {
        return hoverActions_ ? hoverActions_(row) : std::vector<RowAction>{};
    }

    ItemRowGeometry geometry(const QStyleOptionViewItem& option, const QModelIndex& index, bool hovered) const;
    // Shows the hover buttons on every row, hovered or not (off by default).
    void setActionsAlwaysShown(bool shown) { actionsAlwaysShown_ = shown; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void doneClicked(int row);
    void openClicked(int row);
    void actionTriggered(int row, const QString& id);

private:
    std::function<std::vector<RowAction>(int row)> hoverActions_;
    bool actionsAlwaysShown_ = false;
};

}  // namespace tavlin
