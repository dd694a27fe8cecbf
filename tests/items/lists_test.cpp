/*
 * Drives the lists page, the list editor and the list contents model against the store and
 * `model_` that the fixture provides. A typical test seeds rows, builds a model, calls it as a
 * screen would, and runs `settle()` before checking what reached the store. `outboxSummary()` is
 * compared before and after an action to show which rows were written, or that none were. Models
 * that observe the store are started first and then polled with `settleUntil`, because their rows
 * and counts arrive later. Failures are read from `model_->errorMessage()` and `console_`, offers
 * to undo from `model_->undoOffer()`.
 */
#include "items/list_contents_model.h"
#include "items/list_editor_model.h"
#include "items/lists_page_model.h"
#include "items_fixture.h"

#include <QSignalSpy>

namespace tavlin {
namespace {

using testsupport::ItemsFixture;
using testsupport::settle;

// Adds two helpers to the shared fixture so that reorder cases can be written as compact strings.
class ListsTest : public ItemsFixture {
protected:
    // Lists named A, B, C, ... with the given sorts, read back in display order.
    std::vector<TavlinList> makeLists(const std::vector<int64_t>& sorts) {
        // Titles follow the position in `sorts`, while the result follows the store's order: sorts
        // {2, 7, 0} make A2, B7, C0 and come back as C0, A2, B7. An index into `sorts` is
        // therefore not an index into the returned vector.
        for (size_t i = 0; i < sorts.size(); ++i) makeList(QString(QChar(u'A' + int(i))), sorts[i]);
        return store().lists();
    }
    // Joins title and sort of each list, so two lists A and B with sorts 0 and 1 give "A0B1". One
    // comparison then covers both the order and the numbering.
    static QString order(const std::vector<TavlinList>& lists) {
        QString text;
        for (const auto& list : lists) text += list.title + QString::number(list.sort);
        return text;
    }
};

TEST_F(ListsTest, ReorderWritesOnlyTheListsWhosePositionChanged) {
    struct Case {
        const char* name;
        std::vector<int64_t> sorts;
        std::set<int> sources;
        // A gap in the order before the move, not a final index. With A B C D, moving B to 3 puts
        // it before D, giving A C B D, and 4 means past the end.
        int destination;
        QString shown;        // titles with their new sorts
        // In the order the writes are queued, which follows the new display order. In the first
        // case C goes from 2 to 1 and B from 1 to 2, while A and D keep their sorts and are not
        // written.
        QStringList written;  // titles whose rows were written
    };
    const Case cases[] = {
        {"B between C and D", {0, 1, 2, 3}, {1}, 3, "A0C1B2D3", {"C", "B"}},
        {"dropped on its own place", {0, 1, 2}, {1}, 1, "A0B1C2", {}},
        {"just below itself", {0, 1, 2}, {1}, 2, "A0B1C2", {}},
        {"gaps: B above A", {3, 7}, {1}, 0, "B0A1", {"B", "A"}},
        {"C to the top", {0, 1, 2}, {2}, 0, "C0A1B2", {"C", "A", "B"}},
        {"block of two to the end", {0, 1, 2, 3}, {0, 1}, 4, "C0D1A2B3", {"C", "D", "A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp before this body and runs TearDown after it, so both must
        // tolerate repeated calls. The extra pair gives each case its own lists, without rows left
        // from the previous case.
        SetUp();
        const std::vector<TavlinList> lists = makeLists(c.sorts);
        ListsPageModel page(model_.get());
        page.applyLists(lists);
        // Taken after seeding, because creating the lists may queue entries of its own.
        const QStringList before = outboxSummary();

        page.moveLists(c.sources, c.destination);
        // Checked before `settle()`: the page shows the new order at once and does not wait for
        // the store.
        EXPECT_EQ(order(page.lists()), c.shown);
        settle();
        // Drops the entries that were there before the move. This relies on the summary only
        // growing at its end.
        const QStringList written = outboxSummary().mid(before.size());
        QStringList expected;
        for (const QString& title : c.written) {
            // Ids are made at run time, so the table names lists by title and they are translated
            // here. The iterator is used unchecked, so a title in `written` must be one that
            // `makeLists` produced.
            const auto it = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.title == title; });
            expected << "update list " + it->id.string();
        }
        EXPECT_EQ(written, expected);
        if (!c.written.isEmpty()) {
            EXPECT_EQ(order(store().lists()), c.shown);
        }
        TearDown();
    }
}

// The page still holds the old title and colour when it moves the lists, since it was filled by
// `applyLists` and never started. Writing its whole copy back would undo the rename; only the new
// sort may reach the store.
TEST_F(ListsTest, ReorderKeepsARenameMadeElsewhereMeanwhile) {
    const std::vector<TavlinList> lists = makeLists({0, 1});
    ListsPageModel page(model_.get());
    page.applyLists(lists);
    TavlinList renamed = lists[0];
    renamed.title = QStringLiteral("Работа");
    renamed.color = QStringLiteral("green");
    store().updateList(renamed);

    page.moveLists({1}, 0);
    settle();
    // B moves to 0 and the renamed list from 0 to 1, so the renamed one is now last.
    const std::optional<TavlinList> stored = store().lists().back();
    EXPECT_EQ(stored->id, lists[0].id);
    EXPECT_EQ(stored->title, QStringLiteral("Работа"));
    EXPECT_EQ(stored->color, QStringLiteral("green"));
    EXPECT_EQ(stored->sort, 1);
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(ListsTest, SectionObservesListsNotesAndCounts) {
    // An empty symbol, so that the check on `symbol()` below exercises the fallback to
    // "list.bullet".
    const TavlinList work = makeList(QStringLiteral("Работа"), 0, QString());
    makeItem(QStringLiteral("t"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    makeItem(QStringLiteral("r"), ItemKind::reminder, [&](Item& i) { i.listId = work.id; });
    makeItem(QStringLiteral("done"), ItemKind::note, [&](Item& i) {
        i.listId = work.id;
        i.status = ItemStatus::done;
    });
    // Belongs to no list, so it counts for `noteCount()` but not for `work`. The done note above
    // counts for neither.
    makeItem(QStringLiteral("n"), ItemKind::note);
    ListsPageModel page(model_.get());
    QSignalSpy changes(&page, &ListsPageModel::listsChanged);
    page.start();
    // Waits for all three values together, so the checks below do not depend on which of them
    // arrives first.
    ASSERT_TRUE(
        settleUntil([&] { return page.lists().size() == 1 && page.noteCount() == 1 && page.count(work.id) == 2; }));
    EXPECT_EQ(page.count(work.id), 2);  // open items of every kind
    EXPECT_EQ(page.noteCount(), 1);     // open notes only, in any list or none
    EXPECT_EQ(ListsPageModel::symbol(page.lists()[0]), QStringLiteral("list.bullet"));
    // The footer is shown with one list and gone once there are two.
    EXPECT_TRUE(page.showsCreateFooter());
    makeList(QStringLiteral("Дом"), 1);
    ASSERT_TRUE(settleUntil([&] { return page.lists().size() == 2; }));
    EXPECT_FALSE(page.showsCreateFooter());
    EXPECT_EQ(page.count(page.lists()[1].id), 0);
    // A lower bound only: the first load and the added list must each be announced, but how many
    // signals an update takes is left open.
    EXPECT_GE(changes.count(), 2);
}

// Deleting takes two steps: `requestDelete` only records the candidate in `deleting()`, and
// `confirmDelete` does the write.
TEST_F(ListsTest, DeleteAsksFirstAndCancellingWritesNothing) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    const Item inside = makeItem(QStringLiteral("t"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    ListsPageModel page(model_.get());
    const QStringList before = outboxSummary();
    page.requestDelete(work);
    ASSERT_TRUE(page.deleting());
    page.cancelDelete();
    settle();
    EXPECT_FALSE(page.deleting());
    EXPECT_EQ(outboxSummary(), before);

    page.requestDelete(work);
    page.confirmDelete();
    settle();
    EXPECT_FALSE(page.deleting());
    EXPECT_TRUE(store().lists().empty());
    // The item outlives its list and merely loses its `listId`.
    EXPECT_FALSE(store().item(inside.id)->listId);

    page.requestDelete(work);  // already gone: reported
    page.confirmDelete();
    settle();
    EXPECT_TRUE(model_->errorMessage());
}

TEST_F(ListsTest, EditorTargetsNewAndRename) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    ListsPageModel page(model_.get());
    page.startNew();
    // The target's id is the fixed text "new" for a list not yet created and the list's own id for
    // a rename.
    EXPECT_EQ(page.editing()->id(), QStringLiteral("new"));
    page.startRename(work);
    EXPECT_EQ(page.editing()->id(), work.id.string());
    page.editorClosed();
    EXPECT_FALSE(page.editing());
}

// --- the list editor -------------------------------------------------------------------------------

TEST_F(ListsTest, NewListIsTrimmedAndNumberedAfterTheLastLiveList) {
    struct Case {
        const char* name;
        std::vector<int64_t> sorts;
        // Index into `sorts`, not into the order the store returns.
        int deleteIndex;  // -1: none
        // One more than the highest sort among remaining lists, or 0 when there are none. {2, 7,
        // 0} gives 7 + 1 = 8, gaps left unfilled; {1, 9} with the 9 deleted gives 1 + 1 = 2.
        int64_t expectedSort;
    };
    const Case cases[] = {
        {"no lists", {}, -1, 0},
        {"gaps below", {2, 7, 0}, -1, 8},
        {"deleted lists do not count", {1, 9}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<TavlinList> lists = makeLists(c.sorts);
        if (c.deleteIndex >= 0) {
            // Finds the list by its sort value, because the store returns lists in display order.
            // This needs the sorts within a case to be distinct.
            const auto it = std::find_if(lists.begin(), lists.end(),
                                         [&](const auto& l) { return l.sort == c.sorts[size_t(c.deleteIndex)]; });
            store().deleteList(it->id);
        }
        ListEditorModel editor(model_.get(), ListEditorTarget::makeNew());
        EXPECT_TRUE(editor.focusesTitle());
        EXPECT_EQ(editor.icon(), QStringLiteral("list.bullet"));
        QSignalSpy closed(&editor, &ListEditorModel::closed);
        editor.setTitle(QStringLiteral("  Покупки\t "));
        editor.save();
        editor.save();  // a second press while the first runs
        settle();
        // One close and, below, one row with this title show that the second press was ignored
        // rather than queued.
        EXPECT_EQ(closed.count(), 1);
        std::vector<TavlinList> after = store().lists();
        const auto made = std::find_if(after.begin(), after.end(), [](const auto& l) { return l.title == "Покупки"; });
        ASSERT_NE(made, after.end());
        EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& l) { return l.title == "Покупки"; }), 1);
        EXPECT_EQ(made->sort, c.expectedSort);
        EXPECT_EQ(made->icon, QStringLiteral("list.bullet"));
        EXPECT_EQ(made->color, QString());
        TearDown();
    }
}

TEST_F(ListsTest, BlankTitlesCannotBeSaved) {
    ListEditorModel editor(model_.get(), ListEditorTarget::makeNew());
    const QStringList before = outboxSummary();
    for (const char* title : {"", "   ", "\t \t"}) {
        editor.setTitle(QString::fromUtf8(title));
        EXPECT_FALSE(editor.canSave()) << title;
        // Called even though `canSave()` is false, so both entry points must refuse by themselves
        // instead of relying on a disabled button.
        editor.submit();
        editor.save();
    }
    settle();
    EXPECT_EQ(outboxSummary(), before);
    editor.setTitle(QStringLiteral("\nx\n"));  // line breaks are not trimmed
    EXPECT_EQ(editor.trimmedTitle(), QStringLiteral("\nx\n"));
}

// The editor compares its fields with the list it was opened on and writes just the differences.
// Here only the icon differs, so the title, colour and sort stored in the meantime survive.
TEST_F(ListsTest, RenameWritesOnlyTheFieldsThisEditorChanged) {
    TavlinList list = makeList(QStringLiteral("Работа"), 3, QString());
    ListEditorModel editor(model_.get(), ListEditorTarget::edit(list));
    EXPECT_FALSE(editor.focusesTitle());
    EXPECT_EQ(editor.title(), QStringLiteral("Работа"));
    EXPECT_EQ(editor.icon(), QStringLiteral("list.bullet"));  // preselected for a list without a symbol
    // Meanwhile another device renames, recolours and moves the list.
    TavlinList elsewhere = list;
    elsewhere.title = QStringLiteral("Офис");
    elsewhere.color = QStringLiteral("blue");
    elsewhere.sort = 8;
    store().updateList(elsewhere);

    editor.setIcon(QStringLiteral("briefcase"));
    QSignalSpy closed(&editor, &ListEditorModel::closed);
    editor.save();
    settle();
    EXPECT_EQ(closed.count(), 1);
    const TavlinList stored = store().lists().front();
    EXPECT_EQ(stored.icon, QStringLiteral("briefcase"));
    EXPECT_EQ(stored.title, QStringLiteral("Офис"));
    EXPECT_EQ(stored.color, QStringLiteral("blue"));
    EXPECT_EQ(stored.sort, 8);
}

TEST_F(ListsTest, UnchangedRenameWritesNothingButSavingAnEmptySymbolWritesTheDefault) {
    const TavlinList plain = makeList(QStringLiteral("Дом"), 0, QStringLiteral("house"));
    const TavlinList bare = makeList(QStringLiteral("Разное"), 1, QString());
    const QStringList before = outboxSummary();
    ListEditorModel same(model_.get(), ListEditorTarget::edit(plain));
    // Trimmed before it is compared, so the added spaces do not count as a change.
    same.setTitle(QStringLiteral(" Дом "));
    same.save();
    settle();
    EXPECT_EQ(outboxSummary(), before);

    ListEditorModel defaulted(model_.get(), ListEditorTarget::edit(bare));
    // No setter is called, yet this is a change: the editor preselected "list.bullet" while the
    // stored icon is empty.
    defaulted.save();
    settle();
    EXPECT_EQ(store().lists().back().icon, QStringLiteral("list.bullet"));
}

TEST_F(ListsTest, FailedSaveKeepsTheEditorOpenAndUsable) {
    const TavlinList list = makeList(QStringLiteral("Работа"), 0);
    ListEditorModel editor(model_.get(), ListEditorTarget::edit(list));
    // Removes the row under the open editor, so the save below has nothing to update and fails.
    store().deleteList(list.id);
    QSignalSpy closed(&editor, &ListEditorModel::closed);
    editor.setTitle(QStringLiteral("Офис"));
    editor.save();
    settle();
    EXPECT_EQ(closed.count(), 0);
    // The saving state must be cleared on failure too, otherwise the second `save()` below would
    // be ignored like a double press.
    EXPECT_FALSE(editor.isSaving());
    EXPECT_EQ(editor.title(), QStringLiteral("Офис"));
    ASSERT_TRUE(model_->errorMessage());
    // One console entry per failed attempt, which makes the count a way to tell that the retry
    // really ran.
    EXPECT_EQ(console_.size(), 1);
    editor.save();  // usable again: a second attempt runs
    settle();
    EXPECT_EQ(console_.size(), 2);
}

TEST_F(ListsTest, SaveThatFinishesAfterTheEditorWentAwayTouchesNothing) {
    auto editor = std::make_unique<ListEditorModel>(model_.get(), ListEditorTarget::makeNew());
    editor->setTitle(QStringLiteral("Поездка"));
    editor->save();
    // Destroys the editor between the call and its completion. The write still goes through, as
    // the count of one list shows, but its completion must not reach the destroyed editor.
    editor.reset();
    settle();
    EXPECT_EQ(store().lists().size(), 1u);
}

// --- list contents ---------------------------------------------------------------------------------

TEST_F(ListsTest, ContentsShowOpenRowsFirstThenDoneInTheStoresOrder) {
    const TavlinList list = makeList(QStringLiteral("Работа"), 0);
    auto add = [&](const char* title, int64_t sort, ItemStatus status) {
        return makeItem(QString::fromUtf8(title), ItemKind::task, [&](Item& i) {
            i.listId = list.id;
            i.sort = sort;
            i.status = status;
        });
    };
    // Added out of display order on purpose. This done row has the lowest sort, 0, and still
    // belongs third: status is compared first, and sort orders only rows of equal status.
    add("done early", 0, ItemStatus::done);
    add("open late", 5, ItemStatus::open);
    add("open early", 1, ItemStatus::open);
    add("done late", 9, ItemStatus::done);
    ListContentsModel contents(model_.get(), list);
    // Before `start()` the model has no rows even though the store has four.
    EXPECT_TRUE(contents.isEmpty());
    EXPECT_EQ(contents.emptyText(), QStringLiteral("В списке пока пусто"));
    contents.start();
    ASSERT_TRUE(settleUntil([&] { return contents.rows()->rowCount() == 4; }));
    QStringList shown;
    for (int i = 0; i < contents.rows()->rowCount(); ++i) shown << contents.rows()->entry(i).occurrence.stored().title;
    EXPECT_EQ(shown, (QStringList{"open early", "open late", "done early", "done late"}));
    EXPECT_EQ(contents.title(), QStringLiteral("Работа"));
    EXPECT_EQ(contents.newEntryListId(), list.id);
}

TEST_F(ListsTest, AllNotesNewestFirstAndADoneNoteLeaves) {
    const Item older = makeItem(QStringLiteral("older"), ItemKind::note);
    makeItem(QStringLiteral("newer"), ItemKind::note);
    makeItem(QStringLiteral("a task"), ItemKind::task);
    // Without a list the model shows notes from everywhere, so the task made above must not appear
    // and there is no header.
    ListContentsModel notes(model_.get());
    EXPECT_EQ(notes.title(), QStringLiteral("Все заметки"));
    EXPECT_FALSE(notes.header());
    EXPECT_EQ(notes.emptyText(), QStringLiteral("Заметок пока нет"));
    notes.start();
    ASSERT_TRUE(settleUntil([&] { return notes.rowItems().size() == 2; }));
    EXPECT_EQ(notes.rowItems()[0].title, QStringLiteral("newer"));
    // Rows are addressed by position, which can change, so the position is looked up from the
    // occurrence id just before the call.
    notes.rows()->toggleDone(notes.rows()->rowOf(Occurrence(older).id()));
    ASSERT_TRUE(settleUntil([&] { return notes.rowItems().size() == 1; }));
    EXPECT_EQ(notes.rowItems()[0].title, QStringLiteral("newer"));
}

TEST_F(ListsTest, MenuEntriesPerItem) {
    using E = ListContentsModel::MenuEntry;
    struct Case {
        const char* name;
        std::function<void(Item&)> edit;
        // Exact entries in menu order. A date adds `reschedule` only while the item is open, and a
        // repeating item offers nothing but `remove`, even when open and dated.
        std::vector<E> expected;
    };
    const Case cases[] = {
        {"open without timing", [](Item&) {}, {E::done, E::remove}},
        {"open with a date",
         [](Item& i) {
             i.timing = ItemTiming::allDay(LocalDate{2026, 3, 9});
         },
         {E::done, E::reschedule, E::remove}},
        {"done with a date",
         [](Item& i) {
             i.timing = ItemTiming::allDay(LocalDate{2026, 3, 9});
             i.status = ItemStatus::done;
         },
         {E::reopen, E::remove}},
        {"repeating",
         [](Item& i) {
             i.timing = ItemTiming::allDay(LocalDate{2026, 3, 9});
             i.rrule = QStringLiteral("FREQ=DAILY");
         },
         {E::remove}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default item is open and has no timing, so each case sets only what differs from that.
        Item item;
        c.edit(item);
        EXPECT_EQ(ListContentsModel::menu(item), c.expected);
    }
    EXPECT_EQ(ListContentsModel::menuTitle(E::reschedule), QStringLiteral("Перенести…"));
}

TEST_F(ListsTest, DeletingARepeatingItemAsksAndAPlainOneGoesAtOnceWithUndo) {
    const Item plain = makeItem(QStringLiteral("Молоко"));
    const Item daily = makeItem(QStringLiteral("Зарядка"), ItemKind::task, [](Item& i) {
        i.timing = ItemTiming::allDay(LocalDate{2026, 3, 9});
        i.rrule = QStringLiteral("FREQ=DAILY");
    });
    ListContentsModel contents(model_.get());

    contents.requestDelete(daily);
    ASSERT_TRUE(contents.deletingSeries());
    // Cancelling must leave the item in place and offer no undo, since nothing was deleted.
    contents.cancelDeleteSeries();
    settle();
    EXPECT_TRUE(store().item(daily.id));
    EXPECT_FALSE(model_->undoOffer());

    // The menu entry takes the same path as `requestDelete`, so a repeating item is asked about
    // here as well.
    contents.trigger(ListContentsModel::MenuEntry::remove, daily);
    EXPECT_TRUE(contents.deletingSeries());
    contents.confirmDeleteSeries();
    settle();
    EXPECT_FALSE(contents.deletingSeries());
    EXPECT_FALSE(store().item(daily.id));
    ASSERT_TRUE(model_->undoOffer());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «Зарядка»"));

    contents.requestDelete(plain);
    // Checked before `settle()`: a plain item raises no question at all, and the undo offer takes
    // the place of one.
    EXPECT_FALSE(contents.deletingSeries());
    settle();
    EXPECT_FALSE(store().item(plain.id));
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «Молоко»"));

    // The stored row is already deleted at this point; the passed copy is enough to present the
    // reschedule sheet, whose id is built from that item's occurrence.
    contents.trigger(ListContentsModel::MenuEntry::reschedule, plain);
    ASSERT_TRUE(model_->presented());
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("reschedule-") + Occurrence(plain).id());
}

}  // namespace
}  // namespace tavlin
