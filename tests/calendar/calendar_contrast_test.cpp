// The calendar's screens as painted, in both schemes: every widget text reads (4.5:1) and every control's outline
// stands out (3:1); in the month, neighbouring day cells are bounded (3:1 between them, so the titles of two days
// do not run together) and the "+N" of the entries left out reads on the chosen day's tint as well as on any
// other day.
#include "calendar_fixture.h"

#include "calendar/calendar_view.h"
#include "calendar/month_view.h"

#include "support/item_row_contrast.h"

#include <map>

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

class CalendarContrast : public CalendarFixture {
protected:
    std::unique_ptr<CalendarView> open(CalendarMode mode) {
        window_->mode = mode;
        auto view = std::make_unique<CalendarView>(model_.get(), window_.get(), environment(), settings_.get());
        view->resize(1000, 700);
        view->show();
        return view;
    }
};

TEST_F(CalendarContrast, EveryMode) {
    create(QStringLiteral("Отчёт по проекту"), berlinAt(2026, 12, 7, 9));
    create(QStringLiteral("Позвонить маме"), berlinAt(2026, 12, 7, 12), 30, ItemKind::reminder);
    inBothSchemes([&] {
        for (const CalendarMode mode : {CalendarMode::day, CalendarMode::week, CalendarMode::month}) {
            SCOPED_TRACE(int(mode));
            auto view = open(mode);
            ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 2; }));
            settle();
            expectNothingFaintWithRows(view.get());
        }
    });
}

TEST_F(CalendarContrast, MonthCellsAreBoundedAndTheirCountReadsOnTheChosenDay) {
    // Today (the chosen day, on its tint) and the day after next hold more than their cells show; the next day
    // has a title of its own.
    for (int hour = 8; hour < 14; ++hour) {
        create(QStringLiteral("Дело"), berlinAt(2026, 12, 7, hour), 30);
        create(QStringLiteral("Дело"), berlinAt(2026, 12, 9, hour), 30);
    }
    create(QStringLiteral("Купить молоко"), berlinAt(2026, 12, 8, 9), 30, ItemKind::reminder);
    inBothSchemes([&] {
        auto view = open(CalendarMode::month);
        ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 13; }));
        settle();
        MonthGridView* grid = view->monthView()->grid();
        grid->repaint();
        const QImage picture = pictureOf(grid);
        std::map<int64_t, double> counts;  // the reading of each "+N" by its day of the month
        // Between two neighbouring days, across and down, something that stands 3:1 against the days' ground.
        const auto boundary = [&](QPointF from, QPointF to) {
            const QColor ground = groundAround(picture, QRectF(from, to).toAlignedRect().adjusted(-1, -1, 1, 1));
            double strongest = 1.0;
            for (double t = 0; t <= 1.0; t += 0.1) {
                const QPoint at = (from + (to - from) * t).toPoint();
                strongest = std::max(strongest, contrastRatio(picture.pixelColor(at), ground));
            }
            return strongest;
        };
        for (int i = 0; i < int(grid->cells().size()); ++i) {
            const QRectF cell = grid->cellRect(i);
            SCOPED_TRACE(grid->cells()[size_t(i)].day.day);
            if (i % 7 != 6) {
                const QRectF next = grid->cellRect(i + 1);
                const double y = cell.top() + cell.height() * 0.75;
                EXPECT_GE(boundary({cell.right() - 2, y}, {next.left() + 2, y}), 3.0);
            }
            if (i + 7 < int(grid->cells().size())) {
                const QRectF below = grid->cellRect(i + 7);
                const double x = cell.left() + cell.width() * 0.25;
                EXPECT_GE(boundary({x, cell.bottom() - 2}, {x, below.top() + 2}), 3.0);
            }
            if (grid->cells()[size_t(i)].more > 0) {
                // "+N" ends the last line at the cell's right: the only text there, the titles being short.
                const QRect area = cell.toAlignedRect();
                const QRect count(area.right() - 26, area.top() + area.height() / 2, 22, area.height() / 2 - 2);
                const double ratio = readingContrast(picture, count);
                EXPECT_GE(ratio, 4.5);
                counts[grid->cells()[size_t(i)].day.day] = ratio;
            }
        }
        ASSERT_EQ(counts.size(), 2u);
        // The tint under the chosen day leaves its count no fainter than the count of a day without one: small
        // text loses some of its ink to antialiasing, and what reads on the window must read on the tint.
        EXPECT_GE(counts[7], counts[9]);
    });
}

}  // namespace
