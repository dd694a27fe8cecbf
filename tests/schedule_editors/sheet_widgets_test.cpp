/*
 * Drives the reschedule sheet and the day-off sheet through their own controls and checks both
 * what they show and what they write to the store. A sheet opens before its content is ready, so
 * the tests wait for suggestions or rows before they act. A success ends in QDialog::finished and
 * a changed store; a failure leaves the sheet open with an error message on the model. The signal
 * spies are made before the click they watch, because a spy records only what is sent after it
 * exists.
 */
#include "app/view_kit/sheet_buttons.h"
#include "schedule_editors/day_off_sheet.h"
#include "schedule_editors/reschedule_sheet.h"
#include "schedule_editors/schedule_fields.h"
#include "sheet_fixture.h"
#include "support/application_font.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace tavlin {
namespace {

using testsupport::waitUntil;

class SheetWidgetsTest : public testsupport::SheetFixture {
protected:
    // The callback writes to the fixture through this, so the sheet must be destroyed before the
    // fixture; a local unique_ptr in the test body sees to that.
    std::unique_ptr<RescheduleSheet> reschedule(const Item& item) {
        auto sheet = std::make_unique<RescheduleSheet>(
            model_.get(), Occurrence(item), StoreOperation(), [this] { ++applied_; }, clock(), calendar_);
        sheet->show();
        return sheet;
    }
    bool isDayOff(const LocalDate& date) const { return !store_->daysOff(date, date).empty(); }

    // Runs of the sheet's callback: 1 after a move, 0 after a failure or a cancel.
    int applied_ = 0;
};

// --- reschedule sheet -------------------------------------------------------------------------------------------

TEST_F(SheetWidgetsTest, ASuggestionPressedMovesTheItemClosesTheSheetAndOffersUndo) {
    // Due at 08:00, an hour before the fixture's 09:00, so the reminder is overdue. The third
    // suggestion, tomorrow at 09:00, becomes 10 March in the store.
    const Item item = makeItem(QStringLiteral("Позвонить & уточнить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto sheet = reschedule(item);
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    // The progress indicator shows until both halves of the busy picture arrived.
    EXPECT_TRUE(sheet->progress()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !sheet->suggestionButtons().empty(); }));
    EXPECT_FALSE(sheet->progress()->isVisible());
    EXPECT_FALSE(sheet->emptyLabel()->isVisible());
    ASSERT_EQ(sheet->suggestionButtons().size(), 3u);
    EXPECT_EQ(sheet->suggestionButtons()[2]->accessibleName(), QStringLiteral("Завтра утром, 09:00"));
    EXPECT_FALSE(sheet->chooseSwitch()->isChecked());
    EXPECT_FALSE(sheet->customFields()->isVisible());

    QTest::mouseClick(sheet->suggestionButtons()[2], Qt::LeftButton);
    // The save may end after the click has returned, so the test waits for the dialog's signal
    // before it reads the store.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(store_->item(item.id)->timing, berlinTiming(3, 10, 9));
    ASSERT_TRUE(model_->undoOffer());
    EXPECT_TRUE(model_->undoOffer()->message.startsWith(QStringLiteral("Перенесено на ")));
}

// Between two suggestions a thin line sets them apart, at both text sizes (at 22 points each takes three lines):
// every suggestion but the first has one right above it, and no line stands above the first or below the last.
TEST_F(SheetWidgetsTest, TheSuggestionsAreSetApartByDividers) {
    const Item item = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    testsupport::ApplicationFont font(13);
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        font.set(points);
        auto sheet = reschedule(item);
        ASSERT_TRUE(waitUntil([&] { return sheet->suggestionButtons().size() == 3; }));
        // Geometry is read below, and one pass of events can post further layout requests, so
        // several passes are run.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        QList<QFrame*> lines;
        // QLabel is a QFrame too, so the search would also return the labels; the line shape sorts
        // them out.
        for (QFrame* frame : sheet->findChildren<QFrame*>())
            if (frame->frameShape() == QFrame::HLine && frame->isVisibleTo(sheet.get())) lines << frame;
        const auto& buttons = sheet->suggestionButtons();
        ASSERT_EQ(lines.size(), int(buttons.size()) - 1);
        // Each gap between neighbours needs a line of its own. As there is one line fewer than
        // buttons, none is left to stand above the first or below the last.
        for (size_t i = 1; i < buttons.size(); ++i) {
            const QRect above = buttons[i - 1]->geometry();
            const QRect below = buttons[i]->geometry();
            // geometry() is relative to the parent, so a line is comparable only if it shares the
            // button's parent. The width check allows an inset: under a button 400 wide, 200 is
            // enough.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](QFrame* line) {
                return line->parentWidget() == buttons[i]->parentWidget() && line->geometry().top() >= above.bottom() &&
                       line->geometry().bottom() <= below.top() && line->width() >= below.width() / 2;
            })) << i;
        }
    }
}

