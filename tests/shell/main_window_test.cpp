#include "shell/main_window.h"
#include "app/app_launcher.h"
#include "app/language_state.h"
#include "app/screen_registry.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/error_alert.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/undo_toast.h"
#include "items/item_editor_view.h"
#include "items/items_screens.h"
#include "long_entry.h"
#include "shell/interface_language.h"
#include "shell/main_view.h"
#include "support/application_font.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"
#include "support/screen_contrast.h"
#include "view_kit_fixture.h"

#include <QAction>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>

namespace tavlin {
namespace {

using testsupport::contrastRatio;

using testsupport::settle;

// A launcher whose model is the one given (nothing moves).
AppLauncher::Environment environmentWith(std::function<std::unique_ptr<AppModel>()> make) {
    AppLauncher::Environment environment;
    environment.mightMove = [] { return false; };
    environment.resolve = [] {};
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
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    return page;
}

class MainWindowTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        ScreenRegistry::shared().clear();
        store_.emplace(TavlinStore::inMemory([] { return testsupport::utcInstant(2026, 3, 6, 9, 0); }));
    }
    void TearDown() override {
        window_.reset();
        launcher_.reset();
        settle();
        ScreenRegistry::shared().clear();
        LanguageFixture::TearDown();
    }
    void open(std::optional<QString> startupError = std::nullopt, QSettings* settings = nullptr) {
        const std::optional<TavlinStore> store = startupError ? std::nullopt : store_;
        const QString attachments = sandbox_.root() + QStringLiteral("/attachments");
        launcher_ = std::make_unique<AppLauncher>(environmentWith([store, startupError, attachments] {
            return std::make_unique<AppModel>(AppModel::Opened{store, AttachmentFiles(attachments), startupError});
        }));
        settle();
        ASSERT_NE(launcher_->model(), nullptr);
        window_ = std::make_unique<MainWindow>(*launcher_, nullptr, settings);
        window_->show();
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        settle();
    }
    AppModel& model() { return *launcher_->model(); }
    Item makeItem(const QString& title, std::optional<QString> rule = std::nullopt) {
        Item item;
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
    EXPECT_EQ(sidebar->rowTitle(sidebar->rowOf(WindowSection::of(WindowSection::Kind::inbox))),
              QStringLiteral("Входящие"));
    EXPECT_TRUE(sidebar->rowBadge(0).isEmpty());
}

// The Inbox's count reads on its pill (at least 4.5:1), on the chosen row and on a row not chosen, in the light and
// the dark scheme.
TEST_F(MainWindowTest, TheInboxCountReadsOnItsPillChosenOrNot) {
    for (const QString& title : {QStringLiteral("Молоко"), QStringLiteral("Хлеб")}) {
        Item item;
        item.id = EntityID::generate(store_->now() + static_cast<double>(++made_));
        item.title = title;
        item.inInbox = true;
        item.createdAt = store_->now();
        store_->createItem(item);
    }
    const QPalette before = QApplication::palette();
    const auto themes = testsupport::bothSchemes();
    for (const testsupport::Scheme& theme : themes) {
        QApplication::setPalette(theme.palette);
        open();
        Sidebar* sidebar = window_->mainView()->sidebar();
        const int row = sidebar->rowOf(WindowSection::of(WindowSection::Kind::inbox));
        ASSERT_TRUE(testsupport::waitUntil([&] { return sidebar->rowBadge(row) == QStringLiteral("2"); }));
        for (const bool chosen : {true, false}) {
            SCOPED_TRACE(std::string(theme.name) + (chosen ? " / chosen" : " / not chosen"));
            main().select(WindowSection::of(chosen ? WindowSection::Kind::inbox : WindowSection::Kind::today));
            settle();
            QListView* view = sidebar->view();
            const QRect rect = view->visualRect(view->model()->index(row, 0));
            const QImage image = view->viewport()->grab().toImage();
            // The pill stands at the row's trailing end; 2 points in from its right end is the pill's own colour.
            const QColor pill = image.pixelColor(rect.right() - 8, rect.center().y());
            double best = 1.0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.right() - 40; x <= rect.right() - 6; ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), pill));
            EXPECT_GE(best, 4.5);
        }
        window_.reset();
        launcher_.reset();
        settle();
    }
    QApplication::setPalette(before);
}

