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

void bindOptionalText(sqlite3_stmt* statement, int index, const std::optional<QString>& text) {
    if (text) bindText(statement, index, *text);
    else sqlite3_bind_null(statement, index);
}

// The rows of the store's occurrence benchmark, written directly.
const char* kInsertItem =
    "INSERT INTO item (id, list_id, kind, title, body, status, done_at, in_inbox, start_at, tz, date, duration_min, "
    "rrule, important, sort, created_at, updated_at, deleted) VALUES (?, NULL, 'task', ?, '', ?, ?, 0, ?, ?, ?, 30, "
    "?, 0, ?, ?, ?, 0)";
const char* kInsertException =
    "INSERT INTO occurrence (id, item_id, original_start, new_start, new_tz, new_date, duration_min, done, done_at, "
    "skipped, updated_at, deleted) VALUES (?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, ?, 0)";

// Writes the rows directly (the ledger plays no part in reads).
void fill(TavlinStore& store, const Calendar& calendar, const LocalDate& today, Instant now) {
    const QString zone = QStringLiteral("Europe/Berlin");
    const char* rules[] = {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=2", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "FREQ=WEEKLY",
                           "FREQ=MONTHLY"};
    std::mt19937_64 random(11);
    store.write([&](Database& db) {
        sqlite3_stmt* item = nullptr;
        sqlite3_stmt* exception = nullptr;
        check(sqlite3_prepare_v2(db.handle(), kInsertItem, -1, &item, nullptr), db.handle(), "prepare");
        check(sqlite3_prepare_v2(db.handle(), kInsertException, -1, &exception, nullptr), db.handle(), "prepare");
        auto insertItem = [&](int64_t n, const LocalDate& date, bool timed, std::optional<QString> rule, bool done) {
            bindText(item, 1, idNumber(n).string());
            bindText(item, 2, QStringLiteral("Запись %1").arg(n));
            bindText(item, 3, done ? QStringLiteral("done") : QStringLiteral("open"));
            bindOptionalText(item, 4, done ? std::optional<QString>(columnInstant(now)) : std::nullopt);
            const Instant start = date.startOfDay(calendar) + double(6 * 3600 + (random() % 48) * 900);
            bindOptionalText(item, 5, timed ? std::optional<QString>(columnInstant(start)) : std::nullopt);
            bindOptionalText(item, 6, timed ? std::optional<QString>(zone) : std::nullopt);
            bindOptionalText(item, 7, timed ? std::nullopt : std::optional<QString>(date.toString()));
            bindOptionalText(item, 8, rule);
            sqlite3_bind_int64(item, 9, int64_t(random() % 100));
            bindText(item, 10, columnInstant(now));
            bindText(item, 11, columnInstant(now));
            check(sqlite3_step(item), db.handle(), "insert item");
            sqlite3_reset(item);
            return start;
        };
        for (int64_t n = 1; n <= 2000; ++n) {
            const LocalDate first = today.plus(-int64_t(random() % 365));
            const bool timed = random() % 2 == 0;
            const Instant start = insertItem(n, first, timed, QString::fromLatin1(rules[n % 5]), false);
            // Exceptions on some of the days since the start (whether or not the rule hits them).
            for (int e = 0; e < 5; ++e) {
                const int64_t offset = e * 80 + int64_t(random() % 80);  // distinct days
                const OccurrenceStart original = timed ? OccurrenceStart::instant(start + double(offset * 86400))
                                                       : OccurrenceStart::date(first.plus(offset));
                const int shape = int(random() % 3);
                bindText(exception, 1, OccurrenceException::makeID(idNumber(n), original).string());
                bindText(exception, 2, idNumber(n).string());
                bindText(exception, 3, original.key());
                const bool moved = shape == 0 && timed;
                bindOptionalText(exception, 4,
                                 moved ? std::optional<QString>(columnInstant(start + double(offset * 86400 + 7200)))
                                       : std::nullopt);
                bindOptionalText(exception, 5, moved ? std::optional<QString>(zone) : std::nullopt);
                sqlite3_bind_int(exception, 6, shape == 1);
                bindOptionalText(exception, 7, shape == 1 ? std::optional<QString>(columnInstant(now)) : std::nullopt);
                sqlite3_bind_int(exception, 8, shape == 2);
                bindText(exception, 9, columnInstant(now));
                check(sqlite3_step(exception), db.handle(), "insert exception");
                sqlite3_reset(exception);
            }
        }
        for (int64_t n = 2001; n <= 22000; ++n) {
            const LocalDate date = today.plus(int64_t(random() % 730) - 365);
            insertItem(n, date, random() % 2 == 0, std::nullopt, date < today && random() % 10 < 9);
        }
        sqlite3_finalize(item);
        sqlite3_finalize(exception);
    });
}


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
    fill(store, calendar, today, now);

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
    const std::vector<Occurrence> weeks[2] = {range(CalendarMode::week, today), range(CalendarMode::week, today.plus(7))};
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
            headerPaint.push_back(timed(1, [&] { render(view.weekGrid()->header(), view.weekGrid()->header()->rect()); }) * 1000);
            QWidget* viewport = view.weekGrid()->scrollArea()->viewport();
            columnsPaint.push_back(timed(1, [&] { render(viewport, viewport->rect()); }) * 1000);
        }
        std::printf("  week parts: the grid laid out again %.2f ms, its header painted %.2f ms, its timeline painted "
                    "%.2f ms\n",
                    median(gridOnly), median(headerPaint), median(columnsPaint));
    }

    std::vector<double> weekApply, weekPaint, monthApply, monthPerCell, monthPaint, move, moveRepaint;
    page.setMode(CalendarMode::week);
    page.select(today);
    for (int round = 0; round < rounds; ++round) {
        weekApply.push_back(timed(1, [&] { page.applyItems(weeks[round % 2]); }) * 1000);
        QCoreApplication::processEvents();
        QWidget* viewport = view.weekGrid()->scrollArea()->viewport();
        weekPaint.push_back(timed(1, [&] { render(view.weekGrid(), view.weekGrid()->rect()); }) * 1000);
        (void)viewport;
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
            moveRepaint.push_back(timed(1, [&] { view.weekGrid()->overlay()->repaint(before.adjusted(-8, -20, 8, 10)); }) * 1000);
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
        monthPerCell.push_back(timed(1, [&] {
            size_t total = 0;
            for (const LocalDate& day : days) total += CalendarMath::items(months[round % 2], day, calendar).size();
            if (total == size_t(-1)) std::printf("-");
        }) * 1000);
    }

    std::printf("week applied (sorted into days, 7 columns laid out): %.2f ms   (budget 10)\n", median(weekApply));
    std::printf("month applied (sorted into days, 42 cells and the day's rows): %.2f ms   (budget 30)\n",
                median(monthApply));
    std::printf("  the month's cells if each filtered the whole list: %.2f ms for the filtering alone\n",
                median(monthPerCell));
    std::printf("visible week painted: %.2f ms   (budget 8)\n", median(weekPaint));
    std::printf("month grid painted: %.2f ms   (budget 5)\n", median(monthPaint));
    if (!move.empty()) {
        std::printf("drag, one mouse move: %.3f ms, repaint of the card's rectangles %.3f ms (%dx%d of %dx%d)   "
                    "(budget 2)\n",
                    median(move), median(moveRepaint), repainted.width() + 16, repainted.height() + 30,
                    view.weekGrid()->overlay()->width(), view.weekGrid()->overlay()->height());
    } else {
        std::printf("drag: no movable block in the week\n");
    }
    return 0;
}
