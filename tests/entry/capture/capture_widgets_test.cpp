/*
 * Drives the new-entry sheet and its parts with key presses, clicks and menu actions, and reads
 * the outcome from the widgets, the sheet's model and the store. The sheet tests start at show(),
 * which builds a sheet on the fixture's model and clock; a phrase then changes the draft, and
 * chips, highlighted line and save button follow it. Saving is checked in the store under the id
 * the sheet's model announces, after settle(). The record button and the attachment strip are
 * built by themselves, without a sheet around them.
 */
#include <gtest/gtest.h>

#include "app/screen_registry.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "entry/capture/capture_fixture.h"
#include "entry/capture/capture_screens.h"
#include "entry/capture/composer_widgets.h"
#include "entry/capture/entry_chips_row.h"
#include "entry/capture/new_entry_sheet.h"
#include "entry/capture/phrase_field.h"
#include "support/application_font.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace tavlin {
namespace {

using namespace testsupport;

// Holds one visible sheet at a time. This is the widget with a sheet model of its own; the
// fixture's sheet_ stays empty unless open() is called.
class CaptureWidgetsTest : public CaptureFixture {
protected:
    // Builds the new sheet before the assignment destroys the former one, so a reference from an
    // earlier show() dangles from here on. The text is given as an option, as if the sheet were
    // opened with a phrase, not typed into the field.
    NewEntrySheet& show(const QString& text = {}) {
        NewEntrySheetModel::Options options;
        options.text = text;
        widget_ = std::make_unique<NewEntrySheet>(*model_, std::move(options), environment());
        widget_->show();
        return *widget_;
    }
    void TearDown() override {
        // The maker of the trigger rows is static and would stay for the next test's sheets, with
        // its captures of locals that are gone by then.
        NewEntrySheet::setTriggerRows({});
        // The sheet works on model_, which the base class destroys, so it has to go first.
        widget_.reset();
        CaptureFixture::TearDown();
    }
    std::unique_ptr<NewEntrySheet> widget_;
};

// With the desktop's text at 22 points the sheet opens as wide as its form needs: no horizontal scroll bar, every
// row inside the visible width, the kind names whole ("Задача", not "Зад").
TEST_F(CaptureWidgetsTest, AtALargeTextSizeTheSheetGrowsWithItsForm) {
    ApplicationFont font(13.0);
    for (const double points : {13.0, 22.0}) {
        SCOPED_TRACE(points);
        font.set(points);
        NewEntrySheet& sheet = show(QStringLiteral("Позвонить маме завтра в 10"));
        // Several rounds, because handling one layout event can post another; the widths below are
        // only meaningful once the form has been laid out.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        auto* scroll = sheet.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        for (QWidget* row : scroll->widget()->findChildren<QWidget*>()) {
            // findChildren() goes down the whole tree. Only direct children of the form are its
            // rows; what lies deeper is placed inside a row.
            if (!row->isVisibleTo(&sheet) || row->parentWidget() != scroll->widget()) continue;
            // The row's right edge in the viewport's coordinates: a row at x 16 that is 400 wide
            // gives 416, which must not exceed the viewport's width.
            EXPECT_LE(row->mapTo(scroll->viewport(), QPoint(row->width(), 0)).x(), scroll->viewport()->width())
                << row->metaObject()->className();
        }
        auto* kinds = sheet.findChild<SegmentedControl*>();
        ASSERT_NE(kinds, nullptr);
        for (QAbstractButton* segment : kinds->group()->buttons()) {
            EXPECT_GE(segment->width(), segment->fontMetrics().horizontalAdvance(segment->text()))
                << segment->text().toStdString();
        }
        // One comparison for both sizes: at 13 points the sheet stays within 480, at 22 points it
        // must be wider.
        EXPECT_EQ(sheet.width() > 480, points > 20);
        // The symbols of the sheet's buttons grow with the text.
        int symbols = 0;
        for (QToolButton* button : sheet.findChildren<QToolButton*>()) {
            if (button->icon().isNull() || !button->isVisibleTo(&sheet)) continue;
            ++symbols;
            EXPECT_GE(button->iconSize().height(), button->fontMetrics().height() * 0.8)
                << button->accessibleName().toStdString();
        }
        // Without a counted symbol the loop above would have checked nothing and still passed.
        EXPECT_GT(symbols, 0);
        // Drops the sheet before the next round sets another font, so each size is tested on a
        // sheet opened at that size and not on one resized while open.
        widget_.reset();
    }
}