// The window shown while the store opens, with its progress and "Переношу данные…", in both schemes.
TEST_F(MainWindowTest, TheLaunchingViewReadsInBothSchemes) {
    testsupport::inBothSchemes([&] {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* launching = new LaunchingView(&host);
        launching->setShowsProgress(true);
        launching->setGeometry(0, 0, 480, 320);
        host.resize(480, 320);
        host.show();
        settle();
        testsupport::expectNothingFaint(&host);
    });
}

// The window's own parts (menus aside) in both schemes: the sidebar's rows, its headers and the bar read, and every
// control stands out.
TEST_F(MainWindowTest, TheWindowReadsInBothSchemes) {
    makeItem(QStringLiteral("Отчёт"));
    testsupport::inBothSchemes([&] {
        open();
        testsupport::expectNothingFaint(window_.get());
        window_.reset();
        launcher_.reset();
        settle();
        // The window whose records could not be opened: only its message.
        open(QStringLiteral("Не удалось открыть записи на этом устройстве. Перезапустите Velmora."));
        ASSERT_NE(window_->unavailableView(), nullptr);
        SCOPED_TRACE("records unavailable");
        testsupport::expectNothingFaint(window_.get());
        window_.reset();
        launcher_.reset();
        settle();
    });
}

TEST_F(MainWindowTest, SpaceAndDeleteActOnTheInspectedEntryButNotInATextField) {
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
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::open);
    EXPECT_TRUE(main().inspected());

    detail->setFocus();
    QTest::keyClick(detail, Qt::Key_Space);
    settle();
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::done);
    QTest::keyClick(detail, Qt::Key_Delete);
    settle();
    EXPECT_FALSE(store_->item(item.id));
    EXPECT_FALSE(main().inspected());
    EXPECT_TRUE(window_->undoToast()->isVisible());
}

TEST_F(MainWindowTest, DeleteOfARepeatingEntryAsksFirst) {
    open();
    const Item series = makeItem(QStringLiteral("Полив"), QStringLiteral("FREQ=WEEKLY"));
    model().open(Occurrence(series, OccurrenceStart::date(LocalDate{2026, 3, 13})), &main().openItem());
    settle();
    window_->deleteAction()->trigger();
    settle();
    auto* dialog = window_->findChild<QMessageBox*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Удалить все повторы?"));
    QStringList buttons;
    for (QAbstractButton* button : dialog->buttons()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Удалить все повторы")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Пропустить только этот раз")));
    EXPECT_TRUE(store_->item(series.id));
    dialog->reject();
    settle();
    EXPECT_FALSE(main().confirmDelete());
    EXPECT_TRUE(store_->item(series.id));
}

// The delete question's default is the safe answer: Return skips only this occurrence, or, for the series itself,
// cancels; Escape always cancels. Neither key deletes the series.
TEST_F(MainWindowTest, ReturnAndEscapeNeverDeleteTheSeries) {
    open();
    const OccurrenceStart thirteenth = OccurrenceStart::date(LocalDate{2026, 3, 13});
    struct Case {
        const char* name;
        bool occurrence;
        Qt::Key key;
        const char* safe;    // the default button
        const char* chosen;  // the button the key answers with
        bool skipped;
    };
    const char* skip = "Пропустить только этот раз";
    const Case cases[] = {
        {"an occurrence, Return", true, Qt::Key_Return, skip, skip, true},
        {"an occurrence, Escape", true, Qt::Key_Escape, skip, "Отмена", false},
        {"the series, Return", false, Qt::Key_Return, "Отмена", "Отмена", false},
        {"the series, Escape", false, Qt::Key_Escape, "Отмена", "Отмена", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Item series = makeItem(QStringLiteral("Полив"), QStringLiteral("FREQ=WEEKLY"));
        const Occurrence inspected = c.occurrence ? Occurrence(series, thirteenth) : Occurrence(series);
        model().open(inspected, &main().openItem());
        settle();
        window_->deleteAction()->trigger();
        settle();
        QPointer<QMessageBox> dialog = window_->findChild<QMessageBox*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->defaultButton(), nullptr);
        EXPECT_EQ(dialog->defaultButton()->text(), QString::fromUtf8(c.safe));
        QStringList clicked;
        QObject::connect(dialog, &QMessageBox::buttonClicked, [&](QAbstractButton* b) { clicked << b->text(); });
        QTest::keyClick(dialog, c.key);
        settle();
        EXPECT_EQ(clicked, QStringList{QString::fromUtf8(c.chosen)});
        EXPECT_FALSE(main().confirmDelete());
        ASSERT_TRUE(store_->item(series.id)) << "the series stays";
        const auto exceptions = store_->occurrenceExceptions(series.id);
        EXPECT_EQ(exceptions.size(), c.skipped ? 1u : 0u);
        EXPECT_EQ(main().inspected().has_value(), !c.skipped);
        delete dialog;
    }
}

