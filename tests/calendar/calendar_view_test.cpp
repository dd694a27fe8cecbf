#include <gtest/gtest.h>

#include "calendar_fixture.h"

#include "calendar/calendar_view.h"
#include "calendar/month_view.h"
#include "calendar/timeline_column_view.h"
#include "calendar/timeline_grid.h"

#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/segmented_control.h"

#include "items/item_rows_model.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <string>

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

class CalendarScreen : public CalendarFixture {
protected:
    std::unique_ptr<CalendarView> open(CalendarMode mode = CalendarMode::week) {
        window_->mode = mode;
        auto view = std::make_unique<CalendarView>(model_.get(), window_.get(), environment(), settings_.get());
        view->resize(1000, 700);
        view->show();
        return view;
    }
    // Presses the block of `column` at `block`, moves the pointer by `by` in steps and releases it.
    static void drag(TimelineColumnView* column, const QRectF& block, QPointF by, bool release = true) {
        const QPointF start = block.center();
        const QPointF global = column->mapToGlobal(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(column, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPointF offset = by * (step / 4.0);
            QMouseEvent move(QEvent::MouseMove, start + offset, global + offset, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(column, &move);
        }
        if (!release) return;
        QMouseEvent up(QEvent::MouseButtonRelease, start + by, global + by, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(column, &up);
    }
};

TEST_F(CalendarScreen, ModePickerAndNavigation) {
    auto view = open();
    EXPECT_EQ(view->stack()->currentWidget(), view->weekGrid());
    EXPECT_FALSE(view->todayButton()->isEnabled());
    view->modePicker()->button(int(CalendarMode::month))->click();
    EXPECT_EQ(view->stack()->currentWidget(), view->monthView());
    EXPECT_EQ(window_->mode, CalendarMode::month);
    EXPECT_EQ(settings_->value(CalendarPageModel::modeKey).toString(), "month");
    view->forwardButton()->click();
    EXPECT_EQ(view->page()->selected(), (LocalDate{2027, 1, 7}));
    EXPECT_TRUE(view->todayButton()->isEnabled());
    view->todayButton()->click();
    EXPECT_EQ(view->page()->selected(), (LocalDate{2026, 12, 7}));
    // The window's menu command switches the screen.
    window_->setCalendarMode(CalendarMode::day);
    EXPECT_EQ(view->stack()->currentWidget(), view->dayTimeline());
}

// The mode picker is the segmented control the forms use: one frame with joined segments, named for assistive
// technology, its chosen segment following the mode.
TEST_F(CalendarScreen, ModePickerIsTheSegmentedControlOfTheForms) {
    auto view = open();
    auto* control = view->findChild<SegmentedControl*>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->group(), view->modePicker());
    EXPECT_FALSE(control->accessibleName().isEmpty());
    const CalendarMode modes[] = {CalendarMode::day, CalendarMode::week, CalendarMode::month};
    for (size_t i = 0; i < std::size(modes); ++i) {
        QAbstractButton* segment = view->modePicker()->button(int(modes[i]));
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->parentWidget(), control);
        if (i > 0) {
            const QRect before = view->modePicker()->button(int(modes[i - 1]))->geometry();
            EXPECT_LE(segment->geometry().left() - before.right(), 2) << "segments " << i - 1 << " and " << i;
        }
    }
    for (CalendarMode mode : modes) {
        window_->setCalendarMode(mode);
        EXPECT_TRUE(control->segment(int(mode))->isChecked());
    }
}

// The week grid keeps its seven days after the month was shown, whether the month was chosen here or was the
// saved mode the screen opened in, and after the screen was left and shown again.
TEST_F(CalendarScreen, WeekAfterMonthShowsSevenDays) {
    struct Case {
        const char* name;
        CalendarMode openedIn;
    };
    for (const Case& c : {Case{"month chosen", CalendarMode::week}, Case{"month saved", CalendarMode::month}}) {
        SCOPED_TRACE(c.name);
        auto view = open(c.openedIn);
        view->modePicker()->button(int(CalendarMode::month))->click();
        view->todayButton()->click();
        view->hide();  // another section
        view->show();
        view->modePicker()->button(int(CalendarMode::week))->click();
        ASSERT_EQ(view->stack()->currentWidget(), view->weekGrid());
        std::vector<LocalDate> shown;
        for (TimelineColumnView* column : view->weekGrid()->columns()) {
            if (column->isVisibleTo(view->weekGrid())) shown.push_back(column->model().input().day);
        }
        std::vector<LocalDate> week;
        for (int i = 0; i < 7; ++i) week.push_back(LocalDate{2026, 12, 7}.adding(i, berlin()));
        EXPECT_EQ(shown, week);
    }
}

// Opened on today, the timeline shows the hour before now at its top, that hour's caption whole; an entry that ends
// at that hour would leave a sliver of its card under the top edge, so the view stands an hour earlier, and it
// keeps to that once the entries have come in, until the person scrolls.
TEST_F(CalendarScreen, TheTimelineOpensWithNoCardCutToASliverAtItsTop) {
    now_ = berlinAt(2026, 12, 7, 11, 20);
    create(QStringLiteral("Планёрка"), berlinAt(2026, 12, 7, 9), 60);
    struct Case {
        const char* name;
        CalendarMode mode;
    };
    for (const Case& c : {Case{"day", CalendarMode::day}, Case{"week", CalendarMode::week}}) {
        SCOPED_TRACE(c.name);
        auto view = open(c.mode);
        TimelineGrid* grid = c.mode == CalendarMode::week ? view->weekGrid() : view->dayTimeline();
        ASSERT_TRUE(waitUntil([&] { return grid->columns().front()->model().blocks().size() == 1; }));
        settle();
        QScrollArea* scroll = grid->scrollArea();
        QWidget* viewport = scroll->viewport();
        const double quarter = grid->hourHeight() / 4;
        // The card in the view: whole, else more of it than a quarter hour's height.
        TimelineColumnView* column = grid->columns().front();
        const QRectF frame = column->model().blocks().front().frame;
        const double top = column->mapTo(viewport, frame.topLeft().toPoint()).y();
        const double bottom = top + frame.height();
        EXPECT_TRUE(bottom <= 0 || top >= 0 || bottom >= quarter)
            << "the card shows " << bottom << " px of itself under the top edge";
        // The hour before now stands in the view, its caption whole: its line more than the caption's reach below
        // the top edge.
        const double line = column->mapTo(viewport, QPoint(0, int(10 * grid->hourHeight()))).y();
        EXPECT_GE(line, 6);
        EXPECT_LT(line, viewport->height());

        // Scrolled by the person, the view stays where they put it as the entries change.
        scroll->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        const int scrolled = scroll->verticalScrollBar()->value();
        const Item lunch = create(QStringLiteral("Обед"), berlinAt(2026, 12, 7, 12), 60);
        ASSERT_TRUE(waitUntil([&] { return column->model().blocks().size() == 2; }));
        settle();
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
        store_->deleteItem(lunch.id);  // the next case starts with the one entry
        ASSERT_TRUE(waitUntil([&] { return column->model().blocks().size() == 1; }));
    }
}

// The "free" labels of the gaps read on their pill (their strongest pixel at least 4.5:1 from it), in the light and
// the dark scheme.
TEST_F(CalendarScreen, FreeGapLabelsReadInBothSchemes) {
    create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    const QPalette before = QApplication::palette();
    const auto themes = testsupport::bothSchemes();
    for (const testsupport::Scheme& theme : themes) {
        SCOPED_TRACE(theme.name);
        QApplication::setPalette(theme.palette);
        auto view = open();
        ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 1; }));
        TimelineColumnView* tuesday = view->weekGrid()->columns()[1];
        const auto labelled = [tuesday] {
            int count = 0;
            for (const auto& gap : tuesday->model().gaps()) count += gap.label.has_value();
            return count;
        };
        ASSERT_TRUE(waitUntil([&] { return labelled() > 0; }));
        for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
        const QImage image = tuesday->grab().toImage();
        const double height = tuesday->model().input().gapLabelHeight;
        for (const auto& gap : tuesday->model().gaps()) {
            if (!gap.label) continue;
            const QRect area = QRectF(*gap.label, QSizeF(gap.labelWidth, height)).toAlignedRect() & image.rect();
            const QColor pill = image.pixelColor(area.left() + 1, area.top() + area.height() / 2);
            double best = 1.0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    best = std::max(best, testsupport::contrastRatio(image.pixelColor(x, y), pill));
            EXPECT_GE(best, 4.5) << "label at y " << gap.label->y();
        }
    }
    QApplication::setPalette(before);
}

