/*
 * Drives the item and list widgets with real key presses, clicks and painted pictures, and checks
 * the result in the widget, in its model and in the store. Most tests build a widget straight on
 * the application model, wait until the store's observation has filled it, act on it and let
 * events settle before looking again. Dialog tests count finished signals to tell a refused close
 * from a real one. Font, language and provided form sections are shared beyond one widget, so the
 * tests that replace them put them back through a local object's destructor. Colour and layout
 * tests read pixels and geometry instead of state.
 */
#include "app/view_kit/palette.h"
#include "app/view_kit/scrolling_page.h"
#include "app/view_kit/sheet_buttons.h"
#include "items/item_editor_view.h"
#include "items/item_list_view.h"
#include "items/list_contents_model.h"
#include "items/list_contents_view.h"
#include "items/list_editor_dialog.h"
#include "items/lists_view.h"
#include "items_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace tavlin {
namespace {

using testsupport::ItemsFixture;
using testsupport::settle;

// Adds nothing to the fixture. A type of its own gives these tests their own suite name in
// GoogleTest.
class ItemsWidgetsTest : public ItemsFixture {};

// Takes a changed sheet through both answers to its question: going back keeps the typed text, and
// discarding closes the sheet and leaves the store as it was.
TEST_F(ItemsWidgetsTest, DirtySheetRefusesEscapeAndAsksBeforeDiscarding) {
    const Item item = makeItem(QStringLiteral("Встреча"));
    ItemSheetDialog sheet(model_.get(), Occurrence(item));
    sheet.show();
    // Counts real closings, so a refused Escape shows as zero even if the sheet had been hidden
    // for a moment.
    QSignalSpy finished(&sheet, &QDialog::finished);

    sheet.view()->titleField()->end(false);  // a person puts the cursor after the title
    QTest::keyClicks(sheet.view()->titleField(), QStringLiteral(" and lunch"));
    EXPECT_TRUE(sheet.view()->editor()->isDirty());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(finished.count(), 0);

    sheet.cancelButton()->click();
    // The question opens alongside the sheet and not in a loop of its own: click() has already
    // returned, and the box is found as the sheet's child by its object name.
    auto* question = sheet.findChild<QMessageBox*>(QStringLiteral("discardQuestion"));
    ASSERT_NE(question, nullptr);
    for (QAbstractButton* button : question->buttons()) {
        // Buttons are picked by their Russian text, the fixture's language, so changing that
        // wording means changing this test as well.
        if (button->text() == QStringLiteral("Вернуться к записи")) button->click();
    }
    settle();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.view()->titleField()->text(), QStringLiteral("Встреча and lunch"));

    // Going back must not use up the question: a second Cancel has to ask again.
    sheet.cancelButton()->click();
    question = sheet.findChild<QMessageBox*>(QStringLiteral("discardQuestion"));
    ASSERT_NE(question, nullptr);
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == QStringLiteral("Не сохранять")) button->click();
    }
    settle();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store().item(item.id)->title, QStringLiteral("Встреча"));
}