// Escape and the window's close cancel as the cancel button does: at once without content, after the discard
// question with it ("Вернуться к записи" keeps the sheet and its text).
TEST_F(CaptureWidgetsTest, EscapeAndCloseCancelAndAskWhileTheSheetHoldsContent) {
    // Each way is run on a fresh sheet, first with content and then without.
    const std::function<void(NewEntrySheet&)> ways[] = {
        [](NewEntrySheet& sheet) { QTest::keyClick(sheet.phraseField(), Qt::Key_Escape); },
        [](NewEntrySheet& sheet) { sheet.close(); },
    };
    for (const auto& cancel : ways) {
        NewEntrySheet& sheet = show();
        QTest::keyClicks(sheet.phraseField(), QStringLiteral("Call mom"));
        EXPECT_EQ(sheet.sheetModel().draft().text, QStringLiteral("Call mom"));
        cancel(sheet);
        auto* confirm = sheet.findChild<QMessageBox*>(QStringLiteral("discardConfirmation"));
        ASSERT_TRUE(confirm);
        EXPECT_TRUE(sheet.isVisible());
        // Answers the question with its way back; the sheet must survive this with the phrase
        // untouched, also when the question came from close().
        confirm->findChild<QPushButton*>(QStringLiteral("backToEntry"))->click();
        settle();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.phraseField()->phrase(), QStringLiteral("Call mom"));

        // Spaces alone are no content, so the same cancel now closes at once. The search for the
        // question below would also find a box left over from the first cancel, so it shows that
        // one is gone too.
        sheet.phraseField()->setPhrase(QStringLiteral("   "));
        cancel(sheet);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_FALSE(sheet.findChild<QMessageBox*>(QStringLiteral("discardConfirmation")));
    }
}

