/*
 * Plays a reschedule sheet from opening to a finished, refused or undone move, against a store and
 * a clock that the test can change. A sheet is made for one occurrence, receives the occurrences
 * and days off of its observed range, and then offers suggestions. apply() works the list out
 * again before it stores a move; on success the sheet is dismissed and, for a plain item, an undo
 * offer is left on the shared model. The clock stands at 09:00 in Berlin on 9 March 2026 until a
 * test moves it through now_.
 */
#include "schedule_editors/reschedule_sheet_model.h"
#include "sheet_fixture.h"

namespace tavlin {
namespace {

using Label = RescheduleSuggestion::Label;

class RescheduleSheetTest : public testsupport::SheetFixture {
protected:
    // An empty before means nothing runs ahead of the move. The lambdas count calls on the
    // fixture, so a test can see that a finished move reported back and closed the sheet.
    std::unique_ptr<RescheduleSheetModel> sheet(const Occurrence& occurrence, StoreOperation before = {}) {
        auto model = std::make_unique<RescheduleSheetModel>(
            model_.get(), occurrence, std::move(before), [this] { ++applied_; }, clock(), calendar_);
        QObject::connect(model.get(), &RescheduleSheetModel::dismissed, [this] { ++dismissed_; });
        return model;
    }
    // Both busy streams deliver what the store holds over the sheet's range.
    void deliver(RescheduleSheetModel& model, std::set<LocalDate> daysOff = {}) {
        // The range is asked of the sheet and not fixed here, so a sheet that watches too few days
        // gets a picture with the other days missing.
        const DayOffRange range = model.observedRange();
        model.setOccurrences(occurrences(range.first, range.last));
        model.setDaysOff(std::move(daysOff));
    }
    static std::vector<Label> labels(const std::vector<RescheduleSuggestion>& suggestions) {
        std::vector<Label> result;
        for (const auto& s : suggestions) result.push_back(s.label);
        return result;
    }

    int applied_ = 0;
    int dismissed_ = 0;
};

TEST_F(RescheduleSheetTest, SuggestionsWaitForBothHalvesOfTheBusyPicture) {
    const Item item = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto model = sheet(Occurrence(item));
    // An empty list is still an answer: nothing is busy. nullopt from suggestions() means the
    // picture is incomplete, while an empty list of suggestions means nothing was found.
    model->setOccurrences({});
    EXPECT_EQ(model->suggestions(), std::nullopt);
    model->setDaysOff({});
    ASSERT_TRUE(model->suggestions());
}

TEST_F(RescheduleSheetTest, SuggestionsPerKind) {
    // A timed reminder: in an hour (seconds dropped), tonight, tomorrow morning, each with its title.
    *now_ = *now_ + 25.0;
    const Item reminder = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto forReminder = sheet(Occurrence(reminder));
    deliver(*forReminder);
    const auto& offered = *forReminder->suggestions();
    // The reminder was due at 08:00, an hour ago, so the suggestions count from the clock and not
    // from its old time.
    ASSERT_EQ(labels(offered), (std::vector<Label>{Label::inAnHour, Label::tonight, Label::tomorrowMorning}));
    EXPECT_EQ(offered[0].timing, berlinTiming(3, 9, 10, 0));
    EXPECT_EQ(offered[2].timing, berlinTiming(3, 10, 9, 0));
    EXPECT_EQ(forReminder->suggestionTitle(offered[0]), QStringLiteral("Через час, в 10:00"));
    EXPECT_EQ(forReminder->suggestionTitle(offered[1]), QStringLiteral("Сегодня вечером, 19:00"));
    EXPECT_EQ(forReminder->suggestionTitle(offered[2]), QStringLiteral("Завтра утром, 09:00"));
    EXPECT_EQ(forReminder->suggestionSubtitle(offered[0]), std::nullopt);
    EXPECT_TRUE(forReminder->footerTexts().isEmpty());
    EXPECT_FALSE(forReminder->choosing());

    // A whole-day entry: the next days from tomorrow that are not days off, titled by weekday, day and month.
    const Item wholeDay = makeItem(QStringLiteral("Уборка"), ItemKind::task, ItemTiming::allDay({2026, 3, 9}));
    auto forDay = sheet(Occurrence(wholeDay));
    // With the 11th off, the two offers are the 10th and the 12th: the day off is skipped and the
    // next day takes its place.
    deliver(*forDay, {LocalDate{2026, 3, 11}});
    const auto& days = *forDay->suggestions();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].timing, ItemTiming::allDay({2026, 3, 10}));
    EXPECT_EQ(days[1].timing, ItemTiming::allDay({2026, 3, 12}));
    EXPECT_EQ(days[1].durationMin, std::nullopt);
    EXPECT_EQ(forDay->suggestionTitle(days[1]), QStringLiteral("четверг, 12 марта"));