// At a large text size the sheet opens wider than usual rather than cutting the form's rows at the right edge of
// its scrolling area (the form scrolls only vertically), in either language; at the usual size it keeps its usual
// width.
TEST_F(ItemsWidgetsTest, SheetOpensWideEnoughForItsFormAtEveryTextSize) {
    // The font belongs to the whole application, so it is kept here and handed to the guard below.
    const QFont original = QApplication::font();
    struct Restore {
        QFont font;
        AppModel* model;
        // Runs on every way out, including an ASSERT that returns early, so later tests in the
        // same process don't inherit a huge font. It also runs before TearDown, while the model it
        // points to still exists.
        ~Restore() {
            QApplication::setFont(font);
            model->chooseLanguage(AppLanguage::ru);
        }
    } restore{original, model_.get()};
    for (const AppLanguage language : {AppLanguage::ru, AppLanguage::en}) {
        model_->chooseLanguage(language);
        settle();
        for (const double points : {10.0, 13.0, 22.0, 28.0}) {
            SCOPED_TRACE(std::to_string(points) + (language == AppLanguage::en ? " en" : " ru"));
            QFont font = original;
            font.setPointSizeF(points);
            QApplication::setFont(font);
            // A new sheet is made for each size because the width under test is the one it opens
            // with, after the font and language have been set.
            ItemSheetDialog sheet(model_.get(),
                                  Occurrence(makeItem(QStringLiteral("Отчёт по проекту"), ItemKind::task)));
            sheet.show();
            settle();
            // Only 10 and 13 points are held to the usual 480. At 22 and 28 the width is free, and
            // the checks below decide whether it is enough.
            if (points <= 13.0) {
                EXPECT_EQ(sheet.width(), 480);
            }
            auto* scroll = sheet.view()->findChild<QScrollArea*>();
            ASSERT_TRUE(scroll && scroll->widget());
            const QWidget* viewport = scroll->viewport();
            // A form wider than the viewport would be cut on the right, since there is no
            // horizontal scrolling to reach the rest.
            EXPECT_LE(scroll->widget()->width(), viewport->width());
            int segments = 0;
            for (auto* button : sheet.view()->findChildren<QToolButton*>()) {
                // The visible checkable tool buttons are taken to be the segments of the kind
                // control; the count after the loop confirms that there are three.
                if (!button->isCheckable() || !button->isVisible()) continue;
                ++segments;
                // The control's frame stands one pixel outside its segments.
                const QPoint right = button->mapTo(viewport, QPoint(button->width(), 0));
                // The point mapped above is one past the button's last column, where the frame is
                // drawn, so it must itself be inside the viewport. In a viewport 460 wide the
                // columns are 0 to 459, so 459 passes and 460 would lose the frame.
                EXPECT_LT(right.x(), viewport->width()) << button->text().toStdString();
                // Guards against the opposite way to fit: squeezing a segment below its hint would
                // cut its label.
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
            EXPECT_EQ(segments, 3);  // Заметка, Напоминание, Задача
        }
    }
}

// A section that fills in after the sheet opened (its reminders, attachments or hosted rows arrive later) and needs
// more room than the form had widens the sheet, rather than running past the right edge of its scrolling area.
TEST_F(ItemsWidgetsTest, SheetWidensWhenASectionNeedsMoreRoomLater) {
    ItemSheetDialog sheet(model_.get(), Occurrence(makeItem(QStringLiteral("Отчёт по проекту"), ItemKind::task)));
    sheet.show();
    settle();
    // The width is read after settling, so the growth measured below comes from the added row and
    // not from the sheet's first layout.
    const int opened = sheet.width();
    auto* row = new QWidget;
    // Wider than the whole sheet, so it can't fit by using up spare room: a sheet opened at 480
    // has to find room for a row of 560.
    row->setMinimumWidth(opened + 80);
    // Adding the row to the layout hands it to the form's widget, which then owns it.
    sheet.view()->scrollArea()->widget()->layout()->addWidget(row);
    // Qt handles a layout change through posted events, so the sheet's width can be compared only
    // after they have run.
    settle();
    auto* scroll = sheet.view()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll && scroll->widget());
    EXPECT_GT(sheet.width(), opened);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
}

TEST_F(ItemsWidgetsTest, CleanSheetClosesOnEscapeAndSaveIsOnlyBlockedByABlankTitle) {
    const Item item = makeItem(QStringLiteral("Meeting"));
    ItemSheetDialog sheet(model_.get(), Occurrence(item));
    sheet.show();
    // An unchanged entry can be saved from the sheet, while the inspector's Save stays disabled
    // until something changes.
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.view()->titleField()->selectAll();
    QTest::keyClicks(sheet.view()->titleField(), QStringLiteral("   "));
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    sheet.view()->titleField()->selectAll();
    // Typing the stored title again makes the sheet clean: Escape below closes it without a
    // question. Being dirty depends on the values, not on whether keys were pressed.
    QTest::keyClicks(sheet.view()->titleField(), QStringLiteral("Meeting"));
    QSignalSpy finished(&sheet, &QDialog::finished);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
}