// Enter saves (the save button is the sheet's default), Shift+Enter breaks the phrase's line, Ctrl+Enter and
// the save key save too; with nothing to save no key saves.
TEST_F(CaptureWidgetsTest, EnterSavesAndShiftEnterBreaksTheLine) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool inField;  // pressed in the phrase field, else on the sheet's save button's window
    };
    const Case cases[] = {
        {"Enter in the phrase", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter in the phrase", Qt::Key_Enter, Qt::NoModifier, true},
        {"Ctrl+Enter in the phrase", Qt::Key_Return, Qt::ControlModifier, true},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, true},
        {"Enter elsewhere in the sheet", Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheet& sheet = show();
        // Qt gives the keyboard focus to a widget only in the active window, and the setFocus()
        // calls below depend on it.
        QApplication::setActiveWindow(&sheet);
        QWidget* target = sheet.phraseField();
        if (!c.inField) {
            // The window of the save button is the sheet itself: the key goes to the dialog and
            // not to a text field, so Enter has to work through the default button.
            target = sheet.findChild<QPushButton*>(QStringLiteral("saveEntry"))->window();
            target->setFocus();
        }
        QTest::keyClick(target, c.key, c.modifiers);  // nothing typed: nothing saved
        settle();
        EXPECT_TRUE(sheet.isVisible());

        // Typing needs the phrase field also in the case that sends its key elsewhere; the focus
        // goes back to the target just before the saving key.
        sheet.phraseField()->setFocus();
        QTest::keyClicks(sheet.phraseField(), QStringLiteral("Buy bread"));
        QTest::keyClick(sheet.phraseField(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(sheet.phraseField(), QStringLiteral("and milk"));
        EXPECT_EQ(sheet.phraseField()->phrase(), QStringLiteral("Buy bread\nand milk"));
        EXPECT_TRUE(sheet.isVisible());
        if (!c.inField) target->setFocus();
        QTest::keyClick(target, c.key, c.modifiers);
        settle();
        EXPECT_FALSE(sheet.isVisible());
        // The sheet is hidden but still owned by widget_, so its model can still be asked for the
        // id the entry was to be saved under.
        const std::optional<Item> saved = store_->item(sheet.sheetModel().newItemId());
        ASSERT_TRUE(saved);
        // Only the beginning is compared, as the phrase has a second line and this test leaves
        // open what becomes of it in the title.
        EXPECT_TRUE(saved->title.startsWith(QStringLiteral("Buy bread"))) << saved->title.toStdString();
    }
}

TEST_F(CaptureWidgetsTest, CancelWithContentAsksAndDiscardCloses) {
    NewEntrySheet& sheet = show(QStringLiteral("Позвонить маме"));
    // Cancels through the model, without a key or a button: the question has to come from the
    // sheet following its model.
    sheet.sheetModel().cancel();
    auto* confirm = sheet.findChild<QMessageBox*>(QStringLiteral("discardConfirmation"));
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(sheet.isVisible());
    confirm->findChild<QPushButton*>(QStringLiteral("discardEntry"))->click();
    EXPECT_FALSE(sheet.isVisible());
    // Accepted does not mean that an entry was saved: discarding ends the dialog with it too.
    // Whether something was saved shows in the store, checked below.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    settle();
    EXPECT_FALSE(store_->item(sheet.sheetModel().newItemId()));
}

// The button has to follow the draft at once: it is read straight after setPhrase(), with no
// events processed in between.
TEST_F(CaptureWidgetsTest, SaveButtonFollowsTheSaveCondition) {
    NewEntrySheet& sheet = show();
    auto* save = sheet.findChild<QPushButton*>(QStringLiteral("saveEntry"));
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    sheet.phraseField()->setPhrase(QStringLiteral("Купить хлеб"));
    EXPECT_TRUE(save->isEnabled());
    save->click();
    settle();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(store_->item(sheet.sheetModel().newItemId()));
}

TEST_F(CaptureWidgetsTest, HighlightedLineMarksWhatWasUnderstood) {
    // The phrase carries markup typed by the user, a day with a time, and an alarm, so that a
    // single line has to show the escaping and both colours.
    NewEntrySheet& sheet = show(QStringLiteral("<b>Встать</b> завтра в 7 с будильником"));
    const QString html = sheet.highlightedHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;"))) << "the phrase is shown as written, never as markup";
    EXPECT_TRUE(html.contains(Palette::accent().name()));
    EXPECT_TRUE(html.contains(Palette::alarm().name()));
    auto* line = sheet.findChild<QLabel*>(QStringLiteral("highlightedPhrase"));
    EXPECT_TRUE(line->isVisible());
    // Nothing in this phrase is recognised as a date or an alarm, so there is nothing to mark and
    // the line disappears.
    sheet.phraseField()->setPhrase(QStringLiteral("Купить хлеб"));
    EXPECT_FALSE(line->isVisible());
}

TEST_F(CaptureWidgetsTest, ChipsWrapOntoSeveralLines) {
    NewEntrySheet& sheet = show(QStringLiteral("Встреча с архитектором по проекту дома завтра в 10 на 30 минут"));
    EntryChipsRow* row = sheet.chipsRow();
    row->setFixedWidth(260);
    // Lays the chips out at once for a width of 260, with the height the layout itself asks for at
    // that width, instead of waiting for the row to be resized by its parent.
    row->layout()->setGeometry(QRect(0, 0, 260, row->layout()->heightForWidth(260)));
    const QList<ChipButton*> chips = row->buttons();
    ASSERT_EQ(chips.size(), 6);
    EXPECT_EQ(chips.front()->y(), 0);
    EXPECT_GT(chips.back()->y(), chips.front()->y());
    for (ChipButton* chip : chips) EXPECT_LE(chip->geometry().right(), 260);
    // The fixture's clock stands at 9 March, so "завтра" is the 10th.
    EXPECT_EQ(chips[0]->chip().text, QStringLiteral("Завтра, 10 мар."));
    // The title is wider than the row: its chip shows as much as fits, ended by an ellipsis, never cut in a letter.
    ChipButton* title = chips.back();
    // Makes sure that the title really is squeezed; with enough room the checks of the ellipsis
    // would be about nothing.
    ASSERT_LT(title->width(), title->sizeHint().width());
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    // Without its last character, the ellipsis, the shown text must be the beginning of the full
    // title.
    EXPECT_TRUE(title->chip().text.startsWith(title->shownText().chopped(1)));
    // The size hint less the width of the full text is what the chip needs around its text; with
    // the shown text added it must fit. For example, a hint of 400 with a text of 350 leaves 50,
    // so in a chip 250 wide the shown text may take 200.
    EXPECT_LE(title->sizeHint().width() - title->fontMetrics().horizontalAdvance(title->chip().text) +
                  title->fontMetrics().horizontalAdvance(title->shownText()),
              title->width());
    // The tooltip holds the whole title, so the part that was cut off can still be read.
    EXPECT_EQ(title->toolTip(), title->chip().text);
    // At its own width it shows the whole title.
    title->resize(title->sizeHint());
    EXPECT_EQ(title->shownText(), title->chip().text);
}

TEST_F(CaptureWidgetsTest, ChipMenusEditTheDraft) {
    NewEntrySheet& sheet = show(QStringLiteral("Позвонить завтра в 10"));
    const QList<ChipButton*> chips = sheet.chipsRow()->buttons();
    ChipButton* time = chips[1];
    ASSERT_EQ(time->chip().role, EntryChip::Role::time);
    // The menu's order matters here: editing is its first action and removing its last.
    QAction* remove = time->menu()->actions().last();
    EXPECT_EQ(remove->text(), QStringLiteral("Убрать"));
    remove->trigger();
    EXPECT_FALSE(sheet.sheetModel().resolved().time);

    // The buttons are asked for again because the list above was taken before the draft changed
    // and may no longer match the row.
    QAction* edit = sheet.chipsRow()->buttons()[0]->menu()->actions().first();
    EXPECT_EQ(edit->text(), QStringLiteral("Изменить…"));
    edit->trigger();
    EXPECT_EQ(sheet.sheetModel().editing(), ChipEditorTarget::date);
    auto* editor = sheet.findChild<QDialog*>(QStringLiteral("chipEditor"));
    ASSERT_TRUE(editor);
    // Closing the editor without a choice must also clear the model's editing target, or the model
    // would still count the chip as being edited.
    editor->reject();
    EXPECT_FALSE(sheet.sheetModel().editing());
}

// Drag distances are counted from the point of the press, and a press first reports a distance of
// 0, so a listener starts from zero before it hears of the press. A release reports no further
// distance.
TEST(RecordButtonTest, APressReportsPressDragAndRelease) {
    HoldToRecordButton button;
    button.resize(30, 30);
    QStringList events;
    QObject::connect(&button, &HoldToRecordButton::holdPressed, [&] { events << QStringLiteral("pressed"); });
    QObject::connect(&button, &HoldToRecordButton::holdReleased, [&] { events << QStringLiteral("released"); });
    QObject::connect(&button, &HoldToRecordButton::dragged,
                     [&](double x) { events << QStringLiteral("dragged %1").arg(x); });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("dragged 0"), QStringLiteral("pressed"), QStringLiteral("released")}));

    events.clear();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    // The event is made by hand to say that the left button is held during the move: the button
    // that caused it is none, as for any move, and the left one is in the set of pressed buttons.
    // From x 15 to x -65 the distance is -80.
    QMouseEvent move(QEvent::MouseMove, QPointF(-65, 15), button.mapToGlobal(QPointF(-65, 15)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(-65, 15));
    EXPECT_EQ(events, (QStringList{QStringLiteral("dragged 0"), QStringLiteral("pressed"),
                                   QStringLiteral("dragged -80"), QStringLiteral("released")}));
}

