#pragma once

#include "calendar/painted_accessible.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavlin {

class CalendarPageModel;
class ItemListView;
class ItemRowsModel;

// The month's grid: weekday captions and 42 day cells with the day number (circled today, dimmed outside the
// month), the day's entries (where a cell is wide enough, one line per entry that fits: a kind-coloured dot and
// the title, the last line ending in "+N" for those left out; in narrower cells up to three kind-coloured dots),
// the selection tint and the day-off hatching. A click reports the
// day to the page; the context menu is the day menu. Geometry and hit-testing are computed on resize.
// For assistive technology each cell is a button named by its full date, valued by its number of entries.
class MonthGridView : public QWidget, public PaintedElements {
    Q_OBJECT
public:
    explicit MonthGridView(CalendarPageModel* page, QWidget* parent = nullptr);

    void refresh();
    // The day under a point, none between or outside the cells.
    std::optional<LocalDate> dayAt(QPointF point) const;
    QRectF cellRect(int index) const;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    // One entry line of a cell: its kind's dot and its title, cut to the cell's width.
    struct Line {
        ItemKind kind = ItemKind::note;
        QString title;
    };
    // What a cell shows: its dots' kinds, or its entry lines with the number of entries left out, and its
    // accessible value. Lines are laid out on data and size changes.
    struct Cell {
        LocalDate day;
        std::vector<ItemKind> dots;
        std::vector<Line> lines;
        int more = 0;
        int count = 0;
        bool inMonth = true;
        QString accessibleName;
        QString accessibleValue;
    };
    const std::vector<Cell>& cells() const { return cells_; }

    int paintedCount() const override { return int(cells_.size()); }
    Element paintedElement(int index) const override;
    void pressPainted(int index) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double captionHeight() const;
    double cellHeight() const;
    double circleSide() const;
    // Fills each cell's entry lines for the current width (none where the cells are too narrow for titles).
    void layoutLines();

    QPointer<CalendarPageModel> page_;
    std::vector<Cell> cells_;
    QStringList captions_;
    std::vector<std::vector<Occurrence>> entries_;  // per cell, in the page's order
    double scale_ = 1;
};

// The month mode: the grid, then the selected day's date with "Открыть день" and its entries as item rows
// ("Ничего не запланировано" without any).
class MonthView : public QWidget {
    Q_OBJECT
public:
    MonthView(CalendarPageModel* page, QWidget* parent = nullptr);
    void refresh();

    MonthGridView* grid() const { return grid_; }
    ItemRowsModel* rows() const { return rows_; }
    QLabel* dayTitle() const { return dayTitle_; }
    QLabel* emptyLine() const { return empty_; }
    QPushButton* openDayButton() const { return openDay_; }

private:
    QPointer<CalendarPageModel> page_;
    MonthGridView* grid_;
    QLabel* dayTitle_;
    QPushButton* openDay_;
    QLabel* empty_;
    ItemRowsModel* rows_;
    ItemListView* list_;
};

}  // namespace tavlin