// The inspector saves with Ctrl+S, and with Return in its title as the sheet does, only while there is something
// to save.
TEST_F(ItemsWidgetsTest, InspectorSavesWithCtrlSOrReturnInItsTitleOnlyWhenDirty) {
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Both keys run the same steps, each on an entry of its own, so the first pass can't leave
    // anything saved for the second.
    for (const Key k : {Key{"Ctrl+S", Qt::Key_S, Qt::ControlModifier}, Key{"Return", Qt::Key_Return, Qt::NoModifier}}) {
        SCOPED_TRACE(k.name);
        const Item item = makeItem(QStringLiteral("Встреча"));
        auto* editor = new ItemEditorModel(model_.get(), Occurrence(item), true);
        ItemEditorView view(editor);
        view.show();
        // Shortcuts and keyboard focus in Qt depend on the active window, so the view is made
        // active before the keys are sent.
        QApplication::setActiveWindow(&view);
        QSignalSpy closed(editor, &ItemEditorModel::closeRequested);
        view.titleField()->setFocus();
        // Pressed first with nothing changed: the key must neither save nor close.
        QTest::keyClick(view.titleField(), k.key, k.modifiers);
        settle();
        EXPECT_EQ(closed.count(), 0) << "nothing to save";
        EXPECT_FALSE(view.saveButton()->isEnabled());
        // The step is typed but never confirmed with Return in its own field. Saving has to store
        // it along with the title, or text still waiting there would be lost.
        QTest::keyClicks(view.newSubtaskField(), QStringLiteral("step"));
        QTest::keyClicks(view.titleField(), QStringLiteral(" at 10"));
        EXPECT_TRUE(view.saveButton()->isEnabled());
        QTest::keyClick(view.titleField(), k.key, k.modifiers);
        // The entry closes once per save. The unanswered first press would make the count 2 if it
        // had been queued instead of ignored.
        ASSERT_TRUE(settleUntil([&] { return closed.count() == 1; }));
        EXPECT_EQ(store().item(item.id)->title, QStringLiteral("Встреча at 10"));
        ASSERT_EQ(store().subtasks(item.id).size(), 1u);
        EXPECT_EQ(store().subtasks(item.id)[0].title, QStringLiteral("step"));
    }
}

TEST_F(ItemsWidgetsTest, FormShowsTheDoneSwitchAndSubtaskRowsCommitOnFocusLoss) {
    const Item item = makeItem(QStringLiteral("Встреча"));
    const Subtask step = makeSubtask(item.id, QStringLiteral("шаг"), 0);
    auto* editor = new ItemEditorModel(model_.get(), Occurrence(item), true);
    ItemEditorView view(editor);
    view.show();
    // Subtasks arrive through the store's observation, so the row doesn't exist yet when the view
    // is first shown.
    ASSERT_TRUE(settleUntil([&] { return view.subtaskRows().size() == 1; }));
    EXPECT_TRUE(view.doneSwitch()->isVisibleTo(&view));
    EXPECT_EQ(view.doneSwitch()->text(), QStringLiteral("Сделано"));
    ASSERT_EQ(view.subtaskRows().size(), 1u);
    QLineEdit* field = view.subtaskRows()[0]->field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("   "));
    // Moving the focus to the title is what commits the row. The three spaces count as blank, so
    // the field takes back the stored title instead of saving an empty one.
    view.titleField()->setFocus();
    EXPECT_EQ(field->text(), QStringLiteral("шаг"));  // blank: the stored title comes back
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("new step"));
    // Return commits as well, without the focus leaving the field.
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(store().subtasks(item.id)[0].title, QStringLiteral("new step"));
    // The same id shows that the subtask was renamed in place, not deleted and created again.
    EXPECT_EQ(store().subtasks(item.id)[0].id, step.id);
}

TEST_F(ItemsWidgetsTest, ListEditorSheetSavesOnceAndIgnoresBlankReturn) {
    ListEditorDialog dialog(model_.get(), ListEditorTarget::makeNew());
    dialog.show();
    // focusWidget() reports a widget only in the active window, so the next check needs this line.
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.titleField());
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    QTest::keyClicks(dialog.titleField(), QStringLiteral("  "));
    QTest::keyClick(dialog.titleField(), Qt::Key_Return);
    settle();
    // Return on a blank title gets past neither the disabled button nor the save itself: no list
    // is written.
    EXPECT_TRUE(store().lists().empty());
    // The two spaces typed before are still in the field, so the title is now "  Shopping  ". The
    // store below holds "Shopping", trimmed at both ends.
    QTest::keyClicks(dialog.titleField(), QStringLiteral("Shopping  "));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.saveButton()->click();
    // The second click comes before any events have settled, as a quick double click would. It
    // must neither add another list nor finish the dialog twice.
    dialog.saveButton()->click();
    settle();
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(store().lists().size(), 1u);
    EXPECT_EQ(store().lists()[0].title, QStringLiteral("Shopping"));
}