// Layers: the now line is drawn above the cards, in its alarm colour, so that it reads across an entry that runs now;
// the hour lines stay under the opaque cards, so they never run through a card's text. Both schemes, day and week.
TEST_F(CalendarScreen, TheNowLineRunsOverACardAndTheHourLinesStayUnderIt) {
    now_ = berlinAt(2026, 12, 7, 11, 20);
    create(QStringLiteral("Планёрка"), berlinAt(2026, 12, 7, 10, 30), 120);
    const QPalette before = QApplication::palette();
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const testsupport::Scheme& theme : testsupport::bothSchemes()) {
        QApplication::setPalette(theme.palette);
        const QColor alarm = Palette::alarm();  // the scheme's own
        for (const CalendarMode mode : {CalendarMode::day, CalendarMode::week}) {
            SCOPED_TRACE(std::string(theme.name) + (mode == CalendarMode::day ? " day" : " week"));
            auto view = open(mode);
            TimelineGrid* grid = mode == CalendarMode::week ? view->weekGrid() : view->dayTimeline();
            TimelineColumnView* column = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (TimelineColumnView* candidate : grid->columns())
                    if (candidate->model().blocks().size() == 1) column = candidate;
                return column != nullptr;
            }));
            for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
            const std::optional<double> nowY = column->model().nowY(now_);
            ASSERT_TRUE(nowY.has_value());
            const QRectF card = column->model().blocks().front().frame;
            ASSERT_TRUE(card.top() < *nowY && *nowY < card.bottom());
            const QImage image = column->grab().toImage();
            ASSERT_EQ(image.size(), column->size());
            // Across the card, the now line's row (of the two it may share) shows the alarm colour.
            const int row = int(std::floor(*nowY));
            for (const double part : {0.3, 0.5, 0.9}) {
                const int x = int(card.left() + part * card.width());
                const int nearest =
                    std::min(distance(image.pixelColor(x, row), alarm), distance(image.pixelColor(x, row + 1), alarm));
                EXPECT_LE(nearest, 60) << "at x " << x << ": " << image.pixelColor(x, row).name().toStdString()
                                       << " for " << alarm.name().toStdString();
            }
            // The hour line of 12:00 does not show on the card: the rows around it look as the card's face below
            // them. The line of 9:00, in empty time above the card, does show at the same x.
            const int x = int(card.right()) - 4;
            const auto lineAt = [&](int hour) {
                const int y = int(hour * grid->hourHeight());
                for (int row = y - 1; row <= y + 1; ++row)
                    if (image.pixelColor(x, row) != image.pixelColor(x, y + 3)) return true;
                return false;
            };
            ASSERT_LT(12 * grid->hourHeight() + 3, card.bottom());
            ASSERT_GT(card.top(), 9 * grid->hourHeight() + 3);
            EXPECT_TRUE(lineAt(9));
            EXPECT_FALSE(lineAt(12));
        }
    }
    QApplication::setPalette(before);
}