TEST_F(MainWindowTest, CtrlNWorksWhileASheetIsOpenAndSettingsWaits) {
    QStringList opened;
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
    QApplication::setActiveWindow(account);
    QTest::keyClick(account, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(opened, (QStringList{"account", "new"}));
    ASSERT_TRUE(model().presented());
    EXPECT_EQ(model().presented()->id(), QStringLiteral("new"));
    ASSERT_NE(window_->sheet(), nullptr);
    window_->sheet()->reject();
    settle();
    EXPECT_FALSE(model().presented());
    EXPECT_TRUE(window_->settingsAction()->isEnabled());
}

// One undo offer shows once: in the review window or sheet the person looks at, not also behind it; over the
// main window again once that window is gone while the offer lasts.
TEST_F(MainWindowTest, TheUndoToastShowsOnlyInTheWindowInFront) {
    const auto plain = [](AppModel&, QWidget* parent) -> QDialog* { return new QDialog(parent); };
    ScreenRegistry::shared().setReview(plain);
    ScreenRegistry::shared().setSheet(
        ScreenRegistry::SheetKind::newEntry,
        [plain](AppModel& model, const Presented&, QWidget* parent) { return plain(model, parent); });
    open();
    const auto toastIn = [](QWidget* window) {
        const QList<UndoToast*> found = window->findChildren<UndoToast*>();
        return found.size() == 1 ? found.front() : nullptr;
    };
    UndoToast* behind = toastIn(window_->mainView());
    ASSERT_NE(behind, nullptr);
    struct Case {
        const char* name;
        std::function<void()> openFront;
        std::function<QDialog*()> front;
    };
    const Case cases[] = {
        {"inbox review", [&] { model().setReviewRequested(true); },
         [&] { return window_->findChild<QDialog*>(QString(), Qt::FindDirectChildrenOnly); }},
        {"sheet", [&] { model().setPresented(Presented::newEntry(std::nullopt, std::nullopt, false)); },
         [&] { return window_->sheet(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.openFront();
        settle();
        QDialog* front = c.front();
        ASSERT_NE(front, nullptr);
        ASSERT_TRUE(front->isVisible());
        UndoToast* inFront = toastIn(front);
        ASSERT_NE(inFront, nullptr);
        model().offerUndo(QStringLiteral("Удалено: «Отчёт»"), [](const TavlinStore&) {});
        settle();
        EXPECT_TRUE(inFront->isVisible());
        EXPECT_FALSE(behind->isVisible());
        front->reject();
        settle();
        EXPECT_TRUE(behind->isVisible()) << "the offer still lasts";
        model().setUndoOffer(std::nullopt);
        settle();
        EXPECT_FALSE(behind->isVisible());
    }
}

// The Edit menu: the standard keys, the commands on the focused text field, and Undo without a text field
// taking back the current undo offer.
TEST_F(MainWindowTest, TheEditMenuActsOnTheFocusedFieldAndUndoTakesBackTheOffer) {
    ScreenRegistry::shared().setSection(WindowSection::Kind::today, fieldSection);
    open();
    const QList<QAction*> actions = window_->editActions();
    const QKeySequence::StandardKey keys[] = {QKeySequence::Undo, QKeySequence::Redo,  QKeySequence::Cut,
                                              QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll};
    ASSERT_EQ(actions.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(actions[i]->shortcut(), QKeySequence(keys[i])) << i;
        EXPECT_FALSE(actions[i]->text().isEmpty()) << i;
    }
    QAction* undo = actions[0];
    QAction* cut = actions[2];
    QAction* paste = actions[4];
    QAction* selectAll = actions[5];

    auto* field = window_->mainView()->detail()->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("milk"));
    selectAll->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("milk"));
    cut->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    paste->trigger();
    paste->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("milkmilk"));
    undo->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("milk"));

    // No text field in focus: Ctrl+Z performs the offer once, like the toast's button.
    std::atomic<int> undone{0};
    model().offerUndo(QStringLiteral("Удалено: «Отчёт»"), [&undone](const TavlinStore&) { ++undone; });
    window_->mainView()->detail()->setFocus();
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(model().undoOffer());
    undo->trigger();  // nothing offered any more
    settle();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(field->text(), QStringLiteral("milk")) << "the field is not touched without the focus";
}

