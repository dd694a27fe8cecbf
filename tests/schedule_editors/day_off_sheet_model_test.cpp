/*
 * Runs the day-off sheet's model from its first delivery to the stored result. The plan needs both
 * the occurrences and the days off, is made on a worker and is then frozen as rows. Toggling a row
 * or finishing its edit decides which moves are kept, and apply() writes these together with the
 * day off, or nothing at all. Entries must be in the store before deliver() reads them, and rows
 * must exist before they are changed or applied.
 */
#include "schedule_editors/day_off_sheet_model.h"
#include "sheet_fixture.h"

namespace tavlin {
namespace {

// The day off is Tuesday 10 March 2026; now is Monday 9 March, 09:00 in Berlin.
class DayOffSheetTest : public testsupport::SheetFixture {
protected:
    const LocalDate day{2026, 3, 10};

    // Dismissals are counted in the fixture, so a test can tell a sheet that closed from one that
    // stayed open.
    std::unique_ptr<DayOffSheetModel> sheet() {
        auto model = std::make_unique<DayOffSheetModel>(model_.get(), day, clock(), calendar_);
        QObject::connect(model.get(), &DayOffSheetModel::dismissed, [this] { ++dismissed_; });
        return model;
    }
    // Both streams deliver; waits for the plan (made on a worker) when it is not made yet.
    void deliver(DayOffSheetModel& model, std::set<LocalDate> daysOff = {}) {
        // The store is read at this moment over the sheet's own range; an entry made later is not
        // seen until the next call.
        model.setOccurrences(occurrences(model.range().first, model.range().last));
        model.setDaysOff(std::move(daysOff));
        EXPECT_TRUE(testsupport::waitUntil([&] { return model.rows().has_value(); }));
    }
    bool isDayOff(const LocalDate& date) const { return !store_->daysOff(date, date).empty(); }

    int dismissed_ = 0;
};

TEST_F(DayOffSheetTest, ThePlanIsMadeOnceFromTheFirstCompletePicture) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    const Item wholeDay = makeItem(QStringLiteral("Уборка"), ItemKind::reminder, ItemTiming::allDay(day));
    auto model = sheet();
    // The range starts on the day off itself and reaches 22 days further, to 1 April.
    EXPECT_EQ(model->range(), (DayOffRange{day, LocalDate{2026, 4, 1}}));
    model->setOccurrences(occurrences(model->range().first, model->range().last));
    EXPECT_EQ(model->rows(), std::nullopt);
    // An empty set counts as a delivery: it says that there are no other days off, while a missing
    // one holds the plan back.
    model->setDaysOff({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->rows().has_value(); }));
    const auto rows = *model->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].item.id, wholeDay.id);  // whole-day entries first
    EXPECT_EQ(rows[1].item.id, task.id);
    EXPECT_TRUE(rows[0].keep && rows[1].keep);
    EXPECT_EQ(model->applyTitle(), QStringLiteral("Перенести всё так"));

    // Later deliveries do not change the rows.
    makeItem(QStringLiteral("Новое"), ItemKind::task, berlinTiming(3, 10, 15), 30);
    // The rows exist already, so deliver() returns without waiting. The settle() after it gives a
    // second plan, if one were started, time to arrive before the comparison.
    deliver(*model, {LocalDate{2026, 3, 11}});
    testsupport::settle();
    EXPECT_EQ(*model->rows(), rows);
}

TEST_F(DayOffSheetTest, KeepAndDropPerRow) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    const Item call = makeItem(QStringLiteral("Звонок"), ItemKind::reminder, berlinTiming(3, 10, 12));
    auto model = sheet();
    deliver(*model);
    const auto rows = *model->rows();
    ASSERT_EQ(rows.size(), 2u);
    const QString taskId = rows[0].id();
    EXPECT_EQ(taskId, task.id.string());
    EXPECT_EQ(model->keptMoves().size(), 2u);

    // The row stays in the list with its mark cleared and just leaves keptMoves(), so it can be
    // toggled back.
    model->toggle(taskId);
    EXPECT_FALSE(model->rows()->at(0).keep);
    EXPECT_EQ(model->targetText(model->rows()->at(0)), QStringLiteral("Останется на месте"));
    ASSERT_EQ(model->keptMoves().size(), 1u);
    EXPECT_EQ(model->keptMoves()[0].itemId, call.id);
    model->toggle(QStringLiteral("no such row"));
    EXPECT_EQ(model->keptMoves().size(), 1u);

    // waitFor runs the event loop until the coroutine is done, so the store can be read right
    // after it.
    ASSERT_TRUE(QCoro::waitFor(model->apply()));
    EXPECT_EQ(store_->item(task.id)->timing, task.timing);  // dropped: stays
    EXPECT_NE(store_->item(call.id)->timing, call.timing);  // kept: moved
    EXPECT_TRUE(isDayOff(day));
    EXPECT_EQ(dismissed_, 1);
}

TEST_F(DayOffSheetTest, AnEmptyPlanStillMarksTheDayOff) {
    auto model = sheet();
    deliver(*model);
    ASSERT_TRUE(model->rows());
    // Empty rows mean a finished plan with nothing to move; std::nullopt would mean that no plan
    // has been made.
    EXPECT_TRUE(model->rows()->empty());
    EXPECT_EQ(model->applyTitle(), QStringLiteral("Сделать выходным"));
    EXPECT_EQ(DayOffSheetModel::emptyText(), QStringLiteral("На этот день ничего не запланировано"));
    ASSERT_TRUE(QCoro::waitFor(model->apply()));
    EXPECT_TRUE(isDayOff(day));
}

