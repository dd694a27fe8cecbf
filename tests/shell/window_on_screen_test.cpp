// The main window on its screen: whatever the desktop's text size, the window stays on the screen's available
// area and its sidebar and inspector keep what their text needs; a place remembered past the screen's edge and a
// sidebar width remembered at another text size give way to the screen and the text.
#include "app/app_launcher.h"
#include "app/screen_registry.h"
#include "habits/habit_day.h"
#include "habits/habit_detail_view.h"
#include "habits/habit_widgets.h"
#include "habits/habits_screens.h"
#include "habits/habits_view.h"
#include "items/item_editor_view.h"
#include "items/items_screens.h"
#include "long_entry.h"
#include "shell/main_view.h"
#include "shell/main_window.h"
#include "support/application_font.h"
#include "view_kit_fixture.h"

#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <memory>

namespace tavlin {
namespace {

using testsupport::settle;

// A launcher whose model opens at once on the given store.
AppLauncher::Environment openingOn(std::optional<TavlinStore> store, QString attachments) {
    AppLauncher::Environment environment;
    environment.mightMove = [] { return false; };
    environment.resolve = [] {};
    environment.prepare = [] { return QFuture<void>(); };
    environment.makeModel = [store, attachments] {
        return std::make_unique<AppModel>(AppModel::Opened{store, AttachmentFiles(attachments), std::nullopt});
    };
    environment.makeTimer = [] { return makeQtDelayTimer(); };
    return environment;
}

class WindowOnScreenTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        ScreenRegistry::shared().clear();
        registerItemsScreens(ScreenRegistry::shared());
        registerHabitsScreens(ScreenRegistry::shared());
        store_.emplace(TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 6, 9, 0); }));
        settings_ =
            std::make_unique<QSettings>(sandbox_.root() + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
    }
    void TearDown() override {
        closeWindow();
        ScreenRegistry::shared().clear();
        LanguageFixture::TearDown();
    }
    void openWindow() {
        launcher_ = std::make_unique<AppLauncher>(openingOn(store_, sandbox_.root() + QStringLiteral("/attachments")));
        settle();
        ASSERT_NE(launcher_->model(), nullptr);
        window_ = std::make_unique<MainWindow>(*launcher_, nullptr, settings_.get());
        window_->show();
        settle();
        layOut();
    }
    // Closes the window as the person does (its place and parts are kept in the settings).
    void closeWindow() {
        if (window_) window_->close();
        window_.reset();
        launcher_.reset();
        settle();
    }
    static void layOut() {
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
    }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // A list's page with an entry of a long title open in the inspector beside it.
    void inspectAnEntry() {
        testsupport::openLongEntryBesideItsList(*store_, *launcher_->model(), window_->mainView()->window());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return window_->mainView()->inspectorPane()->findChild<ItemEditorView*>() != nullptr; }));
        settle();
        layOut();
    }
    // The sidebar's titles whole: no row needs more than the list shows.
    void expectSidebarTitlesWhole() {
        QListView* rows = window_->mainView()->sidebar()->view();
        EXPECT_LE(rows->sizeHintForColumn(0), rows->viewport()->width());
    }

    std::optional<TavlinStore> store_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<AppLauncher> launcher_;
    std::unique_ptr<MainWindow> window_;
};

// The window stands near the screen's right edge when an entry opens beside a list: at 22 points its parts need
// more than its width and it widens, at 36 points they need more than the whole screen. It stays on the screen,
// and the inspector's form and the sidebar's titles show whole; at 36 points the list's page gives way.
TEST_F(WindowOnScreenTest, OpeningAnEntryAtLargeTextKeepsTheWindowAndItsFormOnTheScreen) {
    testsupport::ApplicationFont font(13.0);
    for (const double points : {22.0, 36.0}) {
        SCOPED_TRACE(points);
        font.set(points);
        openWindow();
        window_->move(available().right() - window_->frameGeometry().width() - 40, available().top() + 40);
        settle();
        inspectAnEntry();
        EXPECT_TRUE(available().contains(window_->frameGeometry()))
            << window_->frameGeometry().x() << "," << window_->frameGeometry().width();
        InspectorPane* inspector = window_->mainView()->inspectorPane();
        EXPECT_LE(inspector->mapTo(window_.get(), QPoint(inspector->width(), 0)).x(), window_->width());
        EXPECT_GE(inspector->width(), inspector->minimumSizeHint().width());
        QScrollArea* form = inspector->findChild<ItemEditorView*>()->scrollArea();
        EXPECT_FALSE(form->horizontalScrollBar()->isVisible());
        EXPECT_LE(form->widget()->minimumSizeHint().width(), form->viewport()->width());
        expectSidebarTitlesWhole();
        closeWindow();
        settings_->clear();
    }
}