// A real pointer drag in the week grid: a day on and an hour down, measured from the pointer, reaches the store.
TEST_F(CalendarScreen, DraggingABlockMovesIt) {
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 1; }));
    TimelineColumnView* tuesday = view->weekGrid()->columns()[1];
    ASSERT_EQ(tuesday->model().blocks().size(), 1u);
    const QRectF frame = tuesday->model().blocks()[0].frame;
    const double stride = tuesday->width() + 2;
    const double hour = view->weekGrid()->hourHeight();
    drag(tuesday, frame, {stride * 1.2, hour}, false);
    EXPECT_TRUE(tuesday->isDragging());
    EXPECT_TRUE(view->weekGrid()->overlay()->isShowingCard());
    // Drawn where it would land: one column on, an hour down.
    const QPoint origin = tuesday->mapTo(view->weekGrid()->overlay()->parentWidget(), QPoint(0, 0));
    EXPECT_EQ(view->weekGrid()->overlay()->cardFrame().topLeft(), frame.topLeft() + origin + QPointF(stride, hour));
    QMouseEvent up(QEvent::MouseButtonRelease, frame.center() + QPointF(stride * 1.2, hour),
                   tuesday->mapToGlobal(frame.center() + QPointF(stride * 1.2, hour)), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(tuesday, &up);
    EXPECT_FALSE(view->weekGrid()->overlay()->isShowingCard());
    finish(view->page());
    EXPECT_EQ(store_->item(item.id)->timing.asAt()->instant, berlinAt(2026, 12, 9, 10));
}

