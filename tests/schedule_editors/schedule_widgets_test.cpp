/*
 * Drives the schedule rows, the conflict warning and the repeat section with real clicks and key
 * presses, then checks what the widgets show and what the models behind them hold. A test puts a
 * draft into a model and a widget on that model, and shows it, because isVisible() is false for a
 * widget that was not shown. Models are declared before the widgets that point at them and so
 * outlive them. The conflict model answers later than the call that feeds it, so those tests wait
 * before they look.
 */
#include "app/language_fixture.h"
#include "app/qt_environment.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "schedule_editors/conflict_section.h"
#include "schedule_editors/repeat_section.h"
#include "schedule_editors/schedule_fields.h"
#include "scheduling/items.h"
#include "support/fixed_calendars.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTimeEdit>

namespace tavlin {
namespace {

using testsupport::berlin;

// The calendar's answer is dereferenced unchecked, so the arguments must name a day and time that
// exist in Berlin in 2026. The tests use 9 to 13 March, before the clocks go forward on the last
// Sunday of the month.
Instant berlinAt(int64_t month, int64_t day, int64_t hour, int64_t minute = 0, double second = 0) {
    return *berlin().instant(2026, month, day, hour, minute, second);
}

class ScheduleWidgetsTest : public testsupport::LanguageFixture {
protected:
    // Monday 09:00, earlier than the stored timings of 10 and 12 March, so none of them is
    // overdue.
    const Instant now = berlinAt(3, 9, 9);
};

// --- schedule rows ---------------------------------------------------------------------------------------------

TEST_F(ScheduleWidgetsTest, SwitchesHideRowsAndAnUntouchedTimingComesBackWithItsZoneAndSeconds) {
    // Stored in another zone with seconds: switching the date off and on again is no change.
    const ItemTiming stored = ItemTiming::at(berlinAt(3, 12, 10, 0, 30), QStringLiteral("Asia/Tokyo"));
    ScheduleFieldsModel model(ScheduleDraft(stored, 45, now, berlin()), ItemKind::task, berlin());
    ScheduleFields fields(&model);
    fields.show();

    EXPECT_TRUE(fields.timePicker()->isVisible());
    EXPECT_TRUE(fields.durationPicker()->isVisible());
    EXPECT_FALSE(fields.footer()->isVisible());
    EXPECT_EQ(fields.durationPicker()->currentData().toLongLong(), 45);

    QTest::mouseClick(fields.dateSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model.draft().hasDate);
    EXPECT_FALSE(fields.datePicker()->isVisible());
    EXPECT_FALSE(fields.timeSwitch()->isVisible());
    EXPECT_FALSE(fields.durationPicker()->isVisible());
    EXPECT_TRUE(model.timing().isNone());

    QTest::mouseClick(fields.dateSwitch(), Qt::LeftButton);
    // The model has to hand back the stored timing itself: one rebuilt from the pickers would
    // carry Europe/Berlin and no seconds, as the next test shows.
    EXPECT_EQ(model.timing(), stored);
    EXPECT_TRUE(fields.timePicker()->isVisible());

    // Time off: a whole day, the footer shows, the duration row goes; its value stays in the draft.
    QTest::mouseClick(fields.timeSwitch(), Qt::LeftButton);
    EXPECT_EQ(model.timing(), ItemTiming::allDay(LocalDate{2026, 3, 12}));
    EXPECT_TRUE(fields.footer()->isVisible());
    EXPECT_EQ(fields.footer()->text(), QStringLiteral("Без времени запись относится ко всему дню"));
    EXPECT_FALSE(fields.durationPicker()->isVisible());
    EXPECT_EQ(model.draft().durationMin, 45);
}

// An edit drops the stored zone and seconds. From 10:00:30 in Asia/Tokyo one step up gives
// 11:00:00 in Europe/Berlin, and stepping back gives the stored timing again, not 10:00:00.
TEST_F(ScheduleWidgetsTest, KeyboardEditsOfDayAndTimeGiveTheDeviceZoneWithoutSeconds) {
    const ItemTiming stored = ItemTiming::at(berlinAt(3, 12, 10, 0, 30), QStringLiteral("Asia/Tokyo"));
    ScheduleFieldsModel model(ScheduleDraft(stored, std::nullopt, now, berlin()), ItemKind::task, berlin());
    ScheduleFields fields(&model);
    fields.show();

    QTimeEdit* time = fields.timePicker();
    time->setFocus();
    // An arrow key steps the current section, so the hour is named; otherwise the minutes could
    // change.
    time->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(time, Qt::Key_Up);
    EXPECT_EQ(model.timing(), ItemTiming::at(berlinAt(3, 12, 11), QStringLiteral("Europe/Berlin")));
    // Back to the first time of day: the stored timing again, zone and seconds included.
    QTest::keyClick(time, Qt::Key_Down);
    EXPECT_EQ(model.timing(), stored);

    QDateEdit* date = fields.datePicker();
    date->setFocus();
    date->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(date, Qt::Key_Up);
    EXPECT_EQ(model.timing(), ItemTiming::at(berlinAt(3, 13, 10), QStringLiteral("Europe/Berlin")));
}

TEST_F(ScheduleWidgetsTest, DurationRowOnlyForATaskAndOffersAStoredValueInPlace) {
    const ItemTiming stored = ItemTiming::at(berlinAt(3, 12, 10), QStringLiteral("Europe/Berlin"));
    // A reminder can carry a stored duration: its row is hidden but the 50 minutes are not thrown
    // away, and they are there when the kind turns to task.
    ScheduleFieldsModel model(ScheduleDraft(stored, 50, now, berlin()), ItemKind::reminder, berlin());
    ScheduleFields fields(&model);
    fields.show();
    EXPECT_FALSE(fields.durationPicker()->isVisible());

    model.setKind(ItemKind::task);
    QComboBox* duration = fields.durationPicker();
    ASSERT_TRUE(duration->isVisible());
    QStringList shown;
    // The item data holds the minutes, so the list is compared as numbers, free of wording. The
    // stored 50 is slotted between 45 and 60 rather than added at the end.
    for (int i = 0; i < duration->count(); ++i) shown << duration->itemData(i).toString();
    EXPECT_EQ(shown.join(','), QStringLiteral("15,30,45,50,60,90,120,180,240"));
    EXPECT_EQ(duration->currentText(), QStringLiteral("50 мин"));

    duration->setFocus();
    QTest::keyClick(duration, Qt::Key_Down);
    EXPECT_EQ(model.draft().durationMin, 60);
}

// --- conflict section ------------------------------------------------------------------------------------------

Occurrence task(int n, const char* title, Instant start, int64_t minutes) {
    Item item = testsupport::makeItem(n, ItemTiming::at(start, QStringLiteral("Europe/Berlin")));
    item.title = QString::fromUtf8(title);
    item.durationMin = minutes;
    return Occurrence(item);
}

// The draft takes 10:00 to 11:00. One task covers 9:30 to 10:30 and the other 10:30 to 11:30, so
// both overlap it, and the first later start with a free hour is 11:30, which the button offers.
TEST_F(ScheduleWidgetsTest, ConflictWarningAndItsMoveButtonMoveTheDraftAndTheWarningGoes) {
    const ItemTiming stored = ItemTiming::at(berlinAt(3, 10, 10), QStringLiteral("Europe/Berlin"));
    ScheduleFieldsModel fields(ScheduleDraft(stored, 60, now, berlin()), ItemKind::task, berlin());
    ConflictSectionModel conflicts([this] { return now; }, berlin());
    const auto follow = [&] { conflicts.setTask(fields.draft().taskInterval(fields.kind(), berlin()), std::nullopt); };
    // This closes the loop: the button changes the draft, and the draft's signal feeds the new
    // interval to the conflict model. That model is the connection's context, so the lambda cannot
    // run once it is destroyed.
    QObject::connect(&fields, &ScheduleFieldsModel::changed, &conflicts, follow);
    ConflictSection section(&conflicts, &fields);
    section.show();

    // The signal reports changes only, so the first interval has to be passed by hand.
    follow();
    conflicts.setDaysOff({});
    conflicts.setOccurrences(
        {task(1, "Врач", berlinAt(3, 10, 9, 30), 60), task(2, "Обед & отдых", berlinAt(3, 10, 10, 30), 60)});
    // An idle model is not enough, because the section comes up only with a conflict to show; the
    // wait asks for both.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !conflicts.computing() && section.isVisible(); }));
    // The ampersand in a title must come through as it is, although Qt reads one as a shortcut
    // mark in some widget texts.
    EXPECT_EQ(section.warningLabel()->text(), QStringLiteral("Время занято: «Врач» и «Обед & отдых»"));
    ASSERT_TRUE(section.moveButton()->isVisible());
    EXPECT_EQ(section.moveButton()->text(), QStringLiteral("Поставить на 11:30"));

    QTest::mouseClick(section.moveButton(), Qt::LeftButton);
    // The new slot starts exactly where the second task ends. Touching ends are no conflict, so
    // the warning goes after the next computation.
    EXPECT_EQ(fields.timing(), ItemTiming::at(berlinAt(3, 10, 11, 30), QStringLiteral("Europe/Berlin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !conflicts.computing(); }));
    EXPECT_FALSE(section.isVisible());
}

TEST_F(ScheduleWidgetsTest, ConflictWithoutAFreeSlotShowsNoButton) {
    const ItemTiming stored = ItemTiming::at(berlinAt(3, 10, 10), QStringLiteral("Europe/Berlin"));
    ScheduleFieldsModel fields(ScheduleDraft(stored, 60, now, berlin()), ItemKind::task, berlin());
    ConflictSectionModel conflicts([this] { return now; }, berlin());
    ConflictSection section(&conflicts, &fields);
    section.show();
    // Every day of the search is off, so no slot is found.
    std::set<LocalDate> off;
    // Thirty days, 10 March to 8 April, with the draft's own day among them.
    for (int day = 0; day < 30; ++day) off.insert(LocalDate{2026, 3, 10}.plus(day));
    conflicts.setTask(fields.draft().taskInterval(ItemKind::task, berlin()), std::nullopt);
    conflicts.setDaysOff(off);
    conflicts.setOccurrences({task(1, "Врач", berlinAt(3, 10, 10), 60)});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !conflicts.computing() && section.isVisible(); }));
    EXPECT_FALSE(section.moveButton()->isVisible());
}

// The warning and the move button lie on the warning tint: both read there in both themes (the warning colour
// gave 3.2:1 in light, the accent 4.0:1 in dark).
TEST_F(ScheduleWidgetsTest, ConflictWarningAndMoveButtonReadOnTheirTintInBothThemes) {
    // Declared ahead of the loop, so it lives through both schemes and is still destroyed when a
    // failed ASSERT leaves the test early.
    const testsupport::DesktopSchemeReset reset;
    for (const auto& [scheme, name] : testsupport::bothDesktopSchemes()) {
        SCOPED_TRACE(name);
        AppearanceState::shared().setDesktopScheme(scheme);
        const ItemTiming stored = ItemTiming::at(berlinAt(3, 10, 10), QStringLiteral("Europe/Berlin"));
        ScheduleFieldsModel fields(ScheduleDraft(stored, 60, now, berlin()), ItemKind::task, berlin());
        ConflictSectionModel conflicts([this] { return now; }, berlin());
        ConflictSection section(&conflicts, &fields);
        section.resize(420, 160);
        section.show();
        conflicts.setTask(fields.draft().taskInterval(ItemKind::task, berlin()), std::nullopt);
        conflicts.setDaysOff({});
        conflicts.setOccurrences({task(1, "Врач", berlinAt(3, 10, 10), 60)});
        ASSERT_TRUE(testsupport::waitUntil([&] { return !conflicts.computing() && section.isVisible(); }));
        ASSERT_TRUE(section.moveButton()->isVisible());
        QCoreApplication::processEvents();
        // On a screen with a pixel ratio of 2, a section of 420 by 160 is grabbed as 840 by 320.
        // Scaled back, one image pixel is one widget unit and the rectangles from mapTo() fit.
        const QImage picture = section.grab().toImage().scaled(section.size());
        for (const QWidget* text :
             {static_cast<const QWidget*>(section.warningLabel()), static_cast<const QWidget*>(section.moveButton())}) {
            const QRect area(text->mapTo(&section, QPoint(0, 0)), text->size());
            EXPECT_GE(testsupport::readingContrast(picture, area), 4.5) << text->metaObject()->className();
        }
    }
}

// --- repeat section --------------------------------------------------------------------------------------------

class RepeatWidgetTest : public ScheduleWidgetsTest {
protected:
    RepeatDraft draftFor(const char* rule, LocalDate start, const Calendar& calendar = berlin()) {
        return RepeatDraft::read(rule ? std::optional(QString::fromLatin1(rule)) : std::nullopt, start, std::nullopt,
                                 now, calendar);
    }
    // One digit for each circle in the order shown. The third digit is Wednesday when weeks start
    // on Monday, but Tuesday when they start on Sunday.
    static QString circleStates(const RepeatSection& section) {
        QString states;
        for (WeekdayToggle* circle : section.circles()) states += circle->isChecked() ? '1' : '0';
        return states;
    }
};

TEST_F(RepeatWidgetTest, WeeklyCirclesChipsAndSummary) {
    const LocalDate wednesday{2026, 3, 11};
    RepeatSectionModel model(draftFor(nullptr, wednesday), wednesday, {QStringLiteral("ru_RU"), berlin()});
    RepeatSection section(&model);
    section.show();
    EXPECT_FALSE(section.intervalStepper()->isVisible());
    EXPECT_FALSE(section.summaryLabel()->isVisible());

    // Never -> daily -> weekly by the keyboard.
    QComboBox* kind = section.kindPicker();
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(model.draft().kind, RepeatDraft::Kind::weekly);
    ASSERT_EQ(section.circles().size(), 7u);
    // One letter cannot name the day: in Russian Monday and Friday both begin with П, so the
    // accessible name carries the full word.
    EXPECT_EQ(section.circles()[0]->text(), QStringLiteral("П"));
    EXPECT_EQ(section.circles()[0]->accessibleName(), QStringLiteral("понедельник"));
    // The start weekday stands in for the empty selection; tapping it leaves it chosen.
    EXPECT_EQ(circleStates(section), QStringLiteral("0010000"));
    EXPECT_FALSE(section.workdaysChip()->isChecked());
    // Before this click the draft has no weekday of its own and the circle only mirrors the start
    // day. The click writes Wednesday into the draft instead of toggling the circle off.
    QTest::mouseClick(section.circles()[2], Qt::LeftButton);
    EXPECT_EQ(circleStates(section), QStringLiteral("0010000"));
    EXPECT_EQ(model.draft().weekdays, std::set<Weekday>{Weekday::wednesday});

    QTest::mouseClick(section.circles()[4], Qt::LeftButton);
    EXPECT_EQ(circleStates(section), QStringLiteral("0010100"));
    // A chip replaces the selection instead of adding to it: Wednesday and Friday become Monday to
    // Friday, and then the weekend chip gives 0000011, not 1111111.
    QTest::mouseClick(section.workdaysChip(), Qt::LeftButton);
    EXPECT_EQ(circleStates(section), QStringLiteral("1111100"));
    EXPECT_TRUE(section.workdaysChip()->isChecked());
    QTest::mouseClick(section.weekendChip(), Qt::LeftButton);
    EXPECT_EQ(circleStates(section), QStringLiteral("0000011"));
    EXPECT_FALSE(section.workdaysChip()->isChecked());
    EXPECT_TRUE(section.summaryLabel()->isVisible());
    // The wording is left to the model; the check after this one catches the case where both sides
    // are empty.
    EXPECT_EQ(section.summaryLabel()->text(), model.summary().value_or(QString()));
    EXPECT_FALSE(section.summaryLabel()->text().isEmpty());
}

// The weekly rows in both schemes, with chosen and open circles and a chosen and an open chip: each circle and chip
// is seen by its edge or its fill (3:1 against the form), and every text reads (an open circle was a faint grey
// disc at 1.4:1).
TEST_F(RepeatWidgetTest, WeekdayCirclesAndChipsStandOutChosenOrNot) {
    const LocalDate wednesday{2026, 3, 11};
    // The first rule matches neither chip, so both stay open. The second is exactly Monday to
    // Friday, so the workdays chip is chosen while the weekend chip stays open.
    for (const char* rule : {"FREQ=WEEKLY;BYDAY=MO,WE,SU", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"}) {
        SCOPED_TRACE(rule);
        testsupport::inBothSchemes([&] {
            RepeatSectionModel model(draftFor(rule, wednesday), wednesday, {QStringLiteral("ru_RU"), berlin()});
            RepeatSection section(&model);
            section.resize(460, section.sizeHint().height());
            section.show();
            QCoreApplication::processEvents();
            ASSERT_TRUE(section.workdaysChip()->isVisible());
            testsupport::expectNothingFaint(&section);
        });
    }
}

// A chosen weekday is filled with the colour every selected control of the form takes (the switches and the
// segment), in both schemes: one accent in a form, not two blues side by side in the dark one.
TEST_F(RepeatWidgetTest, AChosenWeekdayTakesTheFormsOneSelectedFill) {
    const LocalDate wednesday{2026, 3, 11};
    const QPalette before = QApplication::palette();
    for (const testsupport::Scheme& theme : testsupport::bothSchemes()) {
        SCOPED_TRACE(theme.name);
        QApplication::setPalette(theme.palette);
        RepeatSectionModel model(draftFor("FREQ=WEEKLY;BYDAY=WE", wednesday), wednesday,
                                 {QStringLiteral("ru_RU"), berlin()});
        RepeatSection section(&model);
        section.show();
        testsupport::settle();
        QPushButton* chosen = section.circles()[2];
        ASSERT_TRUE(chosen->isChecked());
        // The sampled point is a fraction of the image's own size, so it hits the same spot at any
        // pixel ratio: in an image 40 pixels wide, x is 8.
        const QImage image = chosen->grab().toImage();
        // Inside the circle, left of its letter.
        EXPECT_EQ(image.pixelColor(image.width() / 5, image.height() / 2).name(),
                  ControlColors::selectedFill(chosen->palette()).name());
    }
    QApplication::setPalette(before);
}

TEST_F(RepeatWidgetTest, CirclesFollowTheCalendarsFirstWeekday) {
    // Weeks start on Sunday here, so Sunday and Monday are the first two circles; a Monday-first
    // calendar would give 1000001 for the same rule.
    const Calendar sundayFirst = testsupport::calendarIn("Europe/Berlin", 7);
    const LocalDate wednesday{2026, 3, 11};
    RepeatSectionModel model(draftFor("FREQ=WEEKLY;BYDAY=SU,MO", wednesday, sundayFirst), wednesday,
                             {QStringLiteral("en_US"), sundayFirst});
    RepeatSection section(&model);
    section.show();
    ASSERT_EQ(section.circles().size(), 7u);
    // Names in the chosen language (Russian here), order from the calendar.
    EXPECT_EQ(section.circles()[0]->accessibleName(), QStringLiteral("воскресенье"));
    EXPECT_EQ(section.circles()[1]->accessibleName(), QStringLiteral("понедельник"));
    EXPECT_EQ(circleStates(section), QStringLiteral("1100000"));
}

// Both values start one below their upper bound, so the first key press reaches it and the second
// must do nothing: 98, 99, 99 for the interval and 998, 999, 999 for the count.
TEST_F(RepeatWidgetTest, SteppersStopAtTheirBounds) {
    const LocalDate start{2026, 3, 11};
    RepeatSectionModel model(draftFor("FREQ=DAILY;INTERVAL=98;COUNT=998", start), start,
                             {QStringLiteral("ru_RU"), berlin()});
    RepeatSection section(&model);
    section.show();
    QSpinBox* interval = section.intervalStepper();
    ASSERT_TRUE(interval->isVisible());
    interval->setFocus();
    QTest::keyClick(interval, Qt::Key_Up);
    QTest::keyClick(interval, Qt::Key_Up);
    EXPECT_EQ(model.draft().interval, 99);
    EXPECT_EQ(section.intervalPhrase()->text(), QStringLiteral("Каждые"));
    EXPECT_EQ(section.intervalUnit()->text(), QStringLiteral("дней"));

    QSpinBox* count = section.countStepper();
    ASSERT_TRUE(count->isVisible());
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Up);
    QTest::keyClick(count, Qt::Key_Up);
    EXPECT_EQ(model.draft().count, 999);

    // Changes made on the model have to reach the spin boxes, because a key steps from the value
    // in the box: an interval box still at 99 would end at 97, not 1.
    model.setInterval(2);
    model.setCount(2);
    interval->setFocus();
    QTest::keyClick(interval, Qt::Key_Down);
    QTest::keyClick(interval, Qt::Key_Down);
    EXPECT_EQ(model.draft().interval, 1);
    EXPECT_EQ(section.intervalPhrase()->text(), QStringLiteral("Каждый"));
    EXPECT_EQ(section.intervalUnit()->text(), QStringLiteral("день"));
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Down);
    QTest::keyClick(count, Qt::Key_Down);
    EXPECT_EQ(model.draft().count, 1);
}

TEST_F(RepeatWidgetTest, MonthlyRowsAndTheHintAboveThe28th) {
    // 30 June 2026 is the last day of its month and also its last Tuesday, the fifth one, so the
    // start day alone yields all three rows.
    const LocalDate june30{2026, 6, 30};
    RepeatSectionModel model(draftFor("FREQ=MONTHLY;BYMONTHDAY=30", june30), june30,
                             {QStringLiteral("ru_RU"), berlin()});
    RepeatSection section(&model);
    section.show();
    QComboBox* monthly = section.monthlyPicker();
    ASSERT_TRUE(monthly->isVisible());
    QStringList rows;
    for (int i = 0; i < monthly->count(); ++i) rows << monthly->itemText(i);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("30-го числа"), QStringLiteral("В последний день месяца"),
                                 QStringLiteral("Каждый последний вторник")}));
    ASSERT_TRUE(section.hintLabel()->isVisible());
    EXPECT_EQ(section.hintLabel()->text(),
              QStringLiteral(
                  "В месяцах без 30-го числа повтора не будет. Для конца месяца выберите «В последний день месяца»."));
    // The draft starts on the first row, so one step picks the last day. Every month has one, so
    // the hint about skipped months goes.
    monthly->setFocus();
    QTest::keyClick(monthly, Qt::Key_Down);
    EXPECT_EQ(model.draft().monthlyMode, RepeatDraft::MonthlyMode::lastDay);
    EXPECT_FALSE(section.hintLabel()->isVisible());
}

