#include "app/view_kit/application_style.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/segmented_control.h"
#include "habits/habit_detail_view.h"
#include "habits/habit_editor_sheet.h"
#include "habits/habit_widgets.h"
#include "habits/habits_view.h"
#include "habits_fixture.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace tavlin {
namespace {

using testsupport::contrastRatio;

using testsupport::eventually;
using testsupport::makeHabit;

const LocalDate kWidgetsFriday{2026, 3, 6};

class HabitsWidgets : public testsupport::HabitsFixture {};

TEST_F(HabitsWidgets, ListRowsTickAndOpenTheHabitScreen) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    HabitsSection section(model_.get(), clock_);
    section.resize(500, 600);
    section.show();
    ASSERT_TRUE(eventually([&] { return section.list()->findChild<HabitTickButton*>() != nullptr; }));
    auto* tick = section.list()->findChild<HabitTickButton*>();
    EXPECT_EQ(tick->accessibleName(), QStringLiteral("Отметить"));
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(15, 15));
    ASSERT_TRUE(eventually([&] { return storedLog(habit, kWidgetsFriday).has_value(); }));
    EXPECT_EQ(storedLog(habit, kWidgetsFriday)->count, 1);
    ASSERT_TRUE(eventually([&] {
        auto* t = section.list()->findChild<HabitTickButton*>();
        return t && t->state().done;
    }));
    // A corner of the square is outside the ring: no press.
    QTest::mouseClick(section.list()->findChild<HabitTickButton*>(), Qt::LeftButton, {}, QPoint(1, 1));
    testsupport::settle();
    EXPECT_EQ(storedLog(habit, kWidgetsFriday)->count, 1);

    auto* row = section.list()->findChild<QFrame*>(QStringLiteral("habitRow"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(section.detail());
    ASSERT_TRUE(eventually([&] { return section.detail()->findChild<HabitGridWidget*>() != nullptr; }));
    auto* grid = section.detail()->findChild<HabitGridWidget*>();
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Выполнено за 5 недель: 1 дн."));
    EXPECT_EQ(grid->cells().back().fill, HabitHistoryGrid::Fill::done);
    QTest::mouseClick(section.detail()->findChild<QPushButton*>(QStringLiteral("habitBack")), Qt::LeftButton);
    EXPECT_FALSE(section.detail());
    EXPECT_EQ(section.currentWidget(), section.list());
}

// The streak's number reads on its row in the light and the dark scheme: its strongest pixel stands at least 4.5:1
// from the row's ground.
TEST_F(HabitsWidgets, TheStreakNumberReadsInBothSchemes) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    for (int day : {3, 4, 5})
        store_->updateHabitLog(habit.id, LocalDate{2026, 3, day}, [](HabitLog& log) { log.count = 1; });
    const QPalette before = QApplication::palette();
    const auto themes = testsupport::bothSchemes();
    for (const testsupport::Scheme& theme : themes) {
        SCOPED_TRACE(theme.name);
        QApplication::setPalette(theme.palette);
        HabitsSection section(model_.get(), clock_);
        section.resize(500, 600);
        section.show();
        const auto badge = [&section] { return section.list()->findChild<QLabel*>(QStringLiteral("streakBadge")); };
        ASSERT_TRUE(eventually([&] { return badge() && badge()->isVisible() && !badge()->text().isEmpty(); }));
        testsupport::settle();
        const QImage image = section.grab().toImage();
        const QRect area(badge()->mapTo(&section, QPoint()), badge()->size());
        const QColor ground = image.pixelColor(area.topLeft());
        double best = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrastRatio(image.pixelColor(x, y), ground));
        EXPECT_GE(best, 4.5);
    }
    QApplication::setPalette(before);
}