TEST_F(CalendarScreen, EscapeAndNoMovementWriteNothing) {
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 1; }));
    TimelineColumnView* tuesday = view->weekGrid()->columns()[1];
    const QRectF frame = tuesday->model().blocks()[0].frame;
    const size_t before = store_->read([](Database& db) { return OutboxEntry::fetchAll(db); }).size();
    drag(tuesday, frame, {0, 200}, false);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(tuesday, &escape);
    EXPECT_FALSE(view->weekGrid()->overlay()->isShowingCard());
    QMouseEvent up(QEvent::MouseButtonRelease, frame.center(), tuesday->mapToGlobal(frame.center()), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tuesday, &up);
    drag(tuesday, frame, {3, 4});  // 4 points down rounds to no quarter hour
    settle();
    EXPECT_EQ(store_->read([](Database& db) { return OutboxEntry::fetchAll(db); }).size(), before);
    EXPECT_EQ(store_->item(item.id)->timing.asAt()->instant, berlinAt(2026, 12, 8, 9));
    EXPECT_FALSE(model_->presented()) << "a drag is not a tap";
}

TEST_F(CalendarScreen, TapOnEmptyTimeAndTheConfirmationDialog) {
    create(QStringLiteral("Planning"), berlinAt(2026, 12, 8, 14), 60);
    const Item item = create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 2; }));
    TimelineColumnView* tuesday = view->weekGrid()->columns()[1];
    const double hour = view->weekGrid()->hourHeight();
    // A click on empty time at 16:30.
    const QPointF empty(5, 16.5 * hour + 1);
    QMouseEvent press(QEvent::MouseButtonPress, empty, tuesday->mapToGlobal(empty), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, empty, tuesday->mapToGlobal(empty), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(tuesday, &press);
    QCoreApplication::sendEvent(tuesday, &release);
    ASSERT_TRUE(model_->presented());
    EXPECT_EQ(std::get<Presented::New>(model_->presented()->value()).start, berlinAt(2026, 12, 8, 16, 30));
    model_->setPresented(std::nullopt);

    // Onto Planning: the dialog offers its buttons in order.
    QRectF frame;
    for (const auto& block : tuesday->model().blocks()) {
        if (block.entry.occurrence.stored().id == item.id) frame = block.frame;
    }
    drag(tuesday, frame, {0, 5 * hour});
    ASSERT_TRUE(waitUntil([&] { return view->dropDialog() != nullptr; }));
    QStringList buttons;
    for (QAbstractButton* button : view->dropDialog()->buttons()) buttons << button->text();
    EXPECT_EQ(view->dropDialog()->text(), "Время занято: «Planning»");
    EXPECT_EQ(buttons.size(), 3);
    EXPECT_TRUE(buttons.contains("Всё равно поставить сюда"));
    EXPECT_TRUE(buttons.contains("Поставить на 15:00"));
    EXPECT_TRUE(buttons.contains("Отмена"));
    view->dropDialog()->escapeButton()->click();
    settle();
    EXPECT_FALSE(view->page()->pendingDrop());
    EXPECT_EQ(store_->item(item.id)->timing.asAt()->instant, berlinAt(2026, 12, 8, 9));
}