    // A task with a duration: free windows of its length from tomorrow, with the second line.
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 9, 10), 60);
    // Takes 08:00 to 09:30 on the 10th, which pushes the first free hour to 09:30. Without it the
    // window would start at 08:00, as in later tests.
    makeItem(QStringLiteral("Встреча"), ItemKind::task, berlinTiming(3, 10, 8), 90);
    auto forTask = sheet(Occurrence(task));
    deliver(*forTask);
    const auto& windows = *forTask->suggestions();
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows[0].label, Label::freeWindow);
    EXPECT_EQ(windows[0].timing, berlinTiming(3, 10, 9, 30));
    EXPECT_EQ(windows[0].durationMin, 60);
    EXPECT_EQ(forTask->suggestionTitle(windows[0]), QStringLiteral("вт, 10 мар., 09:30–10:30"));
    EXPECT_EQ(forTask->suggestionSubtitle(windows[0]), QStringLiteral("Свободно"));
    EXPECT_EQ(forTask->footerTexts(), QStringList{QStringLiteral("Свободные окна на 1 ч, начиная с завтра")});

    // An untimed entry gets no suggestion: the hand-made form opens by itself.
    const Item untimed = makeItem(QStringLiteral("Купить"), ItemKind::reminder, ItemTiming::none());
    auto forUntimed = sheet(Occurrence(untimed));
    deliver(*forUntimed);
    EXPECT_TRUE(forUntimed->suggestions()->empty());
    EXPECT_TRUE(forUntimed->choosing());
    EXPECT_EQ(RescheduleSheetModel::emptyText(),
              QStringLiteral("Свободного времени рядом не нашлось — выберите день и время ниже"));
}

TEST_F(RescheduleSheetTest, TheObservedRangeCoversEveryDayASuggestionMayUse) {
    const Item wholeDay = makeItem(QStringLiteral("Уборка"), ItemKind::task, ItemTiming::allDay({2026, 3, 9}));
    auto model = sheet(Occurrence(wholeDay));
    const DayOffRange range = model->observedRange();
    EXPECT_EQ(range, (DayOffRange{{2026, 3, 9}, {2026, 4, 3}}));
    // Every day from tomorrow through 1 April is off: the whole-day search scans 23 days from tomorrow, so
    // 1 April is the last day it may propose. It lies in the observed range, so it is known to be off.
    for (LocalDate d{2026, 3, 10}; d <= LocalDate{2026, 4, 1}; d = d.plus(1)) store_->setDayOff(d, true);
    // The days off are read back through the observed range and not taken from the loop above. If
    // the range ended too early, 1 April would be missing from the set and would be offered as
    // free.
    std::set<LocalDate> off;
    for (const DayOff& dayOff : store_->daysOff(range.first, range.last)) off.insert(dayOff.date);
    EXPECT_TRUE(off.contains(LocalDate{2026, 4, 1}));
    deliver(*model, off);
    EXPECT_TRUE(model->suggestions()->empty());
}

TEST_F(RescheduleSheetTest, NothingFoundOpensTheCustomFormOnceAtTomorrowWithTheItemsTime) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 9, 10), 60);
    auto model = sheet(Occurrence(task));
    EXPECT_FALSE(model->choosing());
    std::set<LocalDate> off;
    for (LocalDate d{2026, 3, 9}; d <= LocalDate{2026, 4, 5}; d = d.plus(1)) off.insert(d);
    deliver(*model, off);
    EXPECT_TRUE(model->suggestions()->empty());
    EXPECT_TRUE(model->choosing());
    // The day is tomorrow and the hour is the task's own 10:00, so the form opens with a usable
    // timing.
    EXPECT_EQ(model->custom().timing(calendar_), berlinTiming(3, 10, 10));
    EXPECT_EQ(model->custom().durationMin, 60);
    // Closed by hand, it stays closed when a later picture still gives nothing.
    model->setChoosing(false);
    // Sends the same days off again to make the sheet compute once more. The result is still
    // empty, but the form opens by itself just once.
    model->setDaysOff(off);
    EXPECT_FALSE(model->choosing());
}