TEST(RecordButtonTest, GrowsWhileRecording) {
    HoldToRecordButton button;
    EXPECT_EQ(button.sizeHint(), QSize(30, 30));
    // The size hint must change by the state alone; the button is not shown here and no events
    // run.
    button.setRecording(true);
    EXPECT_EQ(button.sizeHint(), QSize(46, 46));
}

// Halves round up, and the rounding comes before the split into minutes: 59.5 becomes 60 and reads
// 1:00, not 0:60. Times below zero read 0:00, and minutes have no leading zero, as 600 gives
// 10:00.
TEST(VoiceChipTimeTest, RoundsToWholeSeconds) {
    const std::vector<std::pair<double, QString>> cases{
        {0, QStringLiteral("0:00")},  {7.5, QStringLiteral("0:08")},  {59.5, QStringLiteral("1:00")},
        {-3, QStringLiteral("0:00")}, {61.4, QStringLiteral("1:01")}, {600, QStringLiteral("10:00")},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(voiceChipTime(seconds), text) << seconds;
}

TEST_F(CaptureWidgetsTest, StripRemovesOnlyTheChosenDraft) {
    AttachmentStrip strip;
    const std::vector<AttachmentDraft> drafts{attachment(AttachmentKind::photo, QStringLiteral("a.png")),
                                              attachment(AttachmentKind::file, QStringLiteral("b.pdf")),
                                              attachment(AttachmentKind::audio, QStringLiteral("c.m4a"))};
    strip.setAttachments(drafts, *model_->files());
    QSignalSpy removed(&strip, &AttachmentStrip::removeRequested);
    const QList<QToolButton*> buttons = strip.findChildren<QToolButton*>(QStringLiteral("removeAttachment"));
    ASSERT_EQ(buttons.size(), 3);
    // The middle one is clicked, so a strip that reported its first or last draft would be caught.
    // The signal carries the draft's id, not its position.
    buttons[1]->click();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<EntityID>(), drafts[1].id);
}