TEST_F(ItemsWidgetsTest, RowKeyboardAndClicksReachTheSameActions) {
    const Item item = makeItem(QStringLiteral("Встреча"));
    ItemRowsModel rows(model_.get());
    // The rows are set by hand here. There is no list view model behind them to bring in changes
    // from the store.
    rows.setRows({{Occurrence(item), ItemRow::Detail::dateTime, {}}});
    ItemListView view(&rows);
    view.resize(400, 300);
    view.show();
    view.setCurrentIndex(rows.index(0));
    QTest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
    settle();
    EXPECT_EQ(store().item(item.id)->status, ItemStatus::done);
    // The rows still hold the entry as it was before Ctrl+D, so the stored one is put in before
    // the next action. Otherwise the click would start from an open entry and not from a done one.
    rows.setRows({{Occurrence(*store().item(item.id)), ItemRow::Detail::dateTime, {}}});

    // Builds a style option with the row's rectangle on screen, so the delegate works out where
    // its parts lie and the clicks can be aimed at them without fixed coordinates.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(rows.index(0));
    const ItemRowGeometry geometry = view.rowDelegate()->geometry(option, rows.index(0), false);
    // The rectangles are in viewport coordinates, so the clicks go to the viewport and not to the
    // view.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, geometry.done.center());
    settle();
    EXPECT_EQ(store().item(item.id)->status, ItemStatus::open);
    // The done control takes the click for itself: the status changes back and the entry isn't
    // opened.
    EXPECT_FALSE(model_->presented());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, geometry.title.center());
    ASSERT_TRUE(model_->presented());
    // Cleared so that the last check can only be met by the Return key, not by the click before
    // it.
    model_->setPresented(std::nullopt);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(model_->presented());
}

TEST_F(ItemsWidgetsTest, ListsSectionShowsAllNotesThenListsWithCountsAndTheFooter) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    makeItem(QStringLiteral("t"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    ListsView view(model_.get());
    view.show();
    // "All notes" is always the first row, so one list makes two rows and stands at index 1.
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 2 && view.rows()->item(1)->text() == "Работа"; }));
    EXPECT_EQ(view.rows()->item(0)->text(), QStringLiteral("Все заметки"));
    EXPECT_EQ(view.rows()->item(1)->text(), QStringLiteral("Работа"));
    // "All notes" keeps its place: only the rows of real lists can be dragged into another order.
    EXPECT_FALSE(view.rows()->item(0)->flags() & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(view.rows()->item(1)->flags() & Qt::ItemIsDragEnabled);
    // The footer is offered while there is a single list and goes once a second one arrives.
    EXPECT_TRUE(view.createFooter()->isVisibleTo(&view));
    makeList(QStringLiteral("Дом"), 1);
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 3; }));
    EXPECT_FALSE(view.createFooter()->isVisibleTo(&view));
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// Computes row geometry directly, without a view, at two usual and two large sizes, and checks
// which of the two arrangements comes out.
TEST_F(ItemsWidgetsTest, AtAnAccessibilityTextSizeRowsStackTheirIconsBelowTheTextsAndTheDoneControlAtTheTop) {
    for (const double points : {10.0, 13.0, 20.0, 26.0}) {
        SCOPED_TRACE(points);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        // The sizes tried lie on both sides of the change: 10 and 13 keep the icons beside the
        // texts, 20 and 26 put them below.
        const bool stacked = points >= 20.0;
        // The height comes from the same font as the geometry, so the stacked icons have to fit
        // into exactly the height the row asks for.
        const QRect rect(0, 0, 600, ItemRowGeometry::height(font, true));
        const ItemRowGeometry g = ItemRowGeometry::compute(rect, font, true, 3, {});
        ASSERT_EQ(g.icons.size(), 3u);
        EXPECT_LT(g.title.bottom(), g.subtitle.top());
        if (stacked) {
            EXPECT_EQ(g.done.top(), rect.top() + ItemRowGeometry::padding);
            for (const QRect& icon : g.icons) EXPECT_GT(icon.top(), g.subtitle.bottom());
            // Stacked icons line up with the title's left edge, not with the done control beside
            // it.
            EXPECT_EQ(g.icons.front().left(), g.title.left());
            EXPECT_LE(g.icons.back().bottom(), rect.bottom());
            // The kind symbol (last) at the body size, the others smaller.
            EXPECT_GT(g.icons.back().height(), g.icons.front().height());
        } else {
            // Centres of whole-pixel rectangles may be off by one when a height is even, hence the
            // tolerance of 1.
            EXPECT_LE(std::abs(g.done.center().y() - rect.center().y()), 1);
            for (const QRect& icon : g.icons) {
                EXPECT_GT(icon.left(), g.title.right());
                EXPECT_LE(std::abs(icon.center().y() - rect.center().y()), 1);
            }
        }
        EXPECT_LE(g.title.right(), rect.right());
    }
}

