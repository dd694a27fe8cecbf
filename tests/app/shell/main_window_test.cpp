/*
 * Drives a MainWindow over an in-memory store and checks what the user gets: enabled commands,
 * inspector, dialogs, sheets, menu texts and the start-up error. The fixture builds a chain,
 * launcher first, then the model it makes, then the window, so a test calls open() before it
 * touches model() or main(). Screens and sheets come from the shared ScreenRegistry, and the tests
 * that need them register them before open(). Tests act through actions, key clicks or the model,
 * mostly let queued work run with settle(), and then read the window, the model or the store.
 */
#include "app/app_launcher.h"
#include "app/language_state.h"
#include "app/screen_registry.h"
#include "app/shell/interface_language.h"
#include "app/shell/main_view.h"
#include "app/shell/main_window.h"
#include "app/view_kit/error_alert.h"
#include "app/view_kit/undo_toast.h"
#include "view_kit_fixture.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tavlin {
namespace {

using testsupport::settle;

// A launcher whose model is the one given (nothing moves).
AppLauncher::Environment environmentWith(std::function<std::unique_ptr<AppModel>()> make) {
    AppLauncher::Environment environment;
    environment.mightMove = [] { return false; };
    environment.resolve = [] {};
    // A default-constructed QFuture already counts as finished and canceled, so there is no
    // running work behind it to wait for.
    environment.prepare = [] { return QFuture<void>(); };
    environment.makeModel = std::move(make);
    environment.makeTimer = [] { return makeQtDelayTimer(); };
    return environment;
}

// A detail screen with a text field, standing in for no real screen: it only gives the keyboard a field.
QWidget* fieldSection(WindowContext&, const TavlinList*) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* field = new QLineEdit(page);
    // The Space and Delete test finds the field by this object name, so the two must stay the
    // same.
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    return page;
}

// Holds the store, launcher and window of one test. The window is built from a reference to the
// launcher, so the launcher has to outlive it; both the member order and TearDown() keep to that.
class MainWindowTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // The registry is shared by the whole process, so it starts empty here and is emptied
        // again in TearDown(); otherwise one test's screens would show up in the next.
        ScreenRegistry::shared().clear();
        // The clock stands still at 9:00 UTC on 6 March 2026: every call of now() gives the same
        // instant.
        store_.emplace(TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 6, 9, 0); }));
    }
    void TearDown() override {
        // The window goes before the launcher it refers to, and settle() then runs whatever the
        // two left queued while the language set-up is still in place.
        window_.reset();
        launcher_.reset();
        settle();
        ScreenRegistry::shared().clear();
        LanguageFixture::TearDown();
    }
    // With a start-up error the model gets no store, and the window then has no main view, so
    // main() must not be called after such an open().
    void open(std::optional<QString> startupError = std::nullopt) {
        // The model works on a copy of this handle while the tests read store_, so both must reach
        // the same data: a status changed through the window is checked through store_.
        const std::optional<TavlinStore> store = startupError ? std::nullopt : store_;
        const QString attachments = sandbox_.root() + QStringLiteral("/attachments");
        // Captured by value, because the factory is handed to the launcher and may be called after
        // the locals of open() are gone.
        launcher_ = std::make_unique<AppLauncher>(environmentWith([store, startupError, attachments] {
            return std::make_unique<AppModel>(AppModel::Opened{store, AttachmentFiles(attachments), startupError});
        }));
        settle();
        ASSERT_NE(launcher_->model(), nullptr);
        window_ = std::make_unique<MainWindow>(*launcher_);
        window_->show();
        window_->activateWindow();
        // A widget has the keyboard focus only in the active window, and the key tests depend on
        // hasFocus() and on keys reaching the right widget.
        QApplication::setActiveWindow(window_.get());
        settle();
    }
    AppModel& model() { return *launcher_->model(); }
    // Stores a task and returns the store's version of it. With a rule it becomes an all-day
    // series that starts on 6 March 2026; without one it gets no timing here.
    Item makeItem(const QString& title, std::optional<QString> rule = std::nullopt) {
        Item item;
        // The clock never advances, so the counter sets the ids apart: the first item uses now() +
        // 1, the second now() + 2.
        item.id = EntityID::generate(store_->now() + static_cast<double>(++made_));
        item.kind = ItemKind::task;
        item.title = title;
        item.createdAt = store_->now();
        if (rule) {
            item.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
            item.rrule = rule;
        }
        return store_->createItem(item);
    }
    MainWindowModel& main() { return window_->mainView()->window(); }

    std::optional<TavlinStore> store_;
    std::unique_ptr<AppLauncher> launcher_;
    std::unique_ptr<MainWindow> window_;
    int made_ = 0;
};