// Goes the way the application does, from a registered factory to a dialog. The dialog gets no
// parent, so the unique_ptr is its sole owner.
TEST_F(CaptureWidgetsTest, TheNewEntryRequestOpensTheSheet) {
    ScreenRegistry registry;
    registerCaptureScreens(registry);
    const ScreenRegistry::SheetFactory* factory = registry.sheet(ScreenRegistry::SheetKind::newEntry);
    ASSERT_TRUE(factory);
    std::unique_ptr<QDialog> dialog(
        (*factory)(*model_, Presented::newEntry(std::nullopt, std::nullopt, false), nullptr));
    EXPECT_TRUE(qobject_cast<NewEntrySheet*>(dialog.get()));
}

TEST_F(CaptureWidgetsTest, StripKeepsTheChipOfADraftWhoseFileStays) {
    AttachmentStrip strip;
    int voiceChipsMade = 0;
    // Counts the calls, so the test can tell a chip that was kept from one that was made again and
    // looks the same.
    strip.setVoiceChipMaker([&voiceChipsMade](const AttachmentDraft& draft, QWidget* parent) -> QWidget* {
        ++voiceChipsMade;
        auto* body = new QLabel(draft.filename, parent);
        body->setObjectName(QStringLiteral("madeVoiceChip"));
        return body;
    });
    AttachmentDraft voice = attachment(AttachmentKind::audio, QStringLiteral("voice.m4a"));
    voice.durationS = 4;
    const AttachmentDraft photo = attachment(AttachmentKind::photo, QStringLiteral("a.png"));
    const AttachmentDraft file = attachment(AttachmentKind::file, QStringLiteral("b.pdf"));
    strip.setAttachments({voice, photo, file}, *model_->files());
    strip.show();
    // These pointers are compared, and the photo's chip is even read, after the next
    // setAttachments(). A chip that drops out must therefore be hidden first and not deleted
    // within that call.
    const QList<QWidget*> before = strip.chips();
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(voiceChipsMade, 1);
    EXPECT_TRUE(before[0]->findChild<QLabel*>(QStringLiteral("madeVoiceChip")));

    // The voice note's transcript arrives and the photo is removed: the voice and file chips stay the same
    // widgets (a playing note goes on), the photo's chip is hidden at once.
    AttachmentDraft transcribed = voice;
    transcribed.transcript = QStringLiteral("купить хлеб");
    strip.setAttachments({transcribed, file}, *model_->files());
    const QList<QWidget*> after = strip.chips();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_FALSE(before[1]->isVisible());
    EXPECT_EQ(voiceChipsMade, 1);

    // Another recording under the same id is another chip.
    AttachmentDraft rerecorded = transcribed;
    // The changed hash stands for other content. The id is the same as before, so a strip that
    // matched chips by id alone would keep the old voice chip and go on playing the old recording.
    rerecorded.file.sha256 = QString(64, QLatin1Char('b'));
    strip.setAttachments({rerecorded, file}, *model_->files());
    EXPECT_NE(strip.chips()[0], before[0]);
    EXPECT_EQ(voiceChipsMade, 2);
}

TEST_F(CaptureWidgetsTest, TriggerSectionShowsTheInstalledRowsOnly) {
    // No maker is installed yet, so there are no rows, and both the section and its note stay
    // hidden. The sheet is gone after the next show(), so it is not used below.
    NewEntrySheet& plain = show(QStringLiteral("Заправить машину"));
    EXPECT_EQ(plain.triggerRows(), nullptr);
    QLabel* footer = plain.findChild<QLabel*>(QStringLiteral("triggerFooter"));
    ASSERT_TRUE(footer);
    EXPECT_FALSE(footer->isVisibleTo(&plain));
    EXPECT_FALSE(plain.findChild<QWidget*>(QStringLiteral("triggerSection"))->isVisibleTo(&plain));

    NewEntrySheet* asked = nullptr;
    // The maker is called while a sheet is being built, and the widget it returns becomes the
    // sheet's trigger rows. It writes to a local by reference, which holds because TearDown()
    // removes the maker before another test can build a sheet.
    NewEntrySheet::setTriggerRows([&asked](NewEntrySheet& sheet, QWidget* parent) -> QWidget* {
        asked = &sheet;
        return new QLabel(QStringLiteral("rows"), parent);
    });
    for (const auto& [language, text] :
         {std::pair{AppLanguage::ru,
                    QStringLiteral("По месту сработает на iPhone: на компьютере нет уведомлений по месту. "
                                   "В машине — на iPhone и на этом компьютере по командам «velmora car "
                                   "connect» и «velmora car disconnect».")},
          std::pair{AppLanguage::en,
                    QStringLiteral("Place reminders fire on the iPhone: this computer has no place "
                                   "notifications. Car reminders fire on the iPhone and on this computer "
                                   "through the commands “velmora car connect” and “velmora car "
                                   "disconnect”.")}}) {
        // The language is chosen before the sheet is built, so the note is read from a sheet made
        // in that language.
        choose(language);
        NewEntrySheet& sheet = show(QStringLiteral("Заправить машину"));
        EXPECT_EQ(asked, &sheet);
        ASSERT_TRUE(sheet.triggerRows());
        EXPECT_TRUE(sheet.triggerRows()->isVisibleTo(&sheet));
        QLabel* shown = sheet.findChild<QLabel*>(QStringLiteral("triggerFooter"));
        EXPECT_TRUE(shown->isVisibleTo(&sheet));
        EXPECT_EQ(shown->text(), text);
    }
}