TEST_F(RescheduleSheetTest, CustomFormForAnUntimedReminderGivesAWholeDayAndNoDuration) {
    const Item reminder = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, ItemTiming::none());
    auto model = sheet(Occurrence(reminder));
    EXPECT_TRUE(model->custom().hasDate);
    EXPECT_FALSE(model->custom().hasTime);
    ScheduleDraft custom = model->custom();
    custom.hasDate = false;
    model->setCustom(custom);
    EXPECT_FALSE(model->canApplyCustom());
    custom.hasDate = true;
    model->setCustom(custom);
    // applyCustom() is asynchronous; waitFor runs an event loop until the result is there, so the
    // checks below see the finished state.
    EXPECT_TRUE(QCoro::waitFor(model->applyCustom()));
    const Item stored = *store_->item(reminder.id);
    EXPECT_EQ(stored.timing, ItemTiming::allDay({2026, 3, 10}));
    EXPECT_EQ(dismissed_, 1);
    EXPECT_EQ(applied_, 1);
}

TEST_F(RescheduleSheetTest, AFailedMoveKeepsTheSheetUsable) {
    const Item reminder = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto model = sheet(Occurrence(reminder));
    deliver(*model);
    // Deleted after the suggestions were made, so the sheet still offers them and the failure
    // comes during the move itself.
    store_->deleteItem(reminder.id);
    EXPECT_FALSE(QCoro::waitFor(model->apply(model->suggestions()->front())));
    EXPECT_FALSE(model->saving());
    EXPECT_EQ(dismissed_, 0);
    EXPECT_EQ(applied_, 0);
    EXPECT_TRUE(model_->errorMessage().has_value());
    EXPECT_FALSE(model_->undoOffer().has_value());
    // beforeApply failing: the move is not attempted.
    const Item other = makeItem(QStringLiteral("Другое"), ItemKind::reminder, berlinTiming(3, 9, 8));
    // Runs ahead of the move and throws. The item exists and could be moved, so its unchanged
    // timing shows that the exception stopped the move.
    auto failing = sheet(Occurrence(other), [](const TavlinStore&) { throw std::runtime_error("edit failed"); });
    deliver(*failing);
    EXPECT_FALSE(QCoro::waitFor(failing->apply(failing->suggestions()->front())));
    EXPECT_EQ(store_->item(other.id)->timing, other.timing);
}

TEST_F(RescheduleSheetTest, EditorEditsAreStoredBeforeTheMoveInOneOperation) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 9, 10), 60);
    // The id is captured by value and the item is read again from the store. The occurrence given
    // to the sheet has the old title, so a move that wrote that copy back would lose the rename;
    // checking title and timing together catches this.
    auto model = sheet(Occurrence(task), [id = task.id](const TavlinStore& store) {
        Item edited = *store.item(id);
        edited.title = QStringLiteral("Отчёт за март");
        store.updateItem(edited);
    });
    deliver(*model);
    ASSERT_TRUE(QCoro::waitFor(model->apply(model->suggestions()->front())));
    const Item stored = *store_->item(task.id);
    EXPECT_EQ(stored.title, QStringLiteral("Отчёт за март"));
    EXPECT_EQ(stored.timing, berlinTiming(3, 10, 8));
}

TEST_F(RescheduleSheetTest, UndoRestoresTheTimingAndTheInboxFlag) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 9, 10), 60, true);
    ASSERT_TRUE(task.inInbox);
    auto model = sheet(Occurrence(task));
    deliver(*model);
    ASSERT_TRUE(QCoro::waitFor(model->apply(model->suggestions()->front())));
    const Item moved = *store_->item(task.id);
    EXPECT_EQ(moved.timing, berlinTiming(3, 10, 8));
    // The move takes the task out of the inbox, so the flag has to be part of what undo restores.
    EXPECT_FALSE(moved.inInbox);
    ASSERT_TRUE(model_->undoOffer());
    // The text gives the new span: 08:00 plus the 60 minutes.
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Перенесено на вт, 10 мар., 08:00–09:00"));

    model_->performUndo(*model_->undoOffer());
    testsupport::settle();
    const Item back = *store_->item(task.id);
    EXPECT_EQ(back.timing, task.timing);
    EXPECT_EQ(back.durationMin, 60);
    EXPECT_TRUE(back.inInbox);
}