// A programme's tasks for today carry the done circle of every entry row: 20 points across, open or ticked.
// The five-week grid names the weekday over each column and fills the width of its box; a due day that was not
// done has an edge that stands out (3:1) where a day that was not due has none.
TEST_F(HabitsWidgets, TheGridNamesItsWeekdaysFillsItsBoxAndOutlinesMissedDays) {
    std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days> cells{};
    for (int i = 0; i < HabitHistoryGrid::days; ++i) {
        cells[i].day = LocalDate{2026, 3, 6}.plus(i - (HabitHistoryGrid::days - 1));  // from Saturday 31 January
        cells[i].fill = i % 2 ? HabitHistoryGrid::Fill::dueOpen : HabitHistoryGrid::Fill::notDue;
        cells[i].today = i == HabitHistoryGrid::days - 1;
    }
    const QPalette before = QApplication::palette();
    for (const testsupport::Scheme& theme : testsupport::bothSchemes()) {
        SCOPED_TRACE(theme.name);
        QApplication::setPalette(theme.palette);
        HabitGridWidget grid;
        grid.setCells(cells, QStringLiteral("Выполнено за 5 недель: 0 дн."));
        EXPECT_EQ(grid.columnTitles(),
                  QStringList({QStringLiteral("сб"), QStringLiteral("вс"), QStringLiteral("пн"), QStringLiteral("вт"),
                               QStringLiteral("ср"), QStringLiteral("чт"), QStringLiteral("пт")}));
        grid.resize(520, grid.heightForWidth(520));  // cells 70 wide, on whole pixels
        grid.show();
        testsupport::settle();
        EXPECT_DOUBLE_EQ(grid.geometry().width, 520);
        const QImage image = grid.grab().toImage();
        // The left edge of the second row's third cell (missed) and second cell (not due), against the gap
        // beside them.
        for (const auto& [index, missed] : {std::pair{9, true}, std::pair{8, false}}) {
            const QRectF cell = grid.geometry().rects[index];
            const int y = int(cell.center().y());
            const QColor edge = image.pixelColor(int(cell.left()), y);
            const QColor gap = image.pixelColor(int(cell.left()) - 3, y);
            if (missed)
                EXPECT_GE(ControlColors::contrast(edge, gap), 3.0) << index;
            else
                EXPECT_LT(ControlColors::contrast(edge, gap), 1.5) << index;
        }
    }
    QApplication::setPalette(before);
}

TEST_F(HabitsWidgets, ProgrammeTasksCarryTheUsualDoneCircle) {
    Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    const HabitTask words =
        testsupport::makeTask(programme, QStringLiteral("Повторить слова"), std::nullopt, std::nullopt, 0);
    const HabitTask dialogue =
        testsupport::makeTask(programme, QStringLiteral("Диалог"), std::nullopt, std::nullopt, 1);
    store_->saveProgram(programme.id, {}, {words, dialogue});
    store_->updateHabitLog(programme.id, kWidgetsFriday, [&](HabitLog& log) { log.tasksDone = words.id.string(); });
    HabitDetailView view(model_.get(), programme.id, clock_);
    view.resize(600, 700);
    view.show();
    const auto marks = [&view] { return view.findChildren<QToolButton*>(QStringLiteral("habitTaskMark")); };
    ASSERT_TRUE(eventually([&] { return marks().size() == 2; }));
    testsupport::settle();
    for (QToolButton* mark : marks()) {
        SCOPED_TRACE(mark->accessibleName().toStdString());
        // The painted circle: the box of the pixels that differ from the button's own corner.
        const QImage image = mark->grab().toImage();
        const QColor ground = image.pixelColor(0, 0);
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (contrastRatio(image.pixelColor(x, y), ground) > 1.5) painted |= QRect(x, y, 1, 1);
        EXPECT_GE(painted.width(), 18);
        EXPECT_GE(painted.height(), 18);
    }
}

TEST_F(HabitsWidgets, DeleteAsksFirst) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    HabitDetailView view(model_.get(), habit.id, clock_);
    bool back = false;
    QObject::connect(&view, &HabitDetailView::backRequested, [&] { back = true; });
    int asked = 0;
    bool answer = false;
    view.confirmDelete = [&](QWidget*) {
        ++asked;
        return answer;
    };
    view.show();
    ASSERT_TRUE(eventually([&] { return view.findChild<QPushButton*>(QStringLiteral("deleteHabit")) != nullptr; }));
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("deleteHabit")), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    testsupport::settle();
    EXPECT_TRUE(storedHabit(habit.id));  // cancelled: nothing deleted
    answer = true;
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("deleteHabit")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return back; }));
    EXPECT_FALSE(storedHabit(habit.id));
}

// The question before a habit goes with its history defaults to "Отмена": Return and Escape keep the habit.
TEST_F(HabitsWidgets, TheDeleteQuestionDefaultsToCancel) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    HabitDetailView view(model_.get(), habit.id, clock_);
    view.show();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString chosen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            chosen = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, key);
        });
        EXPECT_FALSE(view.confirmDelete(&view)) << (key == Qt::Key_Return ? "Return" : "Escape");
        EXPECT_EQ(chosen, QStringLiteral("Отмена"));
    }
}