// The lists screen's two header buttons, "Новый список" and "Новая запись", look alike: both framed (their edge
// stands out from the window), both with their symbol in the accent.
TEST_F(ItemsWidgetsTest, TheListsHeaderButtonsShareOneLook) {
    ListsView view(model_.get());
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    QToolButton* newList = nullptr;
    QToolButton* newEntry = view.findChild<NewEntryButton*>();
    // One button is found by its text, the other by its type. If either is missing, the ASSERT
    // stops the test before a null pointer is used.
    for (QToolButton* button : view.findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("Новый список")) newList = button;
    ASSERT_TRUE(newList && newEntry);
    const QColor window = view.palette().color(QPalette::Window);
    const QColor accent = Palette::accent();
    for (QToolButton* button : {newList, newEntry}) {
        SCOPED_TRACE(button->text().toStdString());
        // On a screen with a scale factor the grabbed image has more pixels than the button has
        // units: an 80 by 30 button gives 160 by 60 at 2x. Scaling it back makes the coordinates
        // below match the button.
        const QImage picture = button->grab().toImage().scaled(button->size());
        // The leftmost column at half height lies on the side of the frame, clear of any rounded
        // corner.
        const QColor edge = picture.pixelColor(0, picture.height() / 2);
        EXPECT_GT(std::abs(edge.lightness() - window.lightness()), 20);
        int tinted = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width() / 3; ++x) {
                // Only the left third is searched, where the symbol stands, so colour elsewhere in
                // the button can't count.
                const QColor c = picture.pixelColor(x, y);
                // Adds up the differences of the three channels. A pixel 30 away in each gives 90
                // and counts as accent, while 40 in each gives 120 and doesn't; the slack lets in
                // the blended edges of a thin symbol.
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                        std::abs(c.blue() - accent.blue()) <
                    100)
                    ++tinted;
            }
        EXPECT_GE(tinted, 3);
    }
}

// The current list stays current when the lists are reordered or another list is deleted: the selection follows
// the list, not the row number.
TEST_F(ItemsWidgetsTest, TheSelectedListStaysSelectedThroughAReorderAndADelete) {
    makeList(QStringLiteral("A"), 0);
    makeList(QStringLiteral("B"), 1);
    makeList(QStringLiteral("C"), 2);
    ListsView view(model_.get());
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 4; }));
    // Row 0 is "All notes", so row 2 is the second list. The page's own list numbers below start
    // without that row and are one smaller.
    view.rows()->setCurrentRow(2);  // B
    // Gives an empty string when no row is current, which the last check relies on.
    const auto current = [&] { return view.rows()->currentItem() ? view.rows()->currentItem()->text() : QString(); };
    ASSERT_EQ(current(), QStringLiteral("B"));

    // The target is counted before the move, as Qt does for moved rows: taking 1 out of A, B, C
    // and inserting before position 3 gives A, C, B.
    view.page()->moveLists({1}, 3);  // B to the end: A, C, B
    ASSERT_TRUE(settleUntil([&] { return view.rows()->item(3)->text() == QStringLiteral("B"); }));
    // Row 2 now holds C, so a selection kept by row number would give C here.
    EXPECT_EQ(current(), QStringLiteral("B"));

    // requestDelete only raises the question; the list goes when confirmDelete is called. The
    // index is read after the move, when position 0 is still A.
    view.page()->requestDelete(view.page()->lists()[0]);  // A goes: C, B
    view.page()->confirmDelete();
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 3; }));
    EXPECT_EQ(current(), QStringLiteral("B"));

    // The page's lists are now C and B, so index 1 is B.
    view.page()->requestDelete(view.page()->lists()[1]);  // the selected list itself goes: nothing is selected
    view.page()->confirmDelete();
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 2; }));
    // The selection must not slide to a neighbour, or the next Delete key would be aimed at a list
    // nobody chose.
    EXPECT_EQ(current(), QString());
}

