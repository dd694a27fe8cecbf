/*
 * Checks the section, sheet, inspector and list editor screens mostly as their host gets them: a
 * factory is looked up in a registry, called with a fake window or the application model, and the
 * widget it returns is inspected. Tests first write lists and entries to the in-memory store, then
 * build a screen and run the event loop until its rows arrive, because the store delivers them
 * from its own thread. Edits go back through Save and are read again from the store. The last
 * tests paint the screens in both colour schemes and measure contrast on the pictures.
 */
#include "items/items_screens.h"
#include "items/item_editor_view.h"
#include "items/item_list_picker.h"
#include "items/list_contents_view.h"
#include "items/list_editor_dialog.h"
#include "items/lists_view.h"
#include "items/recent_items.h"
#include "items_fixture.h"
#include "support/fake_window.h"
#include "support/item_row_contrast.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tavlin {
namespace {

using testsupport::FakeWindow;
using testsupport::ItemsFixture;
using testsupport::settle;

// Adds a registry filled with the items screens and a fake window over the fixture's model.
// Widgets made in a test are locals there, so they are gone before TearDown takes the window and
// the model away.
class ItemsScreensTest : public ItemsFixture {
protected:
    void SetUp() override {
        // The base runs first because it creates model_, which the fake window takes by reference
        // below.
        ItemsFixture::SetUp();
        // Dropping whatever the registry holds leaves only what registerItemsScreens adds, so a
        // lookup that succeeds proves that function registered the screen.
        registry_.clear();
        registerItemsScreens(registry_);
        window_ = std::make_unique<FakeWindow>(*model_);
    }
    void TearDown() override {
        // The window refers to *model_, so it has to go before the base class resets the model.
        window_.reset();
        ItemsFixture::TearDown();
    }
    ScreenRegistry registry_;
    std::unique_ptr<FakeWindow> window_;
};

// Follows one row both ways: opening it reports its id to the window, and the window's choice of
// an inspected entry comes back to the rows as InspectedRole.
TEST_F(ItemsScreensTest, ListSectionOpensRowsInTheWindowsInspectorAndTintsTheInspectedOne) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    const Item first = makeItem(QStringLiteral("Отчёт"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    const Item second = makeItem(QStringLiteral("Звонок"), ItemKind::task, [&](Item& i) { i.listId = work.id; });

    ASSERT_NE(registry_.section(WindowSection::Kind::list), nullptr);
    // The list section needs a list. Called with a null one, the factory returns no widget, so a
    // caller has to be ready for nullptr.
    EXPECT_EQ((*registry_.section(WindowSection::Kind::list))(*window_, nullptr), nullptr);
    std::unique_ptr<QWidget> section((*registry_.section(WindowSection::Kind::list))(*window_, &work));
    auto* contents = qobject_cast<ListContentsView*>(section.get());
    ASSERT_NE(contents, nullptr);
    section->show();
    ItemRowsModel* rows = contents->model()->rows();
    // Rows come through a store observation, so straight after show() the count may still be short
    // of two.
    ASSERT_TRUE(settleUntil([&] { return rows->rowCount() == 2; }));

    // Rows are addressed by position but entries by id, so rowOf translates first. The check then
    // doesn't depend on the order in which the list sorts its two entries.
    rows->open(rows->rowOf(second.id.string()));
    EXPECT_EQ(window_->opened, QStringList{second.id.string()});
    EXPECT_FALSE(model_->presented());  // the window's inspector, not the sheet

    // Only the matching id is tinted: first turns true while second stays false, and passing no id
    // clears the tint again.
    window_->inspect(first.id.string());
    EXPECT_TRUE(rows->index(rows->rowOf(first.id.string())).data(ItemRowsModel::InspectedRole).toBool());
    EXPECT_FALSE(rows->index(rows->rowOf(second.id.string())).data(ItemRowsModel::InspectedRole).toBool());
    window_->inspect(std::nullopt);
    EXPECT_FALSE(rows->index(rows->rowOf(first.id.string())).data(ItemRowsModel::InspectedRole).toBool());
}

// Coming back to a list shows the rows it was left with at once, before its stream has read anything (never
// the empty state, never another list's rows); the fresh value then brings them up to date in place. Each
// list and all notes are remembered apart, and only the last few sections are.
TEST_F(ItemsScreensTest, ListSectionBuiltAgainShowsItsLastRowsAtOnceAndThenTheStoresValue) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    const TavlinList home = makeList(QStringLiteral("Дом"), 1);
    const Item report = makeItem(QStringLiteral("Отчёт"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    const Item call = makeItem(QStringLiteral("Звонок"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    makeItem(QStringLiteral("Полить цветы"), ItemKind::task, [&](Item& i) { i.listId = home.id; });
    makeItem(QStringLiteral("Идея"), ItemKind::note);
    const auto& listFactory = *registry_.section(WindowSection::Kind::list);
    const auto& notesFactory = *registry_.section(WindowSection::Kind::allNotes);
    // Reads the titles in row order, so comparing two results checks the order as well as the
    // contents.
    const auto titles = [](ListContentsView* view) {
        QStringList shown;
        ItemRowsModel* rows = view->model()->rows();
        for (int row = 0; row < rows->rowCount(); ++row)
            shown << rows->index(row).data(ItemRowsModel::TitleRole).toString();
        return shown;
    };
    // Opens a section, waits until it has rows and destroys it on return. What a later section
    // shows at once must therefore have outlived the view. A null list stands for all notes.
    const auto visit = [&](const TavlinList* list) {
        std::unique_ptr<QWidget> section(list ? listFactory(*window_, list) : notesFactory(*window_, nullptr));
        auto* view = qobject_cast<ListContentsView*>(section.get());
        section->show();
        // Leaving before any row had arrived would give the section nothing to be remembered by,
        // hence the wait for a non-empty model.
        EXPECT_TRUE(settleUntil([&] { return view->model()->rows()->rowCount() > 0; }));
    };
    visit(&work);
    visit(&home);
    visit(nullptr);

    // Meanwhile an entry was added to the list: the rows as left show first, the new one follows the stream.
    makeItem(QStringLiteral("Письмо"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    // Built but not yet shown, and no events have run since the third entry was written.
    std::unique_ptr<QWidget> again(listFactory(*window_, &work));
    auto* view = qobject_cast<ListContentsView*>(again.get());
    // Two titles, not three: these are the remembered rows, read before the stream had a chance to
    // deliver.
    EXPECT_EQ(titles(view), (QStringList{report.title, call.title}));
    again->show();
    EXPECT_FALSE(view->emptyLabel()->isVisibleTo(again.get()));
    // The third row can only come from the store, so reaching a count of 3 shows that the fresh
    // value replaced the remembered one.
    ASSERT_TRUE(settleUntil([&] { return view->model()->rows()->rowCount() == 3; }));
    EXPECT_EQ(titles(view), (QStringList{report.title, call.title, QStringLiteral("Письмо")}));
    again.reset();

    // All notes remembered apart from the lists.
    std::unique_ptr<QWidget> notes(notesFactory(*window_, nullptr));
    // Again read without running events. One title and none of the list's entries shows that all
    // notes has a memory of its own.
    EXPECT_EQ(titles(qobject_cast<ListContentsView*>(notes.get())), QStringList{QStringLiteral("Идея")});
    notes.reset();

    // Only the last three sections are kept: after three other lists the first one starts empty again.
    for (int i = 0; i < RecentItems::capacity; ++i) {
        // Sort values start at 2 because the two lists above hold 0 and 1.
        const TavlinList other = makeList(QStringLiteral("Ещё %1").arg(i), 2 + i);
        makeItem(QStringLiteral("Запись %1").arg(i), ItemKind::task, [&](Item& item) { item.listId = other.id; });
        visit(&other);
    }
    // This list was visited once, before the other sections, so visits to as many other lists as
    // the capacity allows have pushed it out. It does hold an entry in the store, so zero rows
    // means nothing was remembered, not that the list is empty.
    std::unique_ptr<QWidget> forgotten(listFactory(*window_, &home));
    EXPECT_EQ(qobject_cast<ListContentsView*>(forgotten.get())->model()->rows()->rowCount(), 0);
}

// Neither of these sections belongs to a single list, so both factories accept a null list, unlike
// the list section.
TEST_F(ItemsScreensTest, ListsAndAllNotesSectionsAreBuilt) {
    makeItem(QStringLiteral("Идея"), ItemKind::note);
    std::unique_ptr<QWidget> lists((*registry_.section(WindowSection::Kind::lists))(*window_, nullptr));
    EXPECT_NE(qobject_cast<ListsView*>(lists.get()), nullptr);
    std::unique_ptr<QWidget> notes((*registry_.section(WindowSection::Kind::allNotes))(*window_, nullptr));
    auto* contents = qobject_cast<ListContentsView*>(notes.get());
    ASSERT_NE(contents, nullptr);
    notes->show();
    ASSERT_TRUE(settleUntil([&] { return contents->model()->rows()->rowCount() == 1; }));
    EXPECT_EQ(contents->model()->title(), QStringLiteral("Все заметки"));
}

// A list's rows stand under the list's name as their section header (all notes have none); the entry sheet and
// the list editor show their titles in their own bar, not only in the window's title.
TEST_F(ItemsScreensTest, ListContentsAreHeadedByTheListNameAndSheetsShowTheirTitles) {
    // The ampersand is there on purpose: Qt uses it in many controls to mark a shortcut letter,
    // and the header has to show the name unchanged.
    const TavlinList home = makeList(QStringLiteral("Дом & сад"), 0);
    const Item item = makeItem(QStringLiteral("Полить"), ItemKind::task, [&](Item& i) { i.listId = home.id; });
    std::unique_ptr<QWidget> section((*registry_.section(WindowSection::Kind::list))(*window_, &home));
    auto* contents = qobject_cast<ListContentsView*>(section.get());
    ASSERT_NE(contents, nullptr);
    section->show();
    ASSERT_TRUE(settleUntil([&] { return contents->model()->rows()->rowCount() == 1; }));
    QLabel* header = contents->sectionHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->text(), QStringLiteral("Дом & сад"));
    // A QLabel left at its default format guesses whether its text is rich text, so a list name
    // that looks like markup would be rendered instead of shown as typed.
    EXPECT_EQ(header->textFormat(), Qt::PlainText);
    EXPECT_LE(header->geometry().bottom(), contents->list()->geometry().top()) << "the header stands over the rows";

    std::unique_ptr<QWidget> notes((*registry_.section(WindowSection::Kind::allNotes))(*window_, nullptr));
    auto* allNotes = qobject_cast<ListContentsView*>(notes.get());
    ASSERT_NE(allNotes, nullptr);
    notes->show();
    // The header widget exists here too and is only hidden, which is why its visibility is checked
    // and not a null pointer.
    EXPECT_FALSE(allNotes->sectionHeader()->isVisible());

    // Looks for a visible label with exactly this text inside the sheet. The window title alone
    // doesn't satisfy it, since that is not a label.
    const auto shownTitle = [](QWidget* sheet, const QString& text) {
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return true;
        }
        return false;
    };
    std::unique_ptr<QDialog> entry(
        (*registry_.sheet(ScreenRegistry::SheetKind::item))(*model_, Presented::item(Occurrence(item)), nullptr));
    entry->show();
    settle();
    EXPECT_EQ(entry->windowTitle(), QStringLiteral("Запись"));
    EXPECT_TRUE(shownTitle(entry.get(), QStringLiteral("Запись")));
    // No list given means the editor is for a new one, which the title below confirms.
    std::unique_ptr<QDialog> made((*registry_.listEditor())(*model_, std::nullopt, nullptr));
    made->show();
    settle();
    EXPECT_EQ(made->windowTitle(), QStringLiteral("Новый список"));
    EXPECT_TRUE(shownTitle(made.get(), QStringLiteral("Новый список")));
}

// Covers the two hooks a host passes in: the dirty flag, reported on creation and again when it
// changes, and the close call after a successful save.
TEST_F(ItemsScreensTest, InspectorEditorReportsItsDirtyFlagAndClosesThroughTheHost) {
    const Item item = makeItem(QStringLiteral("Встреча"));
    std::vector<bool> dirty;
    int closed = 0;
    // Every report is kept, not just the last one, so a repeated or missing call shows up in the
    // comparisons below.
    InspectorEditorHooks hooks{[&](bool flag) { dirty.push_back(flag); }, [&] { ++closed; }};
    std::unique_ptr<QWidget> widget((*registry_.inspector())(*window_, Occurrence(item), hooks).widget);
    auto* editor = qobject_cast<ItemEditorView*>(widget.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->editor()->isInspector());
    EXPECT_EQ(dirty, std::vector<bool>{false});  // told once when shown

    widget->show();
    editor->titleField()->end(false);  // a person puts the cursor after the title
    QTest::keyClicks(editor->titleField(), QStringLiteral("!"));
    // One typed character adds exactly one report after the initial false.
    EXPECT_EQ(dirty, (std::vector<bool>{false, true}));
    ASSERT_NE(editor->saveButton(), nullptr);
    editor->saveButton()->click();
    // The close call arrives while events run, not necessarily within click(), so the test waits
    // before reading the store.
    ASSERT_TRUE(settleUntil([&] { return closed == 1; }));
    EXPECT_EQ(store().item(item.id)->title, QStringLiteral("Встреча!"));
}

// The host's save (the window's question before leaving an entry) writes as Save does and says whether it wrote:
// nothing for a blank title, true after the write, when the editor has closed.
TEST_F(ItemsScreensTest, TheInspectorEditorsSaveTellsTheHostWhetherItWrote) {
    const Item item = makeItem(QStringLiteral("Встреча"));
    QStringList events;
    // The dirty hook is left empty here, so the editor has to work without one.
    InspectorEditor made = (*registry_.inspector())(*window_, Occurrence(item), {{}, [&] { events << "closed"; }});
    std::unique_ptr<QWidget> widget(made.widget);
    auto* editor = qobject_cast<ItemEditorView*>(widget.get());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(made.save);
    widget->show();
    // Answers go into the same list as the close call, which lets one comparison check their
    // order.
    const auto heard = [&](bool saved) { events << (saved ? "saved" : "not saved"); };
    // Selecting everything makes the typed spaces replace the title, leaving it blank; without the
    // selection they would only be added to it.
    editor->titleField()->selectAll();
    QTest::keyClicks(editor->titleField(), QStringLiteral("  "));
    made.save(heard);
    // A refusal is answered within the call, with no events run, and the editor isn't closed.
    EXPECT_EQ(events, QStringList{"not saved"});
    editor->titleField()->selectAll();
    QTest::keyClicks(editor->titleField(), QStringLiteral("Lunch"));
    made.save(heard);
    // Three events in all: the earlier refusal, then the close and the answer of this save.
    ASSERT_TRUE(settleUntil([&] { return events.size() == 3; }));
    // The close comes before the answer, so a host's callback must not count on the editor still
    // being open.
    EXPECT_EQ(events, (QStringList{"not saved", "closed", "saved"}));
    EXPECT_EQ(store().item(item.id)->title, QStringLiteral("Lunch"));
}

TEST_F(ItemsScreensTest, ItemSheetOnlyForItemRequestsAndTheListEditorForNewOrEdit) {
    const Item item = makeItem(QStringLiteral("Встреча"));
    const auto* sheet = registry_.sheet(ScreenRegistry::SheetKind::item);
    ASSERT_NE(sheet, nullptr);
    std::unique_ptr<QDialog> dialog((*sheet)(*model_, Presented::item(Occurrence(item)), nullptr));
    auto* itemSheet = qobject_cast<ItemSheetDialog*>(dialog.get());
    ASSERT_NE(itemSheet, nullptr);
    EXPECT_EQ(itemSheet->view()->editor()->item().id, item.id);
    EXPECT_FALSE(itemSheet->view()->editor()->isInspector());
    // A request for something other than an entry gets no dialog from this factory.
    EXPECT_EQ((*sheet)(*model_, Presented::account(), nullptr), nullptr);

    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    std::unique_ptr<QDialog> edit((*registry_.listEditor())(*model_, work, nullptr));
    auto* listEditor = qobject_cast<ListEditorDialog*>(edit.get());
    ASSERT_NE(listEditor, nullptr);
    EXPECT_EQ(listEditor->model()->target(), ListEditorTarget::edit(work));
    std::unique_ptr<QDialog> made((*registry_.listEditor())(*model_, std::nullopt, nullptr));
    EXPECT_TRUE(qobject_cast<ListEditorDialog*>(made.get())->model()->target().isNew());
}

// Chooses lists in the picker and checks that the choice stays in the editor until Save writes it.
TEST_F(ItemsScreensTest, ListPickerMovesTheItemToAnotherListOnSave) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    const TavlinList home = makeList(QStringLiteral("Дом & сад"), 1);
    const Item item = makeItem(QStringLiteral("Счёт"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    ItemSheetDialog sheet(model_.get(), Occurrence(item));
    sheet.show();
    auto* picker = qobject_cast<ItemListPicker*>(sheet.view()->section(ItemEditorSlot::listPicker));
    ASSERT_NE(picker, nullptr);
    QComboBox* box = picker->box();
    // Two lists plus the leading "no list" choice make three. Work, with sort 0, is therefore at
    // index 1 and home at index 2.
    ASSERT_TRUE(settleUntil([&] { return box->count() == 3; }));
    EXPECT_EQ(box->itemText(0), QStringLiteral("Без списка"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("Дом & сад"));
    EXPECT_EQ(box->currentIndex(), 1);
    // Filling the box and selecting the entry's own list is not an edit, so it must not mark the
    // entry dirty.
    EXPECT_FALSE(sheet.view()->editor()->isDirty());

    box->setCurrentIndex(2);
    // QComboBox emits activated only for a person's choice, not for setCurrentIndex, so the test
    // sends the signal itself after moving the index.
    Q_EMIT box->activated(2);
    EXPECT_EQ(sheet.view()->editor()->listId(), home.id);
    EXPECT_TRUE(sheet.view()->editor()->isDirty());
    EXPECT_EQ(store().item(item.id)->listId, work.id);  // nothing written before Save

    box->setCurrentIndex(0);
    Q_EMIT box->activated(0);
    // Index 0 maps to an absent list id, not to an empty one.
    EXPECT_EQ(sheet.view()->editor()->listId(), std::nullopt);
    box->setCurrentIndex(2);
    Q_EMIT box->activated(2);
    sheet.saveButton()->click();
    ASSERT_TRUE(settleUntil([&] { return store().item(item.id)->listId == home.id; }));
}

// --- contrast: the entry and list screens as painted, in both schemes, every text reading against what lies behind
// it (4.5:1) and every control's outline or chosen state standing out (3:1) ---------------------------------------

TEST_F(ItemsScreensTest, TheEntrySheetAndTheInspectorReadInBothSchemes) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    const Item item = makeItem(QStringLiteral("Отчёт"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    testsupport::inBothSchemes([&] {
        // Widgets are built inside the callback so that each scheme gets new ones. An ASSERT that
        // fails here leaves only the callback, not the whole test.
        std::unique_ptr<QDialog> sheet(
            (*registry_.sheet(ScreenRegistry::SheetKind::item))(*model_, Presented::item(Occurrence(item)), nullptr));
        sheet->resize(460, 640);
        sheet->show();
        ASSERT_TRUE(settleUntil([&] { return sheet->isVisible(); }));
        testsupport::expectNothingFaint(sheet.get());

        std::unique_ptr<QWidget> inspector((*registry_.inspector())(*window_, Occurrence(item), {}).widget);
        inspector->resize(380, 640);
        inspector->show();
        settle();
        testsupport::expectNothingFaint(inspector.get());
    });
}

// The title field of an entry is a field: a frame around it, its text away from that frame.
TEST_F(ItemsScreensTest, TheEntryTitleFieldHasAFrameAndRoomInsideIt) {
    const Item item = makeItem(QStringLiteral("Отчёт"));
    testsupport::inBothSchemes([&] {
        std::unique_ptr<QWidget> inspector((*registry_.inspector())(*window_, Occurrence(item), {}).widget);
        inspector->resize(380, 640);
        inspector->show();
        settle();
        QLineEdit* title = qobject_cast<ItemEditorView*>(inspector.get())->titleField();
        ASSERT_TRUE(title->hasFrame());
        const QImage picture = testsupport::pictureOf(inspector.get());
        // The picture covers the whole inspector, so the field's rectangle is mapped into the
        // inspector's coordinates before pixels are looked up.
        const QRect field(title->mapTo(inspector.get(), QPoint()), title->size());
        EXPECT_GE(testsupport::edgeContrast(picture, field, testsupport::groundAround(picture, field)), 3.0);
        // The first ink of the text stands at least 6 px inside the field's left edge.
        const QColor ground = testsupport::groundOf(picture, field.adjusted(3, 3, -3, -3));
        // The right edge stands for "no ink yet". It also ends the outer loop, because the break
        // below leaves only the inner one.
        int firstInk = field.right();
        // Columns are scanned from left to right, so the first hit is the leftmost ink. Starting 3
        // pixels in skips the frame, and a contrast above 2.0 passes over the faintest edges of
        // the glyphs.
        for (int x = field.left() + 3; x < field.right() && firstInk == field.right(); ++x)
            for (int y = field.top() + 4; y < field.bottom() - 4; ++y)
                if (testsupport::contrastRatio(picture.pixelColor(x, y), ground) > 2.0) {
                    firstInk = x;
                    break;
                }
        // For instance, ink first found at field.left() + 8 gives 8 and passes, while ink at + 4
        // gives 4 and fails.
        EXPECT_GE(firstInk - field.left(), 6);
    });
}

TEST_F(ItemsScreensTest, TheListEditorAndItsChosenSymbolStandOutInBothSchemes) {
    // The list gets a symbol of its own, so the editing pass below has a stored choice to show.
    const TavlinList work = makeList(QStringLiteral("Работа"), 0, QStringLiteral("briefcase"));
    testsupport::inBothSchemes([&] {
        // An empty target opens the editor for a new list, the other one for the existing list.
        for (const std::optional<TavlinList>& target : {std::optional<TavlinList>(), std::optional(work)}) {
            std::unique_ptr<QDialog> editor((*registry_.listEditor())(*model_, target, nullptr));
            editor->show();
            settle();
            testsupport::expectNothingFaint(editor.get());
            int chosen = 0;
            // Each checked button adds one. A total of 1 rules out both no chosen symbol and two
            // at once, for a new list as well.
            for (auto* cell : editor->findChildren<QToolButton*>()) chosen += cell->isChecked();
            EXPECT_EQ(chosen, 1);
        }
    });
}

TEST_F(ItemsScreensTest, AListsContentsReadInBothSchemes) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    makeItem(QStringLiteral("Отчёт"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    // A note beside the task, so that both kinds of row are painted and measured.
    makeItem(QStringLiteral("Звонок"), ItemKind::note, [&](Item& i) { i.listId = work.id; });
    testsupport::inBothSchemes([&] {
        std::unique_ptr<QWidget> section((*registry_.section(WindowSection::Kind::list))(*window_, &work));
        section->resize(640, 480);
        section->show();
        auto* contents = qobject_cast<ListContentsView*>(section.get());
        // The rows must have arrived before the measurement, or it would cover a page without
        // them.
        ASSERT_TRUE(settleUntil([&] { return contents->model()->rows()->rowCount() == 2; }));
        testsupport::expectNothingFaintWithRows(section.get());
    });
}

}  // namespace
}  // namespace tavlin