// Undo and Redo are offered only while there is something to undo or redo: in a focused text field its own
// history, elsewhere the current undo offer (nothing to redo there).
TEST_F(MainWindowTest, UndoAndRedoAreOffWithNothingToUndoOrRedo) {
    ScreenRegistry::shared().setSection(WindowSection::Kind::today, fieldSection);
    open();
    QAction* undo = window_->editActions()[0];
    QAction* redo = window_->editActions()[1];
    const auto offered = [&] { return std::pair{undo->isEnabled(), redo->isEnabled()}; };
    using Offered = std::pair<bool, bool>;
    window_->mainView()->detail()->setFocus();
    settle();
    EXPECT_EQ(offered(), Offered(false, false)) << "nothing done yet";
    model().offerUndo(QStringLiteral("Удалено: «Отчёт»"), [](const TavlinStore&) {});
    EXPECT_EQ(offered(), Offered(true, false)) << "an undo offer";

    auto* field = window_->mainView()->detail()->findChild<QLineEdit*>(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    settle();
    EXPECT_EQ(offered(), Offered(false, false)) << "a field with no history of its own";
    QTest::keyClicks(field, QStringLiteral("milk"));
    EXPECT_EQ(offered(), Offered(true, false)) << "typed";
    undo->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(offered(), Offered(false, true)) << "all typing undone";
    redo->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("milk"));
    EXPECT_EQ(offered(), Offered(true, false)) << "redone";

    window_->mainView()->detail()->setFocus();
    settle();
    EXPECT_EQ(offered(), Offered(true, false)) << "back to the undo offer";
    model().setUndoOffer(std::nullopt);
    EXPECT_EQ(offered(), Offered(false, false)) << "the offer gone";
}

// Unsaved edits in the inspector are never dropped without a word: taking over another entry or closing the
// window asks "Сохранить изменения?" with "Сохранить" as the default. "Отмена" (Escape) keeps the entry and its
// edits; "Не сохранять" moves on and saves nothing; "Сохранить" writes the edits, then moves on.
TEST_F(MainWindowTest, ADirtyInspectorAsksBeforeItsEditsGo) {
    registerItemsScreens(ScreenRegistry::shared());
    open();
    const Item first = makeItem(QStringLiteral("Отчёт"));
    const Item second = makeItem(QStringLiteral("Письмо"));
    struct Case {
        const char* name;
        std::function<void()> leave;
        std::function<bool()> left;
        const char* saved;  // a title no earlier case stored, so typing it is always an edit
    };
    const Case cases[] = {
        {"another entry", [&] { model().open(Occurrence(second), &main().openItem()); },
         [&] { return main().inspectedId() == Occurrence(second).id(); }, "Q1 report"},
        {"the window closes", [&] { window_->close(); }, [&] { return !window_->isVisible(); }, "Q2 report"},
    };
    const auto editor = [&] { return window_->mainView()->inspectorPane()->findChild<ItemEditorView*>(); };
    const auto question = [&] { return window_->findChild<QMessageBox*>(QStringLiteral("discardQuestion")); };
    const auto answer = [&](const char* button) {
        QMessageBox* box = question();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == QString::fromUtf8(button)) b->click();
        }
        settle();
    };
    const auto edit = [&](const QString& typed) {
        window_->show();
        // The entry as stored now: an earlier case may have saved a new title.
        model().open(Occurrence(*store_->item(first.id)), &main().openItem());
        settle();
        ASSERT_NE(editor(), nullptr);
        QLineEdit* title = editor()->titleField();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, typed);
        settle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = store_->item(first.id)->title;
        edit(QStringLiteral("Annual report"));

        c.leave();
        settle();
        ASSERT_NE(question(), nullptr);
        EXPECT_EQ(question()->text(), QStringLiteral("Сохранить изменения?"));
        QStringList buttons;
        for (QAbstractButton* b : question()->buttons()) buttons << b->text();
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Не сохранять", "Отмена", "Сохранить"}));
        ASSERT_NE(question()->defaultButton(), nullptr);
        EXPECT_EQ(question()->defaultButton()->text(), QStringLiteral("Сохранить"));
        QTest::keyClick(question(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(question(), nullptr);
        EXPECT_FALSE(c.left());
        EXPECT_EQ(main().inspectedId(), Occurrence(first).id());
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->titleField()->text(), QStringLiteral("Annual report"));

        c.leave();
        settle();
        ASSERT_NE(question(), nullptr);
        answer("Не сохранять");
        EXPECT_TRUE(c.left());
        EXPECT_EQ(store_->item(first.id)->title, stored) << "nothing saved";
        EXPECT_EQ(question(), nullptr);

        edit(QString::fromUtf8(c.saved));
        c.leave();
        settle();
        ASSERT_NE(question(), nullptr);
        answer("Сохранить");
        ASSERT_TRUE(testsupport::waitUntil([&] { return c.left(); }));
        EXPECT_EQ(store_->item(first.id)->title, QString::fromUtf8(c.saved));
        EXPECT_EQ(question(), nullptr);
    }
    // Without edits nothing is asked.
    window_->show();
    model().open(Occurrence(first), &main().openItem());
    settle();
    model().open(Occurrence(second), &main().openItem());
    settle();
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(main().inspectedId(), Occurrence(second).id());
}