// The reschedule sheet with its suggestions and its own-date switch, in both schemes: every text reads and every
// suggestion and control stands out.
TEST_F(SheetWidgetsTest, TheRescheduleSheetReadsInBothSchemes) {
    const Item item = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    testsupport::inBothSchemes([&] {
        // Made inside the callback, so each scheme gets a sheet built in its own colours. A failed
        // ASSERT here leaves only the callback, not the test.
        auto sheet = reschedule(item);
        ASSERT_TRUE(waitUntil([&] { return !sheet->suggestionButtons().empty(); }));
        testsupport::expectNothingFaint(sheet.get());
    });
}

TEST_F(SheetWidgetsTest, WithoutSuggestionsTheCustomFormOpensOnTomorrowAndNeedsADate) {
    // An untimed reminder gets no suggestions: the empty text and the hand-made form, preset to tomorrow.
    const Item item = makeItem(QStringLiteral("Купить хлеб"), ItemKind::reminder, ItemTiming::none());
    auto sheet = reschedule(item);
    // The answer here is an empty list, so the wait is for the list to exist; a wait for a button
    // would not be met.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().suggestions().has_value(); }));
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_TRUE(sheet->chooseSwitch()->isChecked());
    ASSERT_TRUE(sheet->customFields()->isVisible());
    EXPECT_TRUE(sheet->customFields()->dateSwitch()->isChecked());
    EXPECT_FALSE(sheet->customFields()->timeSwitch()->isChecked());
    EXPECT_EQ(sheet->customFields()->datePicker()->date(), QDate(2026, 3, 10));

    QTest::mouseClick(sheet->customFields()->dateSwitch(), Qt::LeftButton);
    EXPECT_FALSE(sheet->applyCustomButton()->isEnabled());
    QTest::mouseClick(sheet->customFields()->dateSwitch(), Qt::LeftButton);
    ASSERT_TRUE(sheet->applyCustomButton()->isEnabled());

    // Closing the form by hand keeps it closed.
    QTest::mouseClick(sheet->chooseSwitch(), Qt::LeftButton);
    EXPECT_FALSE(sheet->customFields()->isVisible());
    // Opened again by hand for the last step. The date survived the closing: 10 March is applied,
    // as a whole day because the time switch is off.
    QTest::mouseClick(sheet->chooseSwitch(), Qt::LeftButton);

    QSignalSpy finished(sheet.get(), &QDialog::finished);
    QTest::mouseClick(sheet->applyCustomButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(store_->item(item.id)->timing, ItemTiming::allDay({2026, 3, 10}));
}

TEST_F(SheetWidgetsTest, AFailedMoveKeepsTheSheetOpenAndUsableAndCancelWritesNothing) {
    const Item item = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto sheet = reschedule(item);
    ASSERT_TRUE(waitUntil([&] { return !sheet->suggestionButtons().empty(); }));
    // The item is removed behind the open sheet, so the move it is about to write has no target
    // and fails.
    store_->deleteItem(item.id);
    QSignalSpy finished(sheet.get(), &QDialog::finished);
    QTest::mouseClick(sheet->suggestionButtons()[0], Qt::LeftButton);
    // saving() is also false before the save starts, so the error message is what marks the
    // attempt as over.
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().saving() && model_->errorMessage().has_value(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(applied_, 0);
    ASSERT_FALSE(sheet->suggestionButtons().empty());
    EXPECT_TRUE(sheet->suggestionButtons()[0]->isEnabled());

    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_EQ(applied_, 0);
}

// At a large text size the suggestions stack "Выбрать" under their titles and the sheet grows wider than its
// least width where its rows ask for it: the hand-made switch's text is not cut.
TEST_F(SheetWidgetsTest, AtALargeTextSizeSuggestionsStackAndTheSheetWidensToItsRows) {
    testsupport::ApplicationFont font(13.0);
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        font.set(points);
        const Item item = makeItem(QStringLiteral("Встреча команды"), ItemKind::task, berlinTiming(3, 10, 10), 60);
        auto sheet = reschedule(item);
        ASSERT_TRUE(waitUntil([&] { return !sheet->suggestionButtons().empty(); }));
        QApplication::processEvents();
        // The two sizes lie on either side of this limit: 13 must keep the title and the choose
        // label side by side, 22 must stack them.
        const bool large = points >= 20;
        for (SuggestionButton* button : sheet->suggestionButtons()) {
            EXPECT_EQ(button->stacked(), large);
            const QRect title = button->titleLabel()->geometry();
            const QRect choose = button->chooseLabel()->geometry();
            if (large) {
                EXPECT_GT(choose.top(), title.bottom());
            } else {
                EXPECT_GT(choose.left(), title.right());
            }
        }
        QCheckBox* choose = sheet->chooseSwitch();
        EXPECT_LE(choose->sizeHint().width(), choose->width());
        // Nothing reaches past the visible part of the form.
        EXPECT_LE(choose->mapTo(sheet.get(), QPoint(choose->width(), 0)).x(), sheet->width());
        // The wider minimum is expected at 22 points and must be absent at 13, so the comparison
        // works in both directions.
        EXPECT_EQ(sheet->minimumWidth() > 420, large);
    }
}

// At a large text size the suggestions, which come after the sheet is shown, make it taller. Shown low on the screen
// (a sheet opens over its parent, at the height it has then), it keeps all of itself on the screen, down to the
// hand-made switch: that row was cut by the screen's bottom edge, with no scroll bar, since the window held it.
TEST_F(SheetWidgetsTest, AtALargeTextSizeTheSheetGrowingWithItsSuggestionsStaysOnTheScreen) {
    testsupport::ApplicationFont font(22.0);
    const Item item = makeItem(QStringLiteral("Встреча команды"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    // Built directly and not through reschedule(), which shows the sheet at once: here it has to
    // be moved before it is shown.
    RescheduleSheet sheet(
        model_.get(), Occurrence(item), StoreOperation(), [] {}, clock(), calendar_);
    const QRect area = sheet.screen()->availableGeometry();
    const int room = 40;
    // Leaves 40 pixels under the sheet at the height it has before its suggestions arrive.
    sheet.move(area.left() + room, area.bottom() - sheet.height() - room);
    sheet.show();
    const QSize shown = sheet.size();
    ASSERT_TRUE(waitUntil([&] { return !sheet.suggestionButtons().empty() && sheet.size() != shown; }));
    // Guards the test itself: had the sheet grown by 40 or less, it would still fit where it was
    // and the checks below would prove nothing.
    ASSERT_GT(sheet.height() - shown.height(), room);

    const QRect placed = sheet.frameGeometry();
    EXPECT_TRUE(area.contains(placed)) << placed.y() << " + " << placed.height() << " on " << area.height();
    QCheckBox* choose = sheet.chooseSwitch();
    EXPECT_LE(choose->mapTo(&sheet, QPoint(0, choose->height())).y(), sheet.height());
    // QRect::bottom() is the last row inside the area, while mapping the full height gives the
    // first row below the switch, so the limit is one more: a last row of 1079 allows 1080.
    EXPECT_LE(choose->mapToGlobal(QPoint(0, choose->height())).y(), area.bottom() + 1);
}

// --- day-off sheet --------------------------------------------------------------------------------------------------

TEST_F(SheetWidgetsTest, DayOffRowsToggleEditAndApplyInOneWrite) {
    const LocalDate day{2026, 3, 10};
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    const Item call = makeItem(QStringLiteral("Звонок"), ItemKind::reminder, berlinTiming(3, 10, 15));
    DayOffSheet sheet(model_.get(), day, clock(), calendar_);
    sheet.show();
    EXPECT_TRUE(sheet.progress()->isVisible());
    // Rows come in order of time: index 0 is the task at 10:00, index 1 the call at 15:00.
    ASSERT_TRUE(waitUntil([&] { return sheet.rowViews().size() == 2; }));
    EXPECT_FALSE(sheet.progress()->isVisible());
    EXPECT_TRUE(sheet.footerLabel()->isVisible());
    EXPECT_EQ(sheet.applyButton()->text(), QStringLiteral("Перенести всё так"));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("вторник, 10 марта"));
    EXPECT_TRUE(sheet.rowViews()[0]->targetLabel()->text().startsWith(QStringLiteral("→ ")));

    // Drop the task's move from its menu.
    ASSERT_NE(sheet.rowViews()[0]->toggleAction(), nullptr);
    EXPECT_EQ(sheet.rowViews()[0]->toggleAction()->text(), QStringLiteral("Не переносить"));
    sheet.rowViews()[0]->toggleAction()->trigger();
    ASSERT_EQ(sheet.rowViews().size(), 2u);
    EXPECT_EQ(sheet.rowViews()[0]->targetLabel()->text(), QStringLiteral("Останется на месте"));
    EXPECT_EQ(sheet.rowViews()[0]->toggleAction()->text(), QStringLiteral("Переносить"));

    // Choose the call's target by hand: "Готово" needs a date.
    sheet.rowViews()[1]->editAction()->trigger();
    ASSERT_NE(sheet.moveEditor(), nullptr);
    EditMoveSheet* editor = sheet.moveEditor();
    QTest::mouseClick(editor->fieldsView()->dateSwitch(), Qt::LeftButton);
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    QTest::mouseClick(editor->fieldsView()->dateSwitch(), Qt::LeftButton);
    // Only the day is set; the call keeps its 15:00, which is why 12 March 15:00 is expected in
    // the store.
    editor->fields().setDay(LocalDate{2026, 3, 12});
    ASSERT_TRUE(editor->doneButton()->isEnabled());
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    ASSERT_EQ(sheet.model().rows()->size(), 2u);
    // keep refers to the move and not to the place: the row is marked keep and its item does move.
    EXPECT_TRUE((*sheet.model().rows())[1].keep);

    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(isDayOff(day));
    EXPECT_EQ(store_->item(task.id)->timing, task.timing);  // dropped: stays
    EXPECT_EQ(store_->item(call.id)->timing, berlinTiming(3, 12, 15));
    // Unlike a move from the reschedule sheet, applying a day off leaves no undo offer.
    EXPECT_FALSE(model_->undoOffer());
}

// The day-off sheet in both schemes: its texts read, and each row's menu is a button a person can tell from text
// (it was a bare "…" in the text colour).
TEST_F(SheetWidgetsTest, TheDayOffSheetReadsAndItsRowMenusLookLikeButtons) {
    const LocalDate day{2026, 3, 10};
    makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    makeItem(QStringLiteral("Звонок"), ItemKind::reminder, berlinTiming(3, 10, 15));
    testsupport::inBothSchemes([&] {
        DayOffSheet sheet(model_.get(), day, clock(), calendar_);
        sheet.show();
        // The progress bar must be gone as well, or it would be measured along with the sheet.
        ASSERT_TRUE(waitUntil([&] { return sheet.rowViews().size() == 2 && !sheet.progress()->isVisible(); }));
        testsupport::expectNothingFaint(&sheet);
    });
}

TEST_F(SheetWidgetsTest, AnEmptyDayStillBecomesADayOffAndAFailedApplyStoresNothing) {
    const LocalDate empty{2026, 3, 11};
    {
        DayOffSheet sheet(model_.get(), empty, clock(), calendar_);
        sheet.show();
        // An empty list counts as loaded. A wait for zero row views would be met at once, before
        // the day was read.
        ASSERT_TRUE(waitUntil([&] { return sheet.model().rows().has_value(); }));
        EXPECT_TRUE(sheet.emptyLabel()->isVisible());
        EXPECT_EQ(sheet.emptyLabel()->text(), QStringLiteral("На этот день ничего не запланировано"));
        EXPECT_FALSE(sheet.footerLabel()->isVisible());
        EXPECT_EQ(sheet.applyButton()->text(), QStringLiteral("Сделать выходным"));
        QSignalSpy finished(&sheet, &QDialog::finished);
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        EXPECT_TRUE(isDayOff(empty));
    }

    const LocalDate day{2026, 3, 10};
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    DayOffSheet sheet(model_.get(), day, clock(), calendar_);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.rowViews().size() == 1; }));
    // The row still plans a move for an item that no longer exists, so the write fails as a whole:
    // the day off, which needs nothing from the item, is not stored either.
    store_->deleteItem(task.id);
    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet.model().saving() && model_->errorMessage().has_value(); }));
    EXPECT_FALSE(isDayOff(day));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
    EXPECT_EQ(sheet.rowViews().size(), 1u);
}

}  // namespace
}  // namespace tavlin