TEST_F(MainWindowTest, StartsOnTodayWithTheInspectorHiddenAndEntryCommandsOff) {
    open();
    ASSERT_NE(window_->mainView(), nullptr);
    EXPECT_EQ(main().selection(), WindowSection::of(WindowSection::Kind::today));
    EXPECT_FALSE(window_->mainView()->inspectorPane()->isVisible());
    EXPECT_FALSE(window_->markDoneAction()->isEnabled());
    EXPECT_FALSE(window_->deleteAction()->isEnabled());
    EXPECT_TRUE(window_->dayAction()->isEnabled());
    EXPECT_TRUE(window_->newEntryAction()->isEnabled());
    EXPECT_TRUE(window_->settingsAction()->isEnabled());
    Sidebar* sidebar = window_->mainView()->sidebar();
    EXPECT_EQ(sidebar->rowTitle(sidebar->rowOf(WindowSection::of(WindowSection::Kind::inbox))), QStringLiteral("Входящие"));
    // The store has no entries yet, so the first row has nothing to count.
    EXPECT_TRUE(sidebar->rowBadge(0).isEmpty());
}

// The same two keys are pressed twice: first in a text field, where they must only edit the text,
// then on the detail pane, where they must act on the entry.
TEST_F(MainWindowTest, SpaceAndDeleteActOnTheInspectedEntryButNotInATextField) {
    // Registered before open(), so that the section the window starts on already shows the page
    // with the field.
    ScreenRegistry::shared().setSection(WindowSection::Kind::today, fieldSection);
    open();
    const Item item = makeItem(QStringLiteral("Пробел"));
    model().open(Occurrence(item), &main().openItem());
    settle();
    EXPECT_TRUE(window_->mainView()->inspectorPane()->isVisible());
    EXPECT_TRUE(window_->markDoneAction()->isEnabled());
    QWidget* detail = window_->mainView()->detail();
    ASSERT_TRUE(detail->hasFocus());

    auto* field = window_->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Delete);
    settle();
    // Space gives " ", A gives " a", Left puts the cursor before the a, and Delete removes it. The
    // one space left proves that both keys reached the field.
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::open);
    EXPECT_TRUE(main().inspected());

    detail->setFocus();
    QTest::keyClick(detail, Qt::Key_Space);
    settle();
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::done);
    QTest::keyClick(detail, Qt::Key_Delete);
    settle();
    // An entry that does not repeat goes at once, without a question. The toast offers the way
    // back, but the store does not wait for it.
    EXPECT_FALSE(store_->item(item.id));
    EXPECT_FALSE(main().inspected());
    EXPECT_TRUE(window_->undoToast()->isVisible());
}

TEST_F(MainWindowTest, DeleteOfARepeatingEntryAsksFirst) {
    open();
    const Item series = makeItem(QStringLiteral("Полив"), QStringLiteral("FREQ=WEEKLY"));
    // The series runs weekly from 6 March, so 13 March is its second occurrence. Opening a later
    // one makes "all repeats" and "only this time" different choices.
    model().open(Occurrence(series, OccurrenceStart::date(LocalDate{2026, 3, 13})), &main().openItem());
    settle();
    // The dialog must not block inside trigger(), because the lines below inspect it while it is
    // still open.
    window_->deleteAction()->trigger();
    settle();
    auto* dialog = window_->findChild<QMessageBox*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Удалить все повторы?"));
    // Checked with contains(), so neither the order of the buttons nor a further one matters.
    QStringList buttons;
    for (QAbstractButton* button : dialog->buttons()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Удалить все повторы")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Пропустить только этот раз")));
    EXPECT_TRUE(store_->item(series.id));
    // Rejecting must both clear the pending question in the window model and leave the series in
    // the store.
    dialog->reject();
    settle();
    EXPECT_FALSE(main().confirmDelete());
    EXPECT_TRUE(store_->item(series.id));
}

TEST_F(MainWindowTest, CtrlNWorksWhileASheetIsOpenAndSettingsWaits) {
    QStringList opened;
    // Stands in for both sheets and notes the id of each request, so the list shows which sheets
    // were built and in what order.
    const auto sheet = [&opened](AppModel&, const Presented& request, QWidget* parent) -> QDialog* {
        opened << request.id();
        auto* dialog = new QDialog(parent);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLineEdit(dialog));
        return dialog;
    };
    ScreenRegistry::shared().setSheet(ScreenRegistry::SheetKind::account, sheet);
    ScreenRegistry::shared().setSheet(ScreenRegistry::SheetKind::newEntry, sheet);
    open();
    window_->settingsAction()->trigger();
    settle();
    ASSERT_NE(window_->sheet(), nullptr);
    EXPECT_FALSE(window_->settingsAction()->isEnabled());
    QDialog* account = window_->sheet();
    // The key is sent to the sheet itself, as when the user types there, so the shortcut has to
    // work from a dialog and not only from the main window.
    QApplication::setActiveWindow(account);
    QTest::keyClick(account, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(opened, (QStringList{"account", "new"}));
    ASSERT_TRUE(model().presented());
    EXPECT_EQ(model().presented()->id(), QStringLiteral("new"));
    ASSERT_NE(window_->sheet(), nullptr);
    // The sheet is asked for again, because the dialog in account has been replaced and may no
    // longer exist.
    window_->sheet()->reject();
    settle();
    EXPECT_FALSE(model().presented());
    EXPECT_TRUE(window_->settingsAction()->isEnabled());
}

