#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

#include <optional>
#include <vector>

namespace tavlin {

// Lays its items out left to right in lines that wrap, top-aligned, `spacing` apart both ways. An item is
// never stretched or split: one wider than the line gets a line of its own, at the line's width.
class FlowLayout : public QLayout {
public:
    // One line: the items' positions, the width they use with the gaps, and the tallest item's height.
    struct Row {
        std::vector<int> indices;
        int width = 0;
        int height = 0;
        bool operator==(const Row&) const = default;
    };

    // Breaks items of the given ideal sizes into lines of at most `width`.
    static std::vector<Row> arrange(int width, const std::vector<QSize>& sizes, int spacing);
    // The size the items need: with a proposed width, that width; without one, the widest line (each line
    // counted at the widest item). Height 0 without items.
    static QSize measure(std::optional<int> proposedWidth, const std::vector<QSize>& sizes, int spacing);
    // Each item's rectangle inside `bounds`.
    static std::vector<QRect> place(const QRect& bounds, const std::vector<QSize>& sizes, int spacing);

    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    int spacing() const override { return spacing_; }
    void setSpacing(int spacing) override { spacing_ = spacing; }

private:
    std::vector<QSize> itemSizes() const;

    QList<QLayoutItem*> items_;
    int spacing_;
};

}  // namespace tavlin