TEST_F(DayOffSheetTest, OneDeletedEntryFailsTheWholeApplyAndStoresNothing) {
    const Item first = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    const Item second = makeItem(QStringLiteral("Звонок"), ItemKind::reminder, berlinTiming(3, 10, 12));
    auto model = sheet();
    deliver(*model);
    // Deleted after the plan was made, so the sheet still holds a move for an entry that is gone.
    store_->deleteItem(second.id);
    EXPECT_FALSE(QCoro::waitFor(model->apply()));
    // The first entry could have been moved, but one failed move holds back the others and the day
    // off too.
    EXPECT_EQ(store_->item(first.id)->timing, first.timing);
    EXPECT_FALSE(isDayOff(day));
    EXPECT_FALSE(model->saving());
    // The sheet stays open with its rows, and the error is reported through the shared model.
    EXPECT_EQ(model->rows()->size(), 2u);
    EXPECT_EQ(dismissed_, 0);
    EXPECT_TRUE(model_->errorMessage().has_value());
}

TEST_F(DayOffSheetTest, ARowWithoutAPlaceIsKeptOnlyAfterATimeIsChosen) {
    // Every later day is off: the whole-day entry finds no place.
    std::set<LocalDate> off;
    // Covers the range to its last day, 1 April included; one day left out would give the entry a
    // place.
    for (LocalDate d{2026, 3, 11}; d <= LocalDate{2026, 4, 1}; d = d.plus(1)) off.insert(d);
    const Item wholeDay = makeItem(QStringLiteral("Уборка"), ItemKind::task, ItemTiming::allDay(day));
    auto model = sheet();
    deliver(*model, off);
    const auto row = model->rows()->at(0);
    EXPECT_EQ(row.timing, std::nullopt);
    EXPECT_FALSE(row.keep);
    EXPECT_EQ(model->targetText(row), QStringLiteral("Свободного времени не нашлось — останется на месте"));
    EXPECT_TRUE(model->keptMoves().empty());

    // The editor starts from the entry's own timing; "done" without a change keeps that timing.
    const MoveEdit edit = model->editFor(row.id());
    ASSERT_TRUE(edit.item);
    EXPECT_EQ(edit.timing(calendar_), wholeDay.timing);
    EXPECT_TRUE(edit.canConfirm());
    // Finishing an edit gives the row a timing and marks it as kept, even when that timing is the
    // day off itself.
    model->finishEdit(row.id(), edit.timing(calendar_), edit.durationMin());
    EXPECT_TRUE(model->rows()->at(0).keep);
    EXPECT_EQ(model->targetText(model->rows()->at(0)), QStringLiteral("→ вт, 10 мар."));
    // An unknown identifier is ignored.
    model->finishEdit(QStringLiteral("gone"), ItemTiming::allDay({2026, 3, 20}), std::nullopt);
    EXPECT_EQ(model->rows()->at(0).timing, wholeDay.timing);
}

TEST_F(DayOffSheetTest, MoveEditorResult) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 45);
    const Item note = makeItem(QStringLiteral("Заметка"), ItemKind::note, berlinTiming(3, 10, 11));
    auto model = sheet();
    deliver(*model);
    const auto rows = *model->rows();

    MoveEdit forTask = model->editFor(task.id.string());
    // rows[0] is the task, as 10:00 sorts before the note's 11:00. The editor takes the planned
    // duration; 45 is the entry's own, for a plan that names none.
    EXPECT_EQ(forTask.durationMin(), rows[0].durationMin.value_or(45));
    forTask.draft.hasTime = false;  // a date without a time: no duration
    EXPECT_EQ(forTask.durationMin(), std::nullopt);
    forTask.draft.hasDate = false;
    EXPECT_FALSE(forTask.canConfirm());

    MoveEdit forNote = model->editFor(note.id.string());
    // A duration left in the draft has no effect for this kind, so the result does not carry it.
    forNote.draft.durationMin = 90;
    EXPECT_EQ(forNote.durationMin(), std::nullopt);  // never for a note

    // An unknown row gives an edit without an entry; its kind falls back to reminder and it cannot
    // be confirmed.
    const MoveEdit missing = model->editFor(QStringLiteral("gone"));
    EXPECT_FALSE(missing.item);
    EXPECT_EQ(missing.kind(), ItemKind::reminder);
    EXPECT_FALSE(missing.canConfirm());
}

TEST_F(DayOffSheetTest, AnOccurrenceOfASeriesMovesAlone) {
    const Item series = makeItem(QStringLiteral("Зарядка"), ItemKind::reminder, berlinTiming(3, 9, 7), std::nullopt,
                                 false, QStringLiteral("FREQ=DAILY"));
    auto model = sheet();
    deliver(*model);
    // The daily series has occurrences throughout the range, but just the one on the day off
    // becomes a row.
    ASSERT_EQ(model->rows()->size(), 1u);
    EXPECT_TRUE(model->rows()->at(0).original);
    ASSERT_TRUE(QCoro::waitFor(model->apply()));
    EXPECT_EQ(store_->item(series.id)->timing, series.timing);
    // The 10th has no occurrence left on it; the 9th and 11th keep theirs.
    for (const auto& occurrence : occurrences({2026, 3, 9}, {2026, 3, 11})) {
        EXPECT_NE(LocalDate::fromInstant(occurrence.timing.asAt()->instant, calendar_), day);
    }
    // One is the 11th's own occurrence, the other is the one moved from the 10th.
    EXPECT_EQ(occurrences({2026, 3, 11}, {2026, 3, 11}).size(), 2u);
}

}  // namespace
}  // namespace tavlin
