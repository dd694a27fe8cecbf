// The calendar screen at scale, on the store's occurrence benchmark data (2,000 repeating and 20,000 one-off items,
// Europe/Berlin): applying a new week and a new month to the screen on the GUI thread (occurrences sorted into
// days once per value, then the grid laid out), beside the same month with every cell filtering the whole list
// itself; painting the visible week and the month grid; one mouse move of a drag (the handler and the repaint of
// the old and new card rectangles only). Prints the median of several rounds, in milliseconds.
// Usage: screen_bench [rounds]

#include "app/app_model.h"
#include "calendar/calendar_math.h"
#include "calendar/calendar_page_model.h"
#include "calendar/calendar_view.h"
#include "calendar/month_view.h"
#include "calendar/timeline_column_view.h"
#include "calendar/timeline_grid.h"
#include "occurrence_bench_data.h"
#include "records/iso8601.h"
#include "records/occurrence_exception.h"
#include "store/tavlin_store.h"
#include "store_bench_support.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <vector>

using namespace tavlin;

namespace {

using bench::bindText;
using bench::check;
using bench::columnInstant;
using bench::idNumber;
using bench::median;
using bench::timed;

void render(QWidget* widget, const QRect& area) {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image, QPoint(), QRegion(area));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir folder;
    const Calendar calendar = *Calendar::named(QStringLiteral("Europe/Berlin"));
    const Instant now = Instant::fromUnixSeconds(1'760'000'000);
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    TavlinStore store(folder.filePath(QStringLiteral("bench.sqlite")), [now] { return now; });
    bench::fillOccurrenceData(store, calendar, today, now);

    // The screen without a store of its own: values are handed to it as its observations would.
    AppModel model(AppModel::Opened{std::nullopt, std::nullopt, QStringLiteral("bench")});
    QSettings settings(folder.filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat);
    const Instant at = today.startOfDay(calendar) + 10.5 * 3600;
    CalendarEnvironment environment{[calendar] { return calendar; }, [at] { return at; }};
    CalendarView view(&model, nullptr, environment, &settings);
    CalendarPageModel& page = *view.page();
    view.resize(1180, 720);
    page.setMode(CalendarMode::week);
    view.show();
    QCoreApplication::processEvents();

    const auto range = [&](CalendarMode mode, const LocalDate& selected) {
        page.setMode(mode);
        page.select(selected);
        const std::vector<LocalDate> days = page.visibleDays();
        return store.scheduledOccurrences(days.front().adding(-1, calendar), days.back().adding(1, calendar), calendar);
    };
    // Two weeks and two months, applied in turn so that every round is a new value.
    const std::vector<Occurrence> weeks[2] = {range(CalendarMode::week, today),
                                              range(CalendarMode::week, today.plus(7))};
    const std::vector<Occurrence> months[2] = {range(CalendarMode::month, today),
                                               range(CalendarMode::month, CalendarMath::addingMonths(1, today))};
    std::printf("occurrences observed: week %zu, month %zu\n", weeks[0].size(), months[0].size());

    // Parts of the week, for finding where the time goes.
    {
        std::vector<double> gridOnly, headerPaint, columnsPaint;
        page.setMode(CalendarMode::week);
        page.select(today);
        page.applyItems(weeks[0]);
        QCoreApplication::processEvents();
        for (int round = 0; round < rounds; ++round) {
            gridOnly.push_back(timed(1, [&] { view.weekGrid()->refresh(); }) * 1000);
            QCoreApplication::processEvents();
            headerPaint.push_back(
                timed(1, [&] { render(view.weekGrid()->header(), view.weekGrid()->header()->rect()); }) * 1000);
            QWidget* viewport = view.weekGrid()->scrollArea()->viewport();
            columnsPaint.push_back(timed(1, [&] { render(viewport, viewport->rect()); }) * 1000);
        }
        std::printf(
            "  week parts: the grid laid out again %.2f ms, its header painted %.2f ms, its timeline painted "
            "%.2f ms\n",
            median(gridOnly), median(headerPaint), median(columnsPaint));
    }

    std::vector<double> weekApply, weekPaint, weekRepaint, monthApply, monthPerCell, monthPaint, move, moveRepaint;
    page.setMode(CalendarMode::week);
    page.select(today);
    for (int round = 0; round < rounds; ++round) {
        weekApply.push_back(timed(1, [&] { page.applyItems(weeks[round % 2]); }) * 1000);
        // Layout settled, nothing painted yet: the first paint of the new week, then the same week painted again
        // (a scroll, a hover, the now line).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        weekPaint.push_back(timed(1, [&] { render(view.weekGrid(), view.weekGrid()->rect()); }) * 1000);
        weekRepaint.push_back(timed(1, [&] { render(view.weekGrid(), view.weekGrid()->rect()); }) * 1000);
        QCoreApplication::processEvents();
    }

    // One drag in the week: the first movable block of today's column, moved step by step.
    page.applyItems(weeks[0]);
    QCoreApplication::processEvents();
    TimelineColumnView* column = nullptr;
    const TimelineColumnModel::Block* block = nullptr;
    for (TimelineColumnView* c : view.weekGrid()->columns()) {
        for (const auto& b : c->model().blocks()) {
            if (TimelineBlock::isMovable(b.entry) && b.frame.width() > 4) {
                column = c;
                block = &b;
                break;
            }
        }
        if (block) break;
    }
    QRect repainted;
    if (block) {
        view.weekGrid()->scrollArea()->verticalScrollBar()->setValue(int(block->frame.top()) - 40);
        QCoreApplication::processEvents();
        const QPointF start = block->frame.center();
        const QPointF global = column->mapToGlobal(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(column, &press);
        for (int step = 1; step <= 40; ++step) {
            const QPointF offset(step * 7.0, step * 3.0);
            QMouseEvent moved(QEvent::MouseMove, start + offset, global + offset, Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
            move.push_back(timed(1, [&] { QCoreApplication::sendEvent(column, &moved); }) * 1000);
            const QRect before = view.weekGrid()->overlay()->cardFrame().toAlignedRect();
            moveRepaint.push_back(
                timed(1, [&] { view.weekGrid()->overlay()->repaint(before.adjusted(-8, -20, 8, 10)); }) * 1000);
            repainted = before;
        }
        QMouseEvent release(QEvent::MouseButtonRelease, start, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(column, &release);
    }

    page.setMode(CalendarMode::month);
    page.select(today);
    for (int round = 0; round < rounds; ++round) {
        monthApply.push_back(timed(1, [&] { page.applyItems(months[round % 2]); }) * 1000);
        QCoreApplication::processEvents();
        MonthGridView* grid = view.monthView()->grid();
        monthPaint.push_back(timed(1, [&] { render(grid, grid->rect()); }) * 1000);
        // The same month if every cell filtered the whole list itself.
        const std::vector<LocalDate> days = page.visibleDays();
        monthPerCell.push_back(timed(1,
                                     [&] {
                                         size_t total = 0;
                                         for (const LocalDate& day : days)
                                             total += CalendarMath::items(months[round % 2], day, calendar).size();
                                         if (total == size_t(-1)) std::printf("-");
                                     }) *
                               1000);
    }

    std::printf("week applied (sorted into days, 7 columns laid out): %.2f ms   (budget 10)\n", median(weekApply));
    std::printf("month applied (sorted into days, 42 cells and the day's rows): %.2f ms   (budget 30)\n",
                median(monthApply));
    std::printf("  the month's cells if each filtered the whole list: %.2f ms for the filtering alone\n",
                median(monthPerCell));
    std::printf("visible week painted, first paint of a new week: %.2f ms   (budget 8)\n", median(weekPaint));
    std::printf("visible week painted again, nothing changed: %.2f ms   (budget 8)\n", median(weekRepaint));
    std::printf("month grid painted: %.2f ms   (budget 5)\n", median(monthPaint));
    if (!move.empty()) {
        std::printf(
            "drag, one mouse move: %.3f ms, repaint of the card's rectangles %.3f ms (%dx%d of %dx%d)   "
            "(budget 2)\n",
            median(move), median(moveRepaint), repainted.width() + 16, repainted.height() + 30,
            view.weekGrid()->overlay()->width(), view.weekGrid()->overlay()->height());
    } else {
        std::printf("drag: no movable block in the week\n");
    }
    return 0;
}