// Changing the section or the calendar mode keeps the inspected entry on screen: nothing is asked, the editor
// and its unsaved edits stay, nothing is written.
TEST_F(MainWindowTest, ASectionOrModeChangeKeepsTheInspectorsEdits) {
    registerItemsScreens(ScreenRegistry::shared());
    open();
    const Item item = makeItem(QStringLiteral("Отчёт"));
    model().open(Occurrence(item), &main().openItem());
    settle();
    ItemEditorView* editor = window_->mainView()->inspectorPane()->findChild<ItemEditorView*>();
    ASSERT_NE(editor, nullptr);
    editor->titleField()->setFocus();
    editor->titleField()->end(false);
    QTest::keyClicks(editor->titleField(), QStringLiteral(" for March"));
    settle();
    ASSERT_TRUE(main().inspectorDirty());
    const std::function<void()> moves[] = {
        [&] { main().select(WindowSection::of(WindowSection::Kind::inbox)); },
        [&] { window_->monthAction()->trigger(); },
        [&] { window_->weekAction()->trigger(); },
        [&] { main().select(WindowSection::of(WindowSection::Kind::allNotes)); },
    };
    for (const auto& move : moves) {
        move();
        settle();
        EXPECT_EQ(window_->findChild<QMessageBox*>(QStringLiteral("discardQuestion")), nullptr);
        EXPECT_EQ(main().inspectedId(), Occurrence(item).id());
        EXPECT_EQ(window_->mainView()->inspectorPane()->findChild<ItemEditorView*>(), editor) << "the same editor";
        EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Отчёт for March"));
        EXPECT_TRUE(main().inspectorDirty());
    }
    EXPECT_EQ(main().selection(), WindowSection::of(WindowSection::Kind::allNotes));
    EXPECT_EQ(main().calendarMode(), CalendarMode::week);
    EXPECT_EQ(store_->item(item.id)->title, QStringLiteral("Отчёт"));
}