// The drop question answered as a person answers it: a click on one of the real dialog's buttons writes that
// button's choice (the question closing must not undo the choice before it runs).
TEST_F(CalendarScreen, PressingTheDropQuestionsButtonsWritesTheirChoice) {
    create(QStringLiteral("Planning"), berlinAt(2026, 12, 8, 14), 60);
    create(QStringLiteral("Review"), berlinAt(2026, 12, 9, 14), 60);
    const Item keep = create(QStringLiteral("keep"), berlinAt(2026, 12, 8, 9));
    const Item slot = create(QStringLiteral("slot"), berlinAt(2026, 12, 9, 9));
    const Item series =
        create(QStringLiteral("standup"), berlinAt(2026, 12, 1, 11), 15, ItemKind::task, QStringLiteral("FREQ=DAILY"));
    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() >= 4 + 7; }));
    const double hour = view->weekGrid()->hourHeight();
    const auto startOn = [&](const EntityID& id, const LocalDate& day) -> std::optional<Instant> {
        for (const Occurrence& o : view->page()->itemsOn(day))
            if (o.stored().id == id) return o.timing.asAt() ? std::optional(o.timing.asAt()->instant) : std::nullopt;
        return std::nullopt;
    };
    struct Case {
        const char* what;
        EntityID id;
        int column;  // Monday 0
        double hours;
        QString button;
    };
    const Case cases[] = {
        {"one-off onto busy time, kept there", keep.id, 1, 5, QStringLiteral("Всё равно поставить сюда")},
        {"one-off onto busy time, to the free slot", slot.id, 2, 5, QStringLiteral("Поставить на 15:00")},
        {"one repeat moved", series.id, 3, 1, QStringLiteral("Только этот раз")},
        {"every repeat moved", series.id, 4, 2, QStringLiteral("Все повторы")},
    };
    for (const Case& c : cases) {
        TimelineColumnView* column = view->weekGrid()->columns()[size_t(c.column)];
        QRectF frame;
        for (const auto& block : column->model().blocks())
            if (block.entry.occurrence.stored().id == c.id) frame = block.frame;
        ASSERT_FALSE(frame.isEmpty()) << c.what;
        drag(column, frame, {0, c.hours * hour});
        ASSERT_TRUE(waitUntil([&] { return view->dropDialog() && view->dropDialog()->isVisible(); })) << c.what;
        QAbstractButton* button = nullptr;
        for (QAbstractButton* shown : view->dropDialog()->buttons())
            if (shown->text() == c.button) button = shown;
        ASSERT_TRUE(button) << c.what;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(view->dropDialog() && view->dropDialog()->isVisible()) << c.what;
        finish(view->page());
        EXPECT_FALSE(view->page()->pendingDrop()) << c.what;
    }
    EXPECT_EQ(store_->item(keep.id)->timing.asAt()->instant, berlinAt(2026, 12, 8, 14));
    EXPECT_EQ(store_->item(slot.id)->timing.asAt()->instant, berlinAt(2026, 12, 9, 15));
    ASSERT_TRUE(waitUntil([&] {
        return startOn(series.id, {2026, 12, 10}) == berlinAt(2026, 12, 10, 12);
    })) << "Thursday's repeat alone moved an hour";
    // All repeats: the series moved two hours.
    EXPECT_EQ(store_->item(series.id)->timing.asAt()->instant, berlinAt(2026, 12, 1, 13));
    ASSERT_TRUE(waitUntil([&] { return startOn(series.id, {2026, 12, 12}) == berlinAt(2026, 12, 12, 13); }));
}