TEST_F(HabitsWidgets, EditorSheetSavesOnlyWhenAllowed) {
    HabitEditorSheet sheet(model_.get(), std::nullopt, clock_);
    sheet.show();
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    auto* title = sheet.findChild<QLineEdit*>(QStringLiteral("habitTitleField"));
    ASSERT_TRUE(title);
    QTest::keyClicks(title, QStringLiteral("Run"));
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sheet.result() == QDialog::Accepted; }));
    const auto stored = storedHabit(sheet.editor()->habit().id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Run"));
}

// Whether activated at once or after its form has been filled, an existing habit's sheet holds the focus itself
// (no control shows a focus ring in one opening and not in another) and a new habit's title field holds it.
TEST_F(HabitsWidgets, EditorSheetGivesTheFocusToTheSameWidgetWhateverTheOrderOfOpening) {
    const Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    struct Case {
        const char* name;
        std::optional<Habit> habit;
        bool activateFirst;
    };
    const Case cases[] = {
        {"existing, activated at once", programme, true},
        {"existing, activated once filled", programme, false},
        {"new, activated at once", std::nullopt, true},
        {"new, activated once filled", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HabitEditorSheet sheet(model_.get(), c.habit, clock_);
        sheet.resize(500, 700);
        sheet.show();
        if (c.activateFirst) QApplication::setActiveWindow(&sheet);
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        if (!c.activateFirst) QApplication::setActiveWindow(&sheet);
        ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == &sheet; }));
        QWidget* expected =
            c.habit ? static_cast<QWidget*>(&sheet) : sheet.findChild<QLineEdit*>(QStringLiteral("habitTitleField"));
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        sheet.close();
    }
}

// The kind is chosen on the application's segmented control (the chosen segment filled with the accent), not on
// a row of stock push buttons where the chosen one is hardly darker than the rest; clicking a segment sets the kind.
TEST_F(HabitsWidgets, EditorSheetChoosesTheKindOnTheSegmentedControl) {
    HabitEditorSheet sheet(model_.get(), std::nullopt, clock_);
    sheet.resize(500, 700);
    sheet.show();
    auto* kinds = sheet.findChild<SegmentedControl*>();
    ASSERT_TRUE(kinds);
    const QList<QAbstractButton*> segments = kinds->group()->buttons();
    ASSERT_EQ(segments.size(), 4);
    int checked = 0;
    for (QAbstractButton* segment : segments) {
        EXPECT_FALSE(segment->text().isEmpty());
        checked += segment->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
    QAbstractButton* other = nullptr;
    for (QAbstractButton* segment : segments)
        if (!segment->isChecked()) other = segment;
    ASSERT_TRUE(other);
    const HabitKind before = sheet.editor()->habit().kind;
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->isChecked());
    EXPECT_NE(sheet.editor()->habit().kind, before);
}

// Save stands where every sheet puts it: in the bar at the top, across from Cancel, with the title between
// them; the sheet's bottom holds no buttons. Enter in the title field saves through it.
TEST_F(HabitsWidgets, EditorSheetPutsSaveInTheBarAcrossFromCancel) {
    HabitEditorSheet sheet(model_.get(), std::nullopt, clock_);
    sheet.resize(500, 700);
    sheet.show();
    QPushButton* save = sheet.saveButton();
    QPushButton* cancel = nullptr;
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button != save && button->isVisible() && button->mapTo(&sheet, QPoint(0, 0)).y() < 60) cancel = button;
    ASSERT_TRUE(cancel);
    const QRect saveArea(save->mapTo(&sheet, QPoint(0, 0)), save->size());
    const QRect cancelArea(cancel->mapTo(&sheet, QPoint(0, 0)), cancel->size());
    EXPECT_LE(std::abs(saveArea.center().y() - cancelArea.center().y()), 2);
    EXPECT_LT(saveArea.bottom(), sheet.height() / 4);
    EXPECT_LT(cancelArea.center().x(), sheet.width() / 2);
    EXPECT_GT(saveArea.center().x(), sheet.width() / 2);
    EXPECT_GE(saveArea.right(), sheet.width() - 24);

    auto* title = sheet.findChild<QLineEdit*>(QStringLiteral("habitTitleField"));
    ASSERT_TRUE(title);
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Run"));
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return sheet.result() == QDialog::Accepted; }));
    ASSERT_TRUE(storedHabit(sheet.editor()->habit().id));
}

}  // namespace
}  // namespace tavlin