// The widths of the sidebar and of the inspector come back in the next window made on the same settings; the
// inspector, hidden at the start, comes back at its width when shown, and keeps it when hidden and shown again.
TEST_F(MainWindowTest, TheSidebarAndInspectorWidthsComeBack) {
    QSettings settings(sandbox_.root() + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
    const auto sizes = [&] { return window_->findChild<QSplitter*>(QStringLiteral("mainSplitter"))->sizes(); };
    const auto resizeParts = [&](int sidebar, int inspector) {
        QList<int> now = sizes();
        now[1] += now[0] + now[2] - sidebar - inspector;
        now[0] = sidebar;
        now[2] = inspector;
        window_->findChild<QSplitter*>(QStringLiteral("mainSplitter"))->setSizes(now);
    };
    open(std::nullopt, &settings);
    EXPECT_EQ(sizes().value(0), 230) << "the usual sidebar at the first start";
    window_->inspectorAction()->trigger();
    settle();
    EXPECT_EQ(sizes().value(2), 320) << "the usual inspector at the first start";
    resizeParts(260, 380);
    window_->close();
    settle();

    window_.reset();
    open(std::nullopt, &settings);
    EXPECT_EQ(sizes().value(0), 260);
    EXPECT_EQ(sizes().value(2), 0) << "the inspector starts hidden";
    window_->inspectorAction()->trigger();
    settle();
    EXPECT_EQ(sizes().value(2), 380);
    resizeParts(260, 300);
    window_->inspectorAction()->trigger();  // hidden
    settle();
    window_->inspectorAction()->trigger();  // shown again
    settle();
    EXPECT_EQ(sizes().value(2), 300);
    window_->inspectorAction()->trigger();  // hidden when the window closes: its width is kept all the same
    settle();
    window_->close();
    settle();

    window_.reset();
    open(std::nullopt, &settings);
    window_->inspectorAction()->trigger();
    settle();
    EXPECT_EQ(sizes().value(0), 260);
    EXPECT_EQ(sizes().value(2), 300);
}

// A width a larger text forced on the sidebar and the inspector is not the person's choice: the widths come back
// at the text size they were given at, whether the next start or the desktop's setting changes the size, and a
// size the person never gave widths at shows the parts as they are by themselves. Widths kept without their text
// size (by earlier versions) never widen a part beyond what it takes by itself.
TEST_F(MainWindowTest, PaneWidthsComeBackAtTheTextSizeTheyWereGivenAt) {
    QSettings settings(sandbox_.root() + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
    testsupport::ApplicationFont font(13.0);
    const auto splitter = [&] { return window_->findChild<QSplitter*>(QStringLiteral("mainSplitter")); };
    const auto sizes = [&] { return splitter()->sizes(); };
    const auto openWithInspector = [&] {
        open(std::nullopt, &settings);
        window_->resize(1500, 720);
        window_->inspectorAction()->trigger();
        settle();
    };
    const auto closeWindow = [&] {
        window_->close();
        settle();
        window_.reset();
        launcher_.reset();
        settle();
    };

    // At the usual size, with nothing kept: the parts as they are by themselves.
    openWithInspector();
    const int usualSidebar = sizes().value(0);
    const int usualInspector = sizes().value(2);
    ASSERT_EQ(usualInspector, 320);
    QList<int> dragged = sizes();
    dragged[1] += dragged[0] + dragged[2] - (usualSidebar + 30) - 360;
    dragged[0] = usualSidebar + 30;
    dragged[2] = 360;
    splitter()->setSizes(dragged);
    settle();
    closeWindow();

    // At 22 points the parts need more than that: they widen, and the person leaves them so.
    font.set(22.0);
    openWithInspector();
    const int largeSidebar = sizes().value(0);
    const int largeInspector = sizes().value(2);
    ASSERT_GT(largeSidebar, usualSidebar + 30) << "the large text needs a wider sidebar";
    closeWindow();

    struct Case {
        const char* what;
        double points;
        int sidebar;
        int inspector;
    };
    const Case cases[] = {
        {"the usual size after a session at 22 points", 13.0, usualSidebar + 30, 360},
        {"22 points again", 22.0, largeSidebar, largeInspector},
        {"a size never used", 15.0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        font.set(c.points);
        openWithInspector();
        if (c.sidebar > 0) {
            EXPECT_EQ(sizes().value(0), c.sidebar);
            EXPECT_EQ(sizes().value(2), c.inspector);
        } else {
            EXPECT_EQ(sizes().value(0), window_->mainView()->sidebar()->preferredWidth());
            EXPECT_EQ(sizes().value(2), std::max(320, window_->mainView()->inspectorPane()->minimumSizeHint().width()));
        }
        closeWindow();
    }

    // The desktop's text size changes while the window is open: 22 points and back; the usual widths come back.
    font.set(13.0);
    openWithInspector();
    font.set(22.0);
    settle();
    EXPECT_GE(sizes().value(0), largeSidebar);
    font.set(13.0);
    settle();
    EXPECT_EQ(sizes().value(0), usualSidebar + 30);
    EXPECT_EQ(sizes().value(2), 360);
    closeWindow();
    font.set(13.0);
    openWithInspector();
    EXPECT_EQ(sizes().value(0), usualSidebar + 30);
    closeWindow();

    // Widths an earlier version kept after a session at 22 points, without the text size.
    settings.clear();
    settings.setValue(QStringLiteral("window.main.sidebarWidth"), 394);
    settings.setValue(QStringLiteral("window.main.inspectorWidth"), 478);
    openWithInspector();
    EXPECT_EQ(sizes().value(0), usualSidebar);
    EXPECT_EQ(sizes().value(2), 320);
    closeWindow();
}

// The lists' "+" stays whole in the sidebar at any width the person gave it: the usual one, a wider one kept from
// the last run, and one dragged wider while the window is open.
TEST_F(MainWindowTest, TheNewListButtonStaysInsideTheSidebarAtAnyWidth) {
    QSettings settings(sandbox_.root() + QStringLiteral("/defaults.conf"), QSettings::IniFormat);
    settings.setValue(MainView::widthKey(QStringLiteral("sidebar"), QApplication::font()), 369);
    open(std::nullopt, &settings);
    window_->resize(1400, 720);
    settle();
    auto* splitter = window_->findChild<QSplitter*>(QStringLiteral("mainSplitter"));
    Sidebar* sidebar = window_->mainView()->sidebar();
    QWidget* viewport = sidebar->view()->viewport();
    const auto expectWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        QToolButton* button = sidebar->newListButton();
        ASSERT_TRUE(testsupport::waitUntil([&] { return button->isVisible(); }));
        const QRect place(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(place))
            << "the button at " << place.x() << "," << place.y() << " " << place.width() << "x" << place.height()
            << " in a sidebar " << viewport->width() << " wide";
    };
    expectWhole("a wider width kept from the last run");
    for (const int width : {230, 480, 300}) {
        QList<int> sizes = splitter->sizes();
        sizes[1] += sizes[0] - width;
        sizes[0] = width;
        splitter->setSizes(sizes);
        settle();
        expectWhole(("dragged to " + std::to_string(width)).c_str());
    }
    window_->inspectorAction()->trigger();
    settle();
    expectWhole("with the inspector shown");
}

TEST_F(MainWindowTest, ARequestWithoutItsScreenIsDropped) {
    open();
    model().setPresented(Presented::dayOff(LocalDate{2026, 3, 6}));
    settle();
    EXPECT_EQ(window_->sheet(), nullptr);
    EXPECT_FALSE(model().presented());
}

TEST_F(MainWindowTest, MonthCommandSelectsTheCalendar) {
    open();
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
    EXPECT_FALSE(language.qtTranslationsLoaded());
    EXPECT_EQ(window_->newEntryAction()->text(), QStringLiteral("New entry"));
    EXPECT_EQ(window_->settingsAction()->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(window_->markDoneAction()->text(), QStringLiteral("Mark as done"));
    EXPECT_EQ(window_->monthAction()->text(), QStringLiteral("Month"));
    QStringList menus;
    for (QAction* menu : window_->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Entry", "Help"}));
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
    list.title = QStringLiteral("<b>R&D</b> Сегодня");
    list.icon = QString();
    store_->createList(list);
    Sidebar* sidebar = window_->mainView()->sidebar();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sidebar->rowOf(WindowSection::list(list.id)) >= 0; }));
    const int row = sidebar->rowOf(WindowSection::list(list.id));
    ASSERT_GE(row, 0);
    EXPECT_EQ(sidebar->rowTitle(row), list.title);
}

// The built-in birthdays list made under the other language reads in the language chosen now; a list the
// person named so, or a renamed birthdays list, stays as typed.
TEST_F(MainWindowTest, TheBirthdaysListNameFollowsTheLanguage) {
    InterfaceLanguage language;
    const std::optional<EntityID> birthdays = store_->ensureBirthdaysList(QStringLiteral("Birthdays"));
    ASSERT_TRUE(birthdays);
    TavlinList own;
    own.id = EntityID::generate(store_->now() + 1);
    own.title = QStringLiteral("Birthdays");
    store_->createList(own);
    open();
    model().setBirthdaysListId(birthdays);  // what the start-up's bootstrap finds
    Sidebar* sidebar = window_->mainView()->sidebar();
    const auto title = [&](const EntityID& id) {
        const int row = sidebar->rowOf(WindowSection::list(id));
        return row >= 0 ? sidebar->rowTitle(row) : QString();
    };
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return model().birthdaysListId() == birthdays && !title(own.id).isEmpty(); }));
    settle();
    struct Step {
        AppLanguage language;
        const char* birthdays;
    };
    for (const Step& step : {Step{AppLanguage::ru, "Дни рождения"}, Step{AppLanguage::en, "Birthdays"},
                             Step{AppLanguage::ru, "Дни рождения"}}) {
        model().chooseLanguage(step.language);
        settle();
        EXPECT_EQ(title(*birthdays), QString::fromUtf8(step.birthdays));
        EXPECT_EQ(title(own.id), QStringLiteral("Birthdays"));
    }
    TavlinList renamed;
    for (const TavlinList& list : store_->lists()) {
        if (list.id == *birthdays) renamed = list;
    }
    renamed.title = QStringLiteral("Именины");
    store_->updateList(renamed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return title(*birthdays) == QStringLiteral("Именины"); }));
}