TEST_F(CalendarScreen, MonthCellsAndTheDayList) {
    create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    auto view = open(CalendarMode::month);
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 1; }));
    MonthGridView* grid = view->monthView()->grid();
    ASSERT_EQ(grid->cells().size(), 42u);
    EXPECT_EQ(grid->cells()[0].day, (LocalDate{2026, 11, 30}));
    EXPECT_FALSE(grid->cells()[0].inMonth);
    EXPECT_EQ(grid->cells()[8].dots, std::vector<ItemKind>{ItemKind::task});
    EXPECT_EQ(grid->cells()[8].accessibleValue, "Записей: 1");
    EXPECT_EQ(grid->cells()[0].accessibleValue, "Записей: 0");
    EXPECT_TRUE(view->monthView()->emptyLine()->isVisible());
    EXPECT_EQ(view->monthView()->emptyLine()->text(), "Ничего не запланировано");
    // A click on Tuesday selects it and lists its entry; a second click opens the day.
    const QPointF tuesday = grid->cellRect(8).center();
    for (int click = 0; click < 2; ++click) {
        QMouseEvent up(QEvent::MouseButtonRelease, tuesday, grid->mapToGlobal(tuesday), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &up);
        if (click == 0) {
            EXPECT_EQ(view->page()->selected(), (LocalDate{2026, 12, 8}));
            EXPECT_EQ(view->monthView()->rows()->rowCount(), 1);
            EXPECT_FALSE(view->monthView()->emptyLine()->isVisible());
            EXPECT_EQ(grid->accessibleDescription(), "Записей: 1");
        }
    }
    EXPECT_EQ(view->stack()->currentWidget(), view->dayTimeline());
}

// Where the cells are wide enough the month shows its entries' titles, each after its kind's dot; what does not fit
// is counted as "+N" on the last line. Narrow cells keep the dots.
TEST_F(CalendarScreen, WideMonthCellsShowTitlesAndCountWhatDoesNotFit) {
    create(QStringLiteral("Отчёт по проекту"), berlinAt(2026, 12, 8, 9));
    create(QStringLiteral("Позвонить маме"), berlinAt(2026, 12, 8, 10), 30, ItemKind::reminder);
    create(QStringLiteral("Стоматолог"), berlinAt(2026, 12, 8, 11));
    create(QStringLiteral("Купить молоко"), berlinAt(2026, 12, 9, 9), 30, ItemKind::reminder);
    auto view = open(CalendarMode::month);
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 4; }));
    MonthGridView* grid = view->monthView()->grid();
    ASSERT_GE(grid->cellRect(8).width(), 100);
    const MonthGridView::Cell& busy = grid->cells()[8];
    const MonthGridView::Cell& one = grid->cells()[9];
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.lines[0].title, QStringLiteral("Купить молоко"));
    EXPECT_EQ(one.lines[0].kind, ItemKind::reminder);
    EXPECT_EQ(one.more, 0);
    ASSERT_FALSE(busy.lines.empty());
    EXPECT_EQ(int(busy.lines.size()) + busy.more, 3) << "every entry is either shown or counted";
    EXPECT_GT(busy.more, 0) << "three titles do not fit a 54-point cell";
    EXPECT_TRUE(grid->cells()[10].lines.empty());

    // The lines are drawn: the cell shows text in the title colour under its number, where only dots were.
    grid->repaint();
    const QImage picture = grid->grab().toImage();
    const QRect cell = grid->cellRect(9).toAlignedRect();
    const QRect under(cell.left(), cell.top() + cell.height() / 2 + 4, cell.width(), cell.height() / 2 - 4);
    const QColor ink = grid->palette().color(QPalette::Text);
    int inked = 0;
    for (int y = under.top(); y <= under.bottom(); ++y) {
        for (int x = under.left() + 12; x <= under.right(); ++x) {
            const QColor c =
                picture.pixelColor(x * picture.width() / grid->width(), y * picture.height() / grid->height());
            if (std::abs(c.lightness() - ink.lightness()) < 60) ++inked;
        }
    }
    EXPECT_GT(inked, 20);

    // Narrow: only the dots.
    grid->resize(300, grid->height());
    ASSERT_LT(grid->cellRect(8).width(), 45);
    EXPECT_TRUE(grid->cells()[8].lines.empty());
    EXPECT_EQ(grid->cells()[8].dots.size(), 3u);
}