TEST_F(RescheduleSheetTest, UndoDoesNothingAfterALaterMoveOrADelete) {
    const Item first = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 9, 10), 60);
    auto model = sheet(Occurrence(first));
    deliver(*model);
    ASSERT_TRUE(QCoro::waitFor(model->apply(model->suggestions()->front())));
    // Copied while it describes this move, because it is used below after the store has changed.
    const UndoOffer afterMove = *model_->undoOffer();
    // Changes the store directly, so the item no longer has the timing that the first move gave
    // it. Undo must then leave it alone, or it would wipe out the newer move.
    store_->setTiming(first.id, berlinTiming(3, 20, 15), 60);
    model_->performUndo(afterMove);
    testsupport::settle();
    EXPECT_EQ(store_->item(first.id)->timing, berlinTiming(3, 20, 15));

    const Item second = makeItem(QStringLiteral("Звонок"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto other = sheet(Occurrence(second));
    deliver(*other);
    ASSERT_TRUE(QCoro::waitFor(other->apply(other->suggestions()->front())));
    const UndoOffer afterDelete = *model_->undoOffer();
    store_->deleteItem(second.id);
    // Cleared so that the last check sees only an error raised by the undo itself.
    model_->setErrorMessage(std::nullopt);
    model_->performUndo(afterDelete);
    testsupport::settle();
    EXPECT_EQ(store_->item(second.id), std::nullopt);
    EXPECT_FALSE(model_->errorMessage().has_value());
}

TEST_F(RescheduleSheetTest, OneOccurrenceOfASeriesMovesAloneWithoutUndo) {
    const Item series = makeItem(QStringLiteral("Зарядка"), ItemKind::task, berlinTiming(3, 9, 7), 30, false,
                                 QStringLiteral("FREQ=DAILY"));
    const auto today = occurrences({2026, 3, 9}, {2026, 3, 9});
    ASSERT_EQ(today.size(), 1u);
    auto model = sheet(today.front());
    EXPECT_EQ(model->footerTexts().last(),
              QStringLiteral("Перенесётся только этот раз — остальные повторы останутся на месте."));
    deliver(*model);
    ASSERT_TRUE(QCoro::waitFor(model->apply(model->suggestions()->front())));
    EXPECT_FALSE(model_->undoOffer().has_value());
    EXPECT_EQ(store_->item(series.id)->timing, series.timing);
    const auto moved = occurrences({2026, 3, 9}, {2026, 3, 9});
    // Both outcomes count as moved: the repeat left 9 March, or it is there at another time.
    // empty() is tested first because front() needs an element.
    EXPECT_TRUE(moved.empty() || moved.front().timing != series.timing);
}

TEST_F(RescheduleSheetTest, SuggestionsAreRecomputedWithAFreshInstantWhenApplying) {
    const Item reminder = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto model = sheet(Occurrence(reminder));
    deliver(*model);
    const RescheduleSuggestion staleHour = model->suggestions()->front();
    ASSERT_EQ(staleHour.label, Label::inAnHour);
    // The sheet stayed open for two hours: "in an hour" means 12:00 now, not 10:00.
    *now_ = *now_ + 7200;
    // What counts is the meaning of the suggestion, not its stored 10:00: at 11:00, an hour from
    // now is 12:00.
    ASSERT_TRUE(QCoro::waitFor(model->apply(staleHour)));
    EXPECT_EQ(store_->item(reminder.id)->timing, berlinTiming(3, 9, 12, 0));

    // A free window that is no longer offered is not applied; the fresh list is shown instead.
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 9, 10), 60);
    auto forTask = sheet(Occurrence(task));
    deliver(*forTask);
    const RescheduleSuggestion window = forTask->suggestions()->front();
    *now_ = berlinAt(3, 10, 12);  // a day later: tomorrow is now the 11th
    EXPECT_FALSE(QCoro::waitFor(forTask->apply(window)));
    EXPECT_EQ(store_->item(task.id)->timing, task.timing);
    // The refused apply still replaced the list: seen from noon on the 10th, tomorrow is the 11th,
    // and its first free hour starts at 08:00.
    EXPECT_EQ(forTask->suggestions()->front().timing, berlinTiming(3, 11, 8));

    // The window becoming active again refreshes the list too.
    const Item later = makeItem(QStringLiteral("Потом"), ItemKind::reminder, berlinTiming(3, 9, 8));
    auto refreshed = sheet(Occurrence(later));
    deliver(*refreshed);
    *now_ = *now_ + 3600;
    // The clock went from 12:00 to 13:00 on the 10th, so the offer becomes 14:00. Without
    // refresh() it would still be 13:00.
    refreshed->refresh();
    EXPECT_EQ(refreshed->suggestions()->front().timing, ItemTiming::at(*now_ + 3600, QStringLiteral("Europe/Berlin")));
}

}  // namespace
}  // namespace tavlin