// Captions that wrap get the height of all their lines at the width they are given, in both languages: the
// inspector's empty state and the store-unavailable message.
TEST_F(MainWindowTest, WrappedCaptionsAreNotCut) {
    InterfaceLanguage language;
    const auto wrapped = [](QWidget* root) {
        QList<QLabel*> found;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->wordWrap() && label->isVisible() && !label->text().isEmpty()) found << label;
        }
        return found;
    };
    const auto uncut = [](QLabel* label) { return label->height() >= label->heightForWidth(label->width()); };
    for (const bool unavailable : {false, true}) {
        for (const AppLanguage chosen : {AppLanguage::ru, AppLanguage::en}) {
            SCOPED_TRACE(std::string(unavailable ? "unavailable " : "inspector ") + chosen.toText().toStdString());
            if (unavailable) {
                open(
                    QStringLiteral("Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на "
                                   "сервере не пострадали."));
            } else {
                open();
                main().setShowInspector(true);
            }
            model().chooseLanguage(chosen);
            window_->resize(1000, 600);
            settle();
            QWidget* root =
                unavailable ? static_cast<QWidget*>(window_->unavailableView()) : window_->mainView()->inspectorPane();
            const QList<QLabel*> labels = wrapped(root);
            ASSERT_FALSE(labels.isEmpty());
            for (QLabel* label : labels) EXPECT_TRUE(uncut(label)) << label->text().toStdString();
            window_.reset();
            launcher_.reset();
            settle();
        }
    }
    LanguageState::shared().choose(AppLanguage::ru);
}