// Month cells are painted: each is an accessible button named by its full date and valued by its entries.
TEST_F(CalendarScreen, MonthCellsAreAccessibleChildren) {
    create(QStringLiteral("write"), berlinAt(2026, 12, 8, 9));
    create(QStringLiteral("call"), berlinAt(2026, 12, 8, 15), 30, ItemKind::reminder);
    auto view = open(CalendarMode::month);
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 2; }));
    MonthGridView* grid = view->monthView()->grid();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(accessible);
    ASSERT_EQ(accessible->childCount(), 42);
    const struct {
        int index;
        const char* name;
        const char* value;
        bool selected;
    } cases[] = {
        {0, "понедельник, 30 ноября", "Записей: 0", false},  // the previous month
        {7, "понедельник, 7 декабря", "Записей: 0", true},   // today, selected
        {8, "вторник, 8 декабря", "Записей: 2", false},
        {41, "воскресенье, 10 января", "Записей: 0", false},  // the next month
    };
    for (const auto& c : cases) {
        QAccessibleInterface* cell = accessible->child(c.index);
        ASSERT_TRUE(cell) << c.index;
        EXPECT_EQ(cell->role(), QAccessible::Button) << c.index;
        EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.index;
        EXPECT_EQ(cell->text(QAccessible::Value), QString::fromUtf8(c.value)) << c.index;
        EXPECT_EQ(cell->state().selected, c.selected) << c.index;
        EXPECT_EQ(cell->parent(), accessible);
        EXPECT_EQ(accessible->indexOfChild(cell), c.index);
        // Found again at its place on the screen, as the same interface.
        const QRect global(grid->mapToGlobal(grid->cellRect(c.index).toAlignedRect().topLeft()),
                           grid->cellRect(c.index).toAlignedRect().size());
        EXPECT_EQ(cell->rect(), global) << c.index;
        EXPECT_EQ(accessible->childAt(global.center().x(), global.center().y()), cell) << c.index;
    }
    // The default action selects the day, as a click does; the child follows the new value.
    QAccessibleInterface* tuesday = accessible->child(8);
    ASSERT_TRUE(tuesday->actionInterface());
    tuesday->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->page()->selected(), (LocalDate{2026, 12, 8}));
    EXPECT_TRUE(tuesday->state().selected);
    EXPECT_FALSE(accessible->child(7)->state().selected);
    // A new month: the same children read the new days.
    view->page()->step(1);
    ASSERT_TRUE(waitUntil([&] { return accessible->child(0)->text(QAccessible::Name) == "понедельник, 28 декабря"; }));
    EXPECT_EQ(accessible->child(8)->text(QAccessible::Value), "Записей: 0");
}

// Timeline cards and overflow chips are painted: each is an accessible button; a chip reads how many it hides.
TEST_F(CalendarScreen, CardsAndOverflowChipsAreAccessibleChildren) {
    for (const char* title : {"first", "second", "third"}) create(QString::fromUtf8(title), berlinAt(2026, 12, 8, 10));
    create(QStringLiteral("alone"), berlinAt(2026, 12, 8, 15), 30);
    auto view = open(CalendarMode::week);
    ASSERT_TRUE(waitUntil([&] { return view->page()->items().size() == 4; }));
    TimelineColumnView* tuesday = view->weekGrid()->columns()[1];
    ASSERT_EQ(tuesday->model().chips().size(), 1u);
    ASSERT_EQ(tuesday->model().blocks().size(), 2u);  // one of the three beside the chip, and "alone"
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tuesday);
    ASSERT_TRUE(accessible);
    ASSERT_EQ(accessible->childCount(), 3);
    QStringList names;
    for (int i = 0; i < accessible->childCount(); ++i) {
        EXPECT_EQ(accessible->child(i)->role(), QAccessible::Button);
        names << accessible->child(i)->text(QAccessible::Name);
    }
    EXPECT_TRUE(names[0].startsWith("first")) << names[0].toStdString();
    EXPECT_TRUE(names[1].startsWith("alone")) << names[1].toStdString();
    EXPECT_EQ(names[2], "Ещё записей: 2");
    const QRect chip = tuesday->model().chips()[0].frame.toAlignedRect();
    EXPECT_EQ(accessible->child(2)->rect(), QRect(tuesday->mapToGlobal(chip.topLeft()), chip.size()));
    // A card's default action opens its entry, as a click does.
    accessible->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(window_->opened.size(), 1u);
    EXPECT_EQ(window_->opened[0].stored().title, "alone");
    // A day without entries has no painted children.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->weekGrid()->columns()[3])->childCount(), 0);
}

}  // namespace