// A selected row is filled to its trailing edge: the count column sits on the selection, not beside it.
TEST_F(ItemsWidgetsTest, TheSelectionSpansTheCountColumn) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    makeItem(QStringLiteral("t"), ItemKind::task, [&](Item& i) { i.listId = work.id; });
    ListsView view(model_.get());
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 2; }));
    view.rows()->setCurrentRow(1);
    // Many styles paint a selection differently in a view without focus, so the focus is given
    // before the picture is taken.
    view.rows()->setFocus();
    QCoreApplication::processEvents();
    const QRect row = view.rows()->visualItemRect(view.rows()->item(1));
    // The viewport is grabbed because visualItemRect gives viewport coordinates, and scaled back
    // so that they also match on a screen with a scale factor.
    const QImage picture = view.rows()->viewport()->grab().toImage().scaled(view.rows()->viewport()->size());
    const QColor fill = view.rows()->palette().color(QPalette::Highlight);
    // Beside the title (the row's middle) and past the count (its trailing pixels) alike.
    for (const int x : {row.center().x(), row.right() - 3}) {
        SCOPED_TRACE(x);
        // Two pixels below the row's top lies above the text, so the sample is the fill and not a
        // letter or a digit.
        const QColor seen = picture.pixelColor(x, row.top() + 2);
        // The three channel differences together must stay under 30, which allows for a slightly
        // shaded highlight but not for the plain background.
        EXPECT_LT(std::abs(seen.red() - fill.red()) + std::abs(seen.green() - fill.green()) +
                      std::abs(seen.blue() - fill.blue()),
                  30);
    }
}