TEST_F(RepeatWidgetTest, UntilPickerOffersNoDayBeforeTheStartAndACustomRuleHidesTheControls) {
    const LocalDate start{2026, 3, 11};
    RepeatSectionModel model(draftFor("FREQ=DAILY;UNTIL=20260401", start), start, {QStringLiteral("ru_RU"), berlin()});
    RepeatSection section(&model);
    section.show();
    ASSERT_TRUE(section.untilPicker()->isVisible());
    EXPECT_EQ(section.untilPicker()->minimumDate(), QDate(2026, 3, 11));
    // The start moves past the stored end of 1 April, so the end is pulled along to 5 April;
    // otherwise the rule would end before it begins.
    model.setStart(LocalDate{2026, 4, 5});
    EXPECT_EQ(section.untilPicker()->date(), QDate(2026, 4, 5));

    // A daily rule limited to June does not fit the controls. Interval and end are hidden rather
    // than shown with misleading values, and the summary describes the rule.
    RepeatSectionModel custom(draftFor("FREQ=DAILY;BYMONTH=6", start), start, {QStringLiteral("ru_RU"), berlin()});
    RepeatSection customSection(&custom);
    customSection.show();
    EXPECT_EQ(customSection.kindPicker()->currentText(), QStringLiteral("Свой повтор"));
    EXPECT_FALSE(customSection.intervalStepper()->isVisible());
    EXPECT_FALSE(customSection.endPicker()->isVisible());
    EXPECT_TRUE(customSection.summaryLabel()->isVisible());
}

}  // namespace
}  // namespace tavlin
