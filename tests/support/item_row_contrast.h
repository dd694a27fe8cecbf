#pragma once

#include "items/item_list_view.h"
#include "items/item_row_delegate.h"
#include "support/screen_contrast.h"

#include <QStyleOptionViewItem>

namespace tavlin::testsupport {

// The texts the rows of `list` paint themselves (title, second line, hover buttons) in `picture` of `root`,
// against what lies behind each: the faint ones.
inline QList<Faint> faintRowTexts(const QImage& picture, QWidget* root, ItemListView* list) {
    QList<Faint> faint;
    if (!list->isVisibleTo(root)) return faint;
    const QPoint origin = list->viewport()->mapTo(root, QPoint(0, 0));
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        // Scrolled (partly) out of sight, of the list or of a page around it.
        if (!list->viewport()->visibleRegion().boundingRect().contains(option.rect)) continue;
        option.font = list->font();
        // Laid out as with its hover buttons shown: the texts keep clear of them (some lists always show them).
        const ItemRowGeometry g = list->rowDelegate()->geometry(option, index, true);
        const QString title = list->rows()->entry(row).occurrence.stored().title;
        const auto measure = [&](const QRect& area, const QString& part) {
            if (area.isEmpty()) return;
            const double ratio = readingContrast(picture, area.translated(origin));
            if (ratio < readableText)
                faint.append({QStringLiteral("row \"%1\" %2").arg(title, part), ratio, readableText});
        };
        measure(g.title, QStringLiteral("title"));
        measure(g.subtitle, QStringLiteral("second line"));
    }
    return faint;
}

// Expects every widget text and outline of `root`, and every text the rows of its item lists paint, to read.
inline void expectNothingFaintWithRows(QWidget* root) {
    QList<Faint> faint = faintParts(root);
    const QImage picture = pictureInWindow(root);
    for (ItemListView* list : root->findChildren<ItemListView*>()) faint += faintRowTexts(picture, root, list);
    EXPECT_TRUE(faint.isEmpty()) << listed(faint).toStdString();
}

}  // namespace tavlin::testsupport