// A place kept past the screen's edge (the window had widened there, or was left so) comes back wholly on the
// screen at the next start, with its size.
TEST_F(WindowOnScreenTest, APlaceRememberedPastTheScreensEdgeComesBackOnTheScreen) {
    struct Case {
        const char* what;
        QRect left;
    };
    const QRect area = available();
    const Case cases[] = {
        {"past the right edge", QRect(area.right() - 600, area.top() + 100, 1300, 700)},
        {"past the right and the bottom edge", QRect(area.right() - 900, area.bottom() - 300, 1180, 640)},
        {"above and left of the screen", QRect(area.left() - 200, area.top() - 50, 1180, 640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openWindow();
        window_->setGeometry(c.left);
        settle();
        ASSERT_FALSE(area.contains(window_->frameGeometry()));
        closeWindow();
        openWindow();
        const QRect shown = window_->frameGeometry();
        EXPECT_TRUE(area.contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_EQ(window_->size(), c.left.size());
        closeWindow();
    }
}

// A programme's habit screen at the window's first size: its header, today's mark and tasks and the five weeks down
// to today's row show without scrolling (the weeks' rows give up some height for it); where the window has room the
// rows keep their full height.
TEST_F(WindowOnScreenTest, AHabitsFiveWeeksShowDownToTodayAtTheWindowsFirstSize) {
    Habit habit;
    habit.id = EntityID::generate(store_->now());
    habit.title = QStringLiteral("Испанский");
    habit.kind = HabitKind::program;
    // The habit screen's today: the system clock's.
    const LocalDate today = HabitDay::today(Clock::system());
    habit.startDate = today.adding(-60, HabitDay::calendar(Clock::system()));
    store_->saveHabit(habit);
    const std::pair<const char*, std::optional<int64_t>> tasks[] = {{"Повторить слова", 10}, {"Диалог с аудио", 15}};
    int64_t sort = 0;
    for (const auto& [title, minutes] : tasks) {
        HabitTask task;
        task.id = EntityID::generate(store_->now() + double(++sort));
        task.habitId = habit.id;
        task.title = QString::fromUtf8(title);
        task.minutes = minutes;
        task.sort = sort;
        store_->saveHabitTask(task);
    }
    HabitTask oneDay;
    oneDay.id = EntityID::generate(store_->now() + 10);
    oneDay.habitId = habit.id;
    oneDay.title = QStringLiteral("Позвонить Марии");
    oneDay.date = today;
    oneDay.sort = 1000;
    store_->saveHabitTask(oneDay);

    struct Case {
        const char* name;
        QSize size;  // none: as the window opens
        bool fullRows;
    };
    for (const Case& c : {Case{"first size", {}, false}, Case{"tall", {1180, 1000}, true}}) {
        SCOPED_TRACE(c.name);
        openWindow();
        if (c.size.isValid()) window_->resize(c.size);
        window_->mainView()->window().select(WindowSection::of(WindowSection::Kind::habits));
        settle();
        auto* section = window_->findChild<HabitsSection*>();
        ASSERT_NE(section, nullptr);
        section->open(habit.id);
        HabitGridWidget* grid = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            grid = section->detail() ? section->detail()->findChild<HabitGridWidget*>(QStringLiteral("habitGrid"))
                                     : nullptr;
            return grid && grid->isVisible();
        }));
        settle();
        layOut();
        QScrollArea* scroll = section->detail()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
        const QRectF today = grid->geometry().rects[HabitHistoryGrid::days - 1];
        const QRect shown(grid->mapTo(scroll->viewport(), today.topLeft().toPoint()), today.size().toSize());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << "today's cell at " << shown.top() << "-" << shown.bottom() << " in a view "
            << scroll->viewport()->height() << " high";
        EXPECT_EQ(grid->geometry().cellHeight == HabitHistoryGrid::maximumCellHeight, c.fullRows)
            << grid->geometry().cellHeight;
        EXPECT_GE(grid->geometry().cellHeight, grid->fontMetrics().height());  // the day's number still shows
        closeWindow();
        settings_->clear();
    }
}

// The sidebar's width kept at the usual text size: at 22 points its titles still show whole, in both languages.
TEST_F(WindowOnScreenTest, ASidebarWidthKeptAtTheUsualTextSizeGivesWayToTheTitles) {
    testsupport::ApplicationFont font(13.0);
    for (const AppLanguage language : {AppLanguage::ru, AppLanguage::en}) {
        SCOPED_TRACE(language.toText().toStdString());
        choose(language);
        font.set(13.0);
        openWindow();
        expectSidebarTitlesWhole();
        const int usual = window_->mainView()->sidebar()->width();
        closeWindow();
        ASSERT_EQ(settings_->value(MainView::widthKey(QStringLiteral("sidebar"), QApplication::font())).toInt(), usual);
        font.set(22.0);
        openWindow();
        expectSidebarTitlesWhole();
        closeWindow();
        settings_->clear();
    }
}

}  // namespace
}  // namespace tavlin
