#pragma once

#include "habits/habit_history_grid.h"
#include "habits/habit_row_state.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

#include <array>

class QLabel;

namespace tavlin {

// The one-press ring of today's progress: a faint circle, the arc of today's count for two or more times a
// day, or a filled circle with a check mark when done. Its hit area is the inscribed circle.
class HabitTickButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 30;

    explicit HabitTickButton(QWidget* parent = nullptr);
    void setState(const TickState& state);
    const TickState& state() const { return state_; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    TickState state_;
};

// The five-week grid of a habit: cells from the grid's rules, laid out by its geometry for the widget's
// width under a line naming each column's weekday, each cell with its day of the month; a due day not done has
// an outline, which a day that was not due lacks. One accessible element read as the number of done days.
class HabitGridWidget : public QWidget {
    Q_OBJECT
public:
    explicit HabitGridWidget(QWidget* parent = nullptr);
    void setCells(const std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days>& cells, const QString& label);
    const std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days>& cells() const { return cells_; }
    // The weekday written over each column, in the interface language ("пн", "Mon").
    QStringList columnTitles() const;
    const HabitHistoryGrid::Geometry& geometry() const { return geometry_; }
    // The height the grid may take, its weekday line included: its rows give up height for it, down to what a
    // day's number needs (less room is overflowed); none gives them their full height.
    void setRoom(std::optional<double> height);
    // The height a row keeps at least.
    double leastCellHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int headerHeight() const;
    // How high a cell may be in the room given.
    double cellHeightLimit() const;
    void layOut();

    std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days> cells_{};
    HabitHistoryGrid::Geometry geometry_;
    std::optional<double> room_;
};

// A symbol of the table drawn as a label's picture (no picture for a name outside the table).
void setSymbol(QLabel* label, const QString& symbol, int side, const QColor& tint);

}  // namespace tavlin