// The toolbar's symbols (the inspector's toggle) grow with the desktop's text size as the text does.
TEST_F(MainWindowTest, TheToolbarsSymbolsGrowWithTheText) {
    testsupport::ApplicationFont font(13);
    open();
    auto* toolbar = window_->findChild<QToolBar*>(QStringLiteral("main"));
    ASSERT_NE(toolbar, nullptr);
    const auto symbols = [&] {
        QList<int> sides;
        for (const QToolButton* button : toolbar->findChildren<QToolButton*>())
            if (button->isVisibleTo(window_.get()) && !button->icon().isNull()) sides << button->iconSize().height();
        return sides;
    };
    const QList<int> normal = symbols();
    ASSERT_FALSE(normal.isEmpty());
    const double normalText = QFontMetricsF(toolbar->font()).height();
    font.set(22);
    settle();
    const double growth = QFontMetricsF(toolbar->font()).height() / normalText;
    const QList<int> large = symbols();
    ASSERT_EQ(large.size(), normal.size());
    for (int i = 0; i < normal.size(); ++i) EXPECT_GE(large[i], normal[i] * growth - 1) << i;
}

TEST_F(MainWindowTest, StoreUnavailableShowsOnlyTheMessage) {
    open(QStringLiteral(
        "Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали."));
    EXPECT_EQ(window_->mainView(), nullptr);
    ASSERT_NE(window_->unavailableView(), nullptr);
    EXPECT_EQ(
        window_->startupErrorText(),
        QStringLiteral(
            "Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали."));
    EXPECT_EQ(window_->errorAlert(), nullptr);
    EXPECT_FALSE(window_->newEntryAction()->isEnabled());
    model().setQuickEntryRequest(QuickEntryMode::text);
    settle();
    EXPECT_FALSE(model().presented());
}

// With the desktop's text at 22 points the sidebar, the list and an open inspector need more than the window's
// ordinary width: the window widens to hold them, so the inspector's form does not end past the window's edge.
TEST_F(MainWindowTest, TheWindowWidensForWhatItsPartsNeedAtLargeText) {
    registerItemsScreens(ScreenRegistry::shared());
    testsupport::ApplicationFont font(13.0);
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        font.set(points);
        open();
        // A list's page, as the person keeps their entries: its title and "Новая запись" beside it.
        testsupport::openLongEntryBesideItsList(*store_, model(), main());
        settle();
        ASSERT_NE(window_->mainView()->inspectorPane()->findChild<ItemEditorView*>(), nullptr);
        for (int i = 0; i < 6; ++i) QApplication::processEvents();
        QWidget* inspector = window_->mainView()->inspectorPane();
        EXPECT_GE(window_->width(), window_->centralWidget()->minimumSizeHint().width());
        EXPECT_LE(inspector->mapTo(window_.get(), QPoint(inspector->width(), 0)).x(), window_->width());
        EXPECT_GE(inspector->width(), inspector->minimumSizeHint().width());
        window_.reset();
        launcher_.reset();
        settle();
    }
}

}  // namespace
}  // namespace tavlin