// SetUp() emptied the registry, so no sheet exists for this request. It must be cleared, or
// presented() would stay set with nothing on screen to close.
TEST_F(MainWindowTest, ARequestWithoutItsScreenIsDropped) {
    open();
    model().setPresented(Presented::dayOff(LocalDate{2026, 3, 6}));
    settle();
    EXPECT_EQ(window_->sheet(), nullptr);
    EXPECT_FALSE(model().presented());
}

TEST_F(MainWindowTest, MonthCommandSelectsTheCalendar) {
    open();
    // There is no settle() after this, so the command has to change both section and mode before
    // trigger() returns.
    window_->monthAction()->trigger();
    EXPECT_EQ(main().selection(), WindowSection::of(WindowSection::Kind::calendar));
    EXPECT_EQ(main().calendarMode(), CalendarMode::month);
}

TEST_F(MainWindowTest, LanguageSwitchRetitlesMenusSidebarAndPlaceholderAtOnce) {
    InterfaceLanguage language;
    open();
    EXPECT_EQ(window_->markDoneAction()->text(), QStringLiteral("Отметить сделанным"));
    EXPECT_TRUE(language.qtTranslationsLoaded());
    model().chooseLanguage(AppLanguage::en);
    settle();
    // Qt's own source texts are English, so only Russian needs its translations loaded.
    EXPECT_FALSE(language.qtTranslationsLoaded());
    EXPECT_EQ(window_->newEntryAction()->text(), QStringLiteral("New entry"));
    EXPECT_EQ(window_->settingsAction()->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(window_->markDoneAction()->text(), QStringLiteral("Mark as done"));
    EXPECT_EQ(window_->monthAction()->text(), QStringLiteral("Month"));
    QStringList menus;
    for (QAction* menu : window_->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"File", "View", "Entry", "Help"}));
    // The same pointer is read again after the switch back to Russian, so the switch must retitle
    // the existing sidebar and not build a new one.
    Sidebar* sidebar = window_->mainView()->sidebar();
    EXPECT_EQ(sidebar->rowTitle(1), QStringLiteral("Today"));
    model().chooseLanguage(AppLanguage::ru);
    settle();
    EXPECT_EQ(sidebar->rowTitle(1), QStringLiteral("Сегодня"));
    EXPECT_TRUE(language.qtTranslationsLoaded());
    // Qt's own button texts follow.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

TEST_F(MainWindowTest, ListTitlesAreShownAsTyped) {
    open();
    TavlinList list;
    list.id = EntityID::generate(store_->now());
    // Tags, an ampersand and a word that is also a section title: none of them may be interpreted,
    // stripped or translated.
    list.title = QStringLiteral("<b>R&D</b> Сегодня");
    list.icon = QString();
    store_->createList(list);
    Sidebar* sidebar = window_->mainView()->sidebar();
    // The new list reaches the sidebar some time after createList(), and rowOf() is negative until
    // then.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sidebar->rowOf(WindowSection::list(list.id)) >= 0; }));
    const int row = sidebar->rowOf(WindowSection::list(list.id));
    ASSERT_GE(row, 0);
    EXPECT_EQ(sidebar->rowTitle(row), list.title);
}

TEST_F(MainWindowTest, StoreUnavailableShowsOnlyTheMessage) {
    open(QStringLiteral("Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали."));
    EXPECT_EQ(window_->mainView(), nullptr);
    ASSERT_NE(window_->unavailableView(), nullptr);
    EXPECT_EQ(window_->startupErrorText(),
              QStringLiteral("Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали."));
    EXPECT_EQ(window_->errorAlert(), nullptr);
    EXPECT_FALSE(window_->newEntryAction()->isEnabled());
    // Set on the model directly, past the disabled action: even then nothing may be presented
    // without a store.
    model().setQuickEntryRequest(QuickEntryMode::text);
    settle();
    EXPECT_FALSE(model().presented());
}

}  // namespace
}  // namespace tavlin