TEST_F(ItemsWidgetsTest, AtAnAccessibilityTextSizeListLabelsStackSymbolTitleAndCount) {
    makeList(QStringLiteral("Работа"), 0);
    ListsView view(model_.get());
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 2; }));
    const int line = view.rows()->fontMetrics().height();
    // At the usual size a label is one line with some padding, so it stays below two lines and 8
    // pixels.
    EXPECT_LT(view.rows()->visualItemRect(view.rows()->item(1)).height(), 2 * line + 8);
    QFont large = view.rows()->font();
    large.setPointSizeF(22);
    view.rows()->setFont(large);
    // Lays the rows out at once, so their new heights can be read without waiting for events.
    view.rows()->doItemsLayout();
    // Symbol, title and count each take a line of their own, so the row is at least three lines of
    // the large font high.
    EXPECT_GE(view.rows()->visualItemRect(view.rows()->item(1)).height(), 3 * QFontMetrics(large).height());
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// Sections of other folders plug into the form's places; the repeat place shows only with a date, the
// reschedule button only for a stored timing and only when a sheet maker exists.
TEST_F(ItemsWidgetsTest, ProvidedSectionsFillTheirPlacesAndTheRescheduleSheetClosesTheEditor) {
    // What is provided stays registered beyond this test, and the makers below capture its locals
    // by reference. The destructor takes them out even after a failed ASSERT, and as the guard is
    // declared first, it runs after the views are gone.
    struct Provided {
        ~Provided() {
            ItemEditorSections::provide(ItemEditorSlot::schedule, {});
            ItemEditorSections::provide(ItemEditorSlot::repeat, {});
            ItemEditorSections::provideReschedule({});
        }
    } cleanup;
    std::vector<ItemEditorModel*> madeFor;
    ItemEditorSections::provide(ItemEditorSlot::schedule, [&](ItemEditorModel& editor, QWidget* parent) -> QWidget* {
        // Keeps the editor each section was made for, so the check below shows both that the maker
        // ran once and that it got this view's editor.
        madeFor.push_back(&editor);
        return new QLabel(QStringLiteral("schedule"), parent);
    });
    ItemEditorSections::provide(ItemEditorSlot::repeat, [](ItemEditorModel&, QWidget* parent) -> QWidget* {
        return new QLabel(QStringLiteral("repeat"), parent);
    });
    int sheets = 0;
    ItemEditorSections::provideReschedule([&](ItemEditorModel&, QWidget* parent) -> QDialog* {
        ++sheets;
        return new QDialog(parent);
    });

    const Item undated = makeItem(QStringLiteral("Идея"), ItemKind::note);
    auto* editor = new ItemEditorModel(model_.get(), Occurrence(undated), true);
    ItemEditorView view(editor);
    view.show();
    EXPECT_EQ(madeFor, std::vector<ItemEditorModel*>{editor});
    ASSERT_NE(view.section(ItemEditorSlot::schedule), nullptr);
    EXPECT_EQ(view.section(ItemEditorSlot::conflicts), nullptr);  // nothing provided: the place stays empty
    EXPECT_FALSE(view.section(ItemEditorSlot::repeat)->isVisibleTo(&view));
    EXPECT_FALSE(view.rescheduleButton()->isVisibleTo(&view));
    // The edit alone brings the repeat place in, at once and with nothing saved.
    editor->setSchedule({ItemTiming::allDay(LocalDate{2026, 3, 9}), 60});
    EXPECT_TRUE(view.section(ItemEditorSlot::repeat)->isVisibleTo(&view));
    EXPECT_FALSE(view.rescheduleButton()->isVisibleTo(&view));  // follows the stored timing, not the edit

    // This entry is stored with its timing, which is what the reschedule button goes by.
    const Item timed = makeItem(QStringLiteral("Встреча"), ItemKind::task, [](Item& i) {
        i.timing = ItemTiming::allDay(LocalDate{2026, 3, 9});
    });
    auto* timedEditor = new ItemEditorModel(model_.get(), Occurrence(timed), true);
    ItemEditorView timedView(timedEditor);
    timedView.show();
    ASSERT_TRUE(timedView.rescheduleButton()->isVisibleTo(&timedView));
    QSignalSpy closed(timedEditor, &ItemEditorModel::closeRequested);
    timedView.rescheduleButton()->click();
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(timedEditor->isRescheduling());
    // Stands in for the reschedule sheet reporting success. The editor leaves its rescheduling
    // state and asks to be closed, since the entry it shows has just been changed elsewhere.
    timedEditor->rescheduleApplied();
    EXPECT_FALSE(timedEditor->isRescheduling());
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// Sends F2 and Delete first to "All notes", which ignores both, and then to a real list, where
// each opens its dialog.
TEST_F(ItemsWidgetsTest, ListRowKeysRenameAndAskBeforeDeletingButNotOnAllNotes) {
    const TavlinList work = makeList(QStringLiteral("Работа"), 0);
    ListsView view(model_.get());
    view.show();
    ASSERT_TRUE(settleUntil([&] { return view.rows()->count() == 2; }));

    view.rows()->setCurrentRow(0);
    // Both keys are pressed before the checks, so neither may leave a pending question or an open
    // editor behind.
    QTest::keyClick(view.rows(), Qt::Key_Delete);
    QTest::keyClick(view.rows(), Qt::Key_F2);
    EXPECT_FALSE(view.page()->deleting());
    EXPECT_FALSE(view.page()->editing());

    view.rows()->setCurrentRow(1);
    QTest::keyClick(view.rows(), Qt::Key_F2);
    ASSERT_TRUE(view.page()->editing());
    EXPECT_EQ(*view.page()->editing(), ListEditorTarget::edit(work));
    auto* editor = view.findChild<ListEditorDialog*>();
    ASSERT_NE(editor, nullptr);
    // Dismissing the editor has to clear the page's editing state; the Delete key is tried only
    // after that.
    editor->reject();
    settle();
    EXPECT_FALSE(view.page()->editing());

    QTest::keyClick(view.rows(), Qt::Key_Delete);
    ASSERT_TRUE(view.page()->deleting());
    EXPECT_EQ(view.page()->deleting()->id, work.id);
    auto* question = view.findChild<QMessageBox*>();
    ASSERT_NE(question, nullptr);
    // Dismissing the question withdraws the request, so nothing stays pending that a later
    // confirmation could carry out.
    question->reject();
    settle();
    EXPECT_FALSE(view.page()->deleting());
    EXPECT_FALSE(store().lists().empty());  // asked, never deleted without the answer
}

// Every question here that destroys answers Return with its safe choice (only this occurrence, else "Отмена") and
// Escape with "Отмена": neither key deletes a series or a list.
// A list's rows and the lists section's rows sit inside the page margin that Today and the inbox keep, not edge to
// edge.
TEST_F(ItemsWidgetsTest, ListPagesKeepThePageMargin) {
    makeItem(QStringLiteral("Купить молоко"), ItemKind::note);
    // Works for either page: given the page and the widget that holds its rows, it measures the
    // gap on both sides.
    const auto expectInset = [](QWidget& page, QWidget* rows) {
        page.resize(600, 400);
        page.show();
        ASSERT_TRUE(settleUntil([&] { return rows->isVisible(); }));
        // The rows lie inside other widgets, so their position is mapped to the page before it is
        // compared with the page's edges.
        const QRect place(rows->mapTo(&page, QPoint(0, 0)), rows->size());
        EXPECT_EQ(place.left(), ScrollingPage::pageMargin) << page.metaObject()->className();
        // QRect::right() is the last column inside, not the one after it. In a page 600 wide, rows
        // ending at column 579 leave 600 - 1 - 579 = 20 columns.
        EXPECT_EQ(page.width() - 1 - place.right(), ScrollingPage::pageMargin) << page.metaObject()->className();
    };
    ListContentsView contents(model_.get(), new ListContentsModel(model_.get()));
    expectInset(contents, contents.list());
    ListsView lists(model_.get());
    expectInset(lists, lists.rows());
}

// Runs each of four questions twice, once answered with Return and once with Escape, and checks
// the default button's text and what is left in the store.
TEST_F(ItemsWidgetsTest, QuestionsThatDestroyAnswerReturnAndEscapeSafely) {
    // One week after the series starts on the 6th, so this is the second occurrence of the weekly
    // rule.
    const OccurrenceStart thirteenth = OccurrenceStart::date(LocalDate{2026, 3, 13});
    const auto makeSeries = [&] {
        return makeItem(QStringLiteral("Полив"), ItemKind::task, [](Item& item) {
            item.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
            item.rrule = QStringLiteral("FREQ=WEEKLY");
        });
    };
    // Asks the question through `ask`, answers it with `key`; returns the default button's text.
    const auto answer = [&](const std::function<void()>& ask, Qt::Key key) {
        // Stays as it is when no visible question turns up, so such a failure names its cause in
        // the comparison.
        QString chosen = QStringLiteral("(no question)");
        // Queued before the question is asked, because a question running its own loop doesn't
        // return from ask() until it is answered. The timer then fires inside that loop, otherwise
        // in settle().
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                // Hidden boxes are passed over, so a question that is already closed but not yet
                // destroyed isn't answered again.
                if (!box || !box->isVisible()) continue;
                chosen = box->defaultButton() ? box->defaultButton()->text() : QString();
                QTest::keyClick(box, key);
            }
        });
        ask();  // a question in its own loop answers inside; one opened alongside answers in settle()
        settle();
        return chosen;
    };
    // Holds the view after the function that made it returns: a question opened alongside is
    // answered only later, in settle(), and needs its view until then.
    std::unique_ptr<QWidget> shown;
    Item series;
    TavlinList list;
    const auto editor = [&](bool occurrence) {
        // The flag is captured by value because this function runs long after editor() has
        // returned, when a reference to its parameter would dangle. The series and the view are
        // shared with the checks, so they are captured by reference.
        return [&, occurrence] {
            series = makeSeries();
            auto* view = new ItemEditorView(new ItemEditorModel(
                model_.get(), occurrence ? Occurrence(series, thirteenth) : Occurrence(series), true));
            shown.reset(view);
            view->show();
            view->deleteButton()->click();
        };
    };
    const auto listRow = [&] {
        series = makeSeries();
        auto* view = new ListContentsView(model_.get(), new ListContentsModel(model_.get()));
        shown.reset(view);
        view->show();
        // Asks about the whole series, not one occurrence, so the safe answer is to cancel.
        view->model()->requestDelete(series);
    };
    const auto wholeList = [&] {
        list = makeList(QStringLiteral("Работа"), 0);
        auto* view = new ListsView(model_.get());
        shown.reset(view);
        view->show();
        view->page()->requestDelete(list);  // as the row's Delete key and its menu do
    };
    struct Case {
        const char* name;
        std::function<void()> ask;
        // The text expected on the default button, the one Return presses.
        const char* safe;
        bool skips;  // Return skips only this occurrence
    };
    const Case cases[] = {
        {"the editor, an occurrence", editor(true), "Пропустить только этот раз", true},
        {"the editor, the series", editor(false), "Отмена", false},
        {"a repeating row of a list", listRow, "Отмена", false},
        {"a list", wholeList, "Отмена", false},
    };
    for (const Case& c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? ", Return" : ", Escape"));
            // Emptied before each run so that the title shows what the case has made: the editor
            // and row cases fill in a series, the last one a list, and the checks for the other
            // are skipped.
            series = {};
            list = {};
            EXPECT_EQ(answer(c.ask, key), QString::fromUtf8(c.safe));
            if (!series.title.isEmpty()) {
                ASSERT_TRUE(store().item(series.id)) << "the series stays";
                // Exactly one exception appears when Return skips the single occurrence. Escape on
                // the same question, and both keys on the others, leave none.
                EXPECT_EQ(store().occurrenceExceptions(series.id).size(), c.skips && key == Qt::Key_Return ? 1u : 0u);
            }
            if (!list.title.isEmpty()) {
                // Lists from earlier runs stay in the store under the same title, so the search
                // goes by id.
                const std::vector<TavlinList> lists = store().lists();
                EXPECT_TRUE(
                    std::any_of(lists.begin(), lists.end(), [&](const TavlinList& l) { return l.id == list.id; }));
            }
            // The view goes before the next case, and settling lets its closing events run, so
            // that the next search for a question doesn't meet this one.
            shown.reset();
            settle();
        }
    }
}

}  // namespace
}  // namespace tavlin