// A caption under a section (the whole-day note under the day, the trigger note) keeps the form's gap from the
// section after it, whichever sections show: the day's fields with their caption, the triggers, both.
TEST_F(CaptureWidgetsTest, ACaptionKeepsTheGapBetweenSectionsFromTheSectionAfterIt) {
    // The three phrases make different sections show: two of them name a day, the other has none.
    NewEntrySheet::setTriggerRows(
        [](NewEntrySheet&, QWidget* parent) -> QWidget* { return new QLabel(QStringLiteral("rows"), parent); });
    for (const char* phrase : {"Позвонить маме завтра", "Заправить машину", "Купить молоко в пятницу"}) {
        SCOPED_TRACE(phrase);
        NewEntrySheet& sheet = show(QString::fromUtf8(phrase));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        QWidget* form = sheet.findChild<QScrollArea*>()->widget();
        int captions = 0;
        for (FormFooterText* caption : form->findChildren<FormFooterText*>()) {
            if (!caption->isVisibleTo(&sheet) || caption->text().isEmpty()) continue;
            SCOPED_TRACE(caption->text().toStdString());
            ++captions;
            // The caption's last pixel row, in the form's coordinates; the widgets compared with
            // it are mapped to the same form.
            const int bottom = caption->mapTo(form, QPoint(0, caption->height() - 1)).y();
            std::optional<int> next;
            for (QWidget* widget : form->findChildren<QWidget*>()) {
                // A container around the caption is not a section after it.
                if (!widget->isVisibleTo(&sheet) || widget->isAncestorOf(caption)) continue;
                const int top = widget->mapTo(form, QPoint(0, 0)).y();
                // Keeps the nearest top edge below the caption. Nested widgets are looked at too,
                // but they cannot hide a gap that is too small, as the smallest value wins.
                if (top > bottom && (!next || top < *next)) next = top;
            }
            // The last caption of the form has nothing below it and so no gap to check.
            if (next) {
                // Counts the free pixel rows between the two: with the caption's last row at 99
                // and the next top at 112, 112 - 99 - 1 gives exactly 12.
                EXPECT_GE(*next - bottom - 1, 12);
            }
        }
        EXPECT_GT(captions, 0);
        widget_.reset();
    }
}

// A name without a drawing would give a null pixmap and leave its button blank, so a symbol newly
// used by the sheet belongs in this list.
TEST(CaptureSymbolsTest, EverySymbolOfTheSheetIsDrawn) {
    // Chips, the strip's remove buttons, the voice chip, the record button, the attach buttons and the footer.
    for (const char* name : {"xmark", "xmark.circle.fill", "play.fill", "pause.fill", "mic.fill", "doc", "paperclip",
                             "photo", "pencil", "clock.badge.exclamationmark", "timer"}) {
        EXPECT_FALSE(SymbolIcons::pixmap(QString::fromLatin1(name), 16, Qt::black).isNull()) << name;
    }
    // The remove buttons' symbol keeps its cross through a tint: the cross is cut out of the disc.
    const QImage remove = SymbolIcons::pixmap(QStringLiteral("xmark.circle.fill"), 48, Qt::black).toImage();
    EXPECT_EQ(qAlpha(remove.pixel(24, 24)), 0);    // the middle of the cross
    EXPECT_EQ(qAlpha(remove.pixel(24, 10)), 255);  // the disc above it
}

}  // namespace
}  // namespace tavlin
