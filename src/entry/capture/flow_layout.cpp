/*
 * Places items in wrapping lines, with the line breaking kept in static functions that work on
 * plain sizes. Both measuring and placing go through arrange, so the height promised for a width
 * is the height the placed items take. The layout itself only collects its items' sizes and passes
 * them on.
 */
#include "entry/capture/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace tavlin {

// Greedy: an item joins the current line if it fits with its gap, otherwise it starts the next.
// With width 100, spacing 8 and items 40, 50 and 30 wide, the first two use 40 + 8 + 50 = 98; the
// third would need 136 and wraps.
std::vector<FlowLayout::Row> FlowLayout::arrange(int width, const std::vector<QSize>& sizes, int spacing) {
    std::vector<Row> rows;
    Row current;
    for (int index = 0; index < int(sizes.size()); ++index) {
        // Capped at the line's width, so an oversized item fills one line and does not overflow
        // it.
        const int w = std::min(sizes[size_t(index)].width(), width);
        int gap = 0;
        if (!current.indices.empty()) {
            if (current.width + spacing + w <= width) {
                gap = spacing;
            } else {
                rows.push_back(current);
                current = Row{};
            }
        }
        current.height = std::max(current.height, sizes[size_t(index)].height());
        current.indices.push_back(index);
        current.width += w + gap;
    }
    if (!current.indices.empty()) rows.push_back(current);
    return rows;
}

QSize FlowLayout::measure(std::optional<int> proposedWidth, const std::vector<QSize>& sizes, int spacing) {
    int available = 0;
    if (proposedWidth) {
        available = *proposedWidth;
    } else {
        // With no width proposed, the widest item sets the line width, and narrower ones may still
        // share a line.
        for (const QSize& size : sizes) available = std::max(available, size.width());
    }
    const std::vector<Row> rows = arrange(available, sizes, spacing);
    int height = 0;
    int used = 0;
    for (const Row& row : rows) {
        height += row.height;
        used = std::max(used, row.width);
    }
    if (!rows.empty()) height += spacing * int(rows.size() - 1);
    const int width = std::min(std::max(used, available), proposedWidth.value_or(used));
    return {width, height};
}

std::vector<QRect> FlowLayout::place(const QRect& bounds, const std::vector<QSize>& sizes, int spacing) {
    std::vector<QRect> rects(sizes.size());
    int y = bounds.top();
    for (const Row& row : arrange(bounds.width(), sizes, spacing)) {
        int x = bounds.left();
        for (int index : row.indices) {
            const QSize& ideal = sizes[size_t(index)];
            // The same cap as in arrange; the two must agree or the items would leave their lines.
            const int w = std::min(bounds.width(), ideal.width());
            rects[size_t(index)] = QRect(x, y, w, ideal.height());
            x += w + spacing;
        }
        y += row.height + spacing;
    }
    return rects;
}

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// A layout owns the items added to it. The widgets behind them belong to their parent and are not
// deleted here.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // Null past the end is what stops loops that take item 0 until nothing is left.
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSize> FlowLayout::itemSizes() const {
    std::vector<QSize> sizes;
    sizes.reserve(size_t(items_.size()));
    for (QLayoutItem* item : items_) {
        // A hidden widget takes no place.
        sizes.push_back(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    return measure(width, itemSizes(), spacing_).height();
}

QSize FlowLayout::sizeHint() const {
    return measure(std::nullopt, itemSizes(), spacing_);
}

QSize FlowLayout::minimumSize() const {
    // Narrow enough for the widest item alone; heightForWidth gives the height.
    int widest = 0;
    for (const QSize& size : itemSizes()) widest = std::max(widest, size.width());
    // The cap lets a long chip be narrowed by its row and keeps it from forcing the window wide.
    return {std::min(widest, 120), 0};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const std::vector<QRect> rects = place(rect, itemSizes(), spacing_);
    for (int i = 0; i < items_.size(); ++i) items_[i]->setGeometry(rects[size_t(i)]);
}

}  // namespace tavlin
