/*
 * Drives the model of the new entry sheet from opening to dismissal, with a clock and app model
 * the tests control. A test opens a sheet from options or a phrase, changes it through setters and
 * reads back what the model derives, such as title, footer and resolved timing. Saving and
 * importing run asynchronously: await drives saveAndWait to its end, and settle lets work begun by
 * save or addPasted finish before results are checked. A test that needs another clock, language
 * or app model at opening has to set it before the sheet is opened.
 */
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"
#include "entry/capture/new_entry_sheet_model.h"

#include <QSignalSpy>

namespace tavlin {
namespace {

using namespace testsupport;

class NewEntrySheetModelTest : public CaptureFixture {};

// An empty title stands for an entry with nothing to name it, and the test then expects saving to
// be refused too.
struct TitleCase {
    const char* name;
    QString text;
    std::vector<std::pair<AttachmentKind, QString>> attachments;
    QString title;
};

// The sources are tried in order: words left in the phrase, then the alarm, then the first
// attachment. "в 7 с будильником" is all time and alarm, so no words are left and the alarm names
// the entry. White space counts as no phrase. A file lends its own name, while a photo or a voice
// note gets a fixed word whatever its filename is.
TEST_F(NewEntrySheetModelTest, TitleFallsBackToAlarmThenFirstAttachment) {
    const std::vector<TitleCase> cases{
        {"phrase title",
         QStringLiteral("Купить хлеб завтра"),
         {{AttachmentKind::photo, {}}},
         QStringLiteral("Купить хлеб")},
        {"alarm at a time", QStringLiteral("в 7 с будильником"), {}, QStringLiteral("Будильник")},
        {"photo first", QString(), {{AttachmentKind::photo, QStringLiteral("x.png")}}, QStringLiteral("Фото")},
        {"file first",
         QStringLiteral("   "),
         {{AttachmentKind::file, QStringLiteral("отчёт.pdf")}, {AttachmentKind::photo, {}}},
         QStringLiteral("отчёт.pdf")},
        {"voice first",
         QString(),
         {{AttachmentKind::audio, QStringLiteral("voice.m4a")}},
         QStringLiteral("Голосовая заметка")},
        {"nothing", QString(), {}, QString()},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel::Options options;
        options.text = c.text;
        for (const auto& [kind, name] : c.attachments) options.attachments.push_back(attachment(kind, name));
        NewEntrySheetModel& sheet = open(std::move(options));
        EXPECT_EQ(sheet.title(), c.title);
        // Nothing is being recorded, transcribed or imported here, so the title alone settles
        // whether the sheet can be saved.
        EXPECT_EQ(sheet.canSave(), !c.title.isEmpty());
    }
}

TEST_F(NewEntrySheetModelTest, TitlesFollowTheChosenLanguage) {
    // The language is chosen before the sheet opens; the same photo is titled "Фото" in the test
    // above, where no language is chosen.
    choose(AppLanguage::en);
    NewEntrySheetModel::Options options;
    options.attachments.push_back(attachment(AttachmentKind::photo, QStringLiteral("a.png")));
    EXPECT_EQ(open(std::move(options)).title(), QStringLiteral("Photo"));
}

TEST_F(NewEntrySheetModelTest, CanSaveOnlyWithATitleAndNothingUnderWay) {
    struct Case {
        const char* name;
        QString text;
        RecorderPhase phase;
        bool transcribing;
        bool canSave;
    };
    // Recording and transcribing each block saving even though the title is present. A refused
    // microphone does not, because nothing is under way then and the typed phrase can still be
    // stored.
    const std::vector<Case> cases{
        {"title", QStringLiteral("Позвонить маме"), RecorderPhase::idle, false, true},
        {"no title", QStringLiteral(" \n "), RecorderPhase::idle, false, false},
        {"recording", QStringLiteral("Позвонить маме"), RecorderPhase::recording, false, false},
        {"transcribing", QStringLiteral("Позвонить маме"), RecorderPhase::idle, true, false},
        {"microphone refused", QStringLiteral("Позвонить маме"), RecorderPhase::denied, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel& sheet = openWith(c.text);
        sheet.setRecorderPhase(c.phase);
        sheet.setTranscribing(c.transcribing);
        EXPECT_EQ(sheet.canSave(), c.canSave);
    }
}

TEST_F(NewEntrySheetModelTest, SavingAndImportingBlockSaving) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить маме"));
    // save returns before the write is done, so saving is seen as true straight after the call.
    // The settle below finishes that write before the second sheet is opened.
    sheet.save();
    EXPECT_TRUE(sheet.saving());
    EXPECT_FALSE(sheet.canSave());
    settle();

    NewEntrySheetModel& second = openWith(QStringLiteral("Позвонить маме"));
    // The phrase already gives a title, so the import in progress is what blocks saving. The count
    // goes from 1 back to 0 once the work has settled, and saving becomes possible again.
    second.addPasted(std::vector<PastedImage>{{QByteArray("png bytes"), QStringLiteral("image/png")}});
    EXPECT_EQ(second.importing(), 1);
    EXPECT_FALSE(second.canSave());
    settle();
    EXPECT_EQ(second.importing(), 0);
    EXPECT_TRUE(second.canSave());
}

TEST_F(NewEntrySheetModelTest, ContentDecidesWhetherCancelAsksFirst) {
    struct Case {
        const char* name;
        std::function<void(NewEntrySheetModel&)> fill;
        bool hasContent;
    };
    // White space is no content, but a trigger alone is. A running recording or transcription also
    // counts, although it has not yet produced any text or attachment that could be lost.
    const std::vector<Case> cases{
        {"empty", [](NewEntrySheetModel&) {}, false},
        {"white space", [](NewEntrySheetModel& s) { s.setText(QStringLiteral("  \n\t")); }, false},
        {"phrase", [](NewEntrySheetModel& s) { s.setText(QStringLiteral("x")); }, true},
        {"trigger", [](NewEntrySheetModel& s) { s.setTriggers({TriggerReminder{}}); }, true},
        {"recording", [](NewEntrySheetModel& s) { s.setRecorderPhase(RecorderPhase::recording); }, true},
        {"transcribing", [](NewEntrySheetModel& s) { s.setTranscribing(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel& sheet = open();
        c.fill(sheet);
        // The spy is attached after the sheet is filled, so its count covers cancel alone.
        QSignalSpy dismissed(&sheet, &NewEntrySheetModel::dismissRequested);
        EXPECT_EQ(sheet.hasContent(), c.hasContent);
        EXPECT_EQ(sheet.mayCloseByItself(), !c.hasContent);
        sheet.cancel();
        // Cancel has one of two outcomes: an empty sheet asks to be dismissed at once, while a
        // filled one sends no signal and turns on the discard confirmation.
        EXPECT_EQ(dismissed.count(), c.hasContent ? 0 : 1);
        EXPECT_EQ(sheet.confirmingDiscard(), c.hasContent);
    }
}

TEST_F(NewEntrySheetModelTest, DiscardCancelsARecordingAndStoresNothing) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить маме завтра"));
    int cancelled = 0;
    // The recorder is outside the model, which reaches it through this callback. Discard has to
    // call it once for a recording in progress.
    sheet.setCancelRecording([&] { ++cancelled; });
    sheet.setRecorderPhase(RecorderPhase::recording);
    QSignalSpy dismissed(&sheet, &NewEntrySheetModel::dismissRequested);
    // Unlike cancel, discard asks nothing and requests dismissal even though the sheet has
    // content. The work is settled before the store is read, so that a write still on its way
    // would be noticed.
    sheet.discard();
    settle();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(store_->item(sheet.newItemId()));
}

TEST_F(NewEntrySheetModelTest, FooterAtAFixedClock) {
    setNow(berlinAt(3, 9, 19, 0));
    struct Case {
        const char* name;
        QString text;
        bool withList;
        RecorderPhase phase;
        NewEntrySheetModel::Footer footer;
    };
    using F = NewEntrySheetModel::Footer;
    // At 19:00 the time 18:30 has passed and 20:30 has not. When several footers apply, the order
    // is refused microphone, past time, failed recording, inbox. A repeating entry gets no past
    // time footer, and a chosen list suppresses the inbox one.
    const std::vector<Case> cases{
        {"past time", QStringLiteral("Позвонить в 18:30"), false, RecorderPhase::idle, F::pastTime},
        {"past time repeating", QStringLiteral("Позвонить каждый день в 18:30"), false, RecorderPhase::idle, F::none},
        {"later today", QStringLiteral("Позвонить в 20:30"), false, RecorderPhase::idle, F::none},
        {"no day, no list", QStringLiteral("Купить хлеб"), false, RecorderPhase::idle, F::inbox},
        {"no day, a list", QStringLiteral("Купить хлеб"), true, RecorderPhase::idle, F::none},
        {"microphone over past time", QStringLiteral("Позвонить в 18:30"), false, RecorderPhase::denied,
         F::microphoneDenied},
        {"past time over failed recording", QStringLiteral("Позвонить в 18:30"), false, RecorderPhase::failed,
         F::pastTime},
        {"failed recording over inbox", QStringLiteral("Купить хлеб"), false, RecorderPhase::failed,
         F::recordingFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel::Options options;
        options.text = c.text;
        // The id belongs to no stored list; for the footer it is enough that a list is set.
        if (c.withList) options.listId = EntityID::generate(Instant{1});
        NewEntrySheetModel& sheet = open(std::move(options));
        sheet.setRecorderPhase(c.phase);
        EXPECT_EQ(sheet.footer(), c.footer);
    }
    EXPECT_EQ(NewEntrySheetModel::footerText(F::inbox), QStringLiteral("Без даты запись попадёт во Входящие заметкой"));
}

TEST_F(NewEntrySheetModelTest, MovingAPastTimeToTomorrowKeepsTheTime) {
    setNow(berlinAt(3, 9, 19, 0));
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить в 18:30"));
    ASSERT_EQ(sheet.footer(), NewEntrySheetModel::Footer::pastTime);
    // The day goes from 9 to 10 March while 18:30 from the phrase is kept. That moment lies ahead
    // of the 19:00 clock, so the footer disappears.
    sheet.moveToTomorrow();
    EXPECT_EQ(sheet.footer(), NewEntrySheetModel::Footer::none);
    EXPECT_EQ(sheet.resolved().date, (LocalDate{2026, 3, 10}));
    EXPECT_EQ(sheet.resolved().time, ClockTime(18, 30));
}

TEST_F(NewEntrySheetModelTest, ThePastTimeFooterReadsTheClockNotThePhraseInstant) {
    setNow(berlinAt(3, 9, 18, 0));
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить в 18:30"));
    EXPECT_EQ(sheet.footer(), NewEntrySheetModel::Footer::none);
    // The text is not touched between the two checks. At 18:00 the time 18:30 is ahead and at
    // 18:45 it is past, so the footer must compare with the current clock each time it is read.
    setNow(berlinAt(3, 9, 18, 45));
    EXPECT_EQ(sheet.footer(), NewEntrySheetModel::Footer::pastTime);
}

TEST_F(NewEntrySheetModelTest, ParseCacheIsReusedForAnUnchangedPhraseAndInstant) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить маме завтра в 10"));
    sheet.resolved();
    sheet.title();
    sheet.footer();
    // Resolved, title and footer all draw on one cached result, so three reads cost a single
    // resolution.
    EXPECT_EQ(sheet.parseCache().resolutions(), 1);
    sheet.setText(QStringLiteral("Позвонить маме завтра в 10"));  // the same text: not a change
    sheet.resolved();
    EXPECT_EQ(sheet.parseCache().resolutions(), 1);

    setNow(berlinAt(3, 9, 10, 21));
    sheet.resolved();
    EXPECT_EQ(sheet.parseCache().resolutions(), 1) << "the clock alone does not renew the phrase's instant";
    // A changed phrase takes a new instant from the clock, now 10:21, and the next read resolves
    // again. Relative words such as "завтра" are therefore counted from the last edit, not from
    // the moment of reading.
    sheet.setText(QStringLiteral("Позвонить маме завтра в 11"));
    EXPECT_EQ(sheet.now(), berlinAt(3, 9, 10, 21));
    EXPECT_EQ(sheet.resolved().time, ClockTime(11, 0));
    EXPECT_EQ(sheet.parseCache().resolutions(), 2);

    // The draft is part of what the cache depends on: marking the entry important turns the alarm
    // on and costs a third resolution, with text and instant unchanged.
    EntryDraft draft = sheet.draft();
    draft.important = true;
    sheet.setDraft(draft);
    EXPECT_TRUE(sheet.resolved().alarm);
    EXPECT_EQ(sheet.parseCache().resolutions(), 3);
}

TEST_F(NewEntrySheetModelTest, ClearingThePhraseBringsSwitchedOffPartsBack) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить завтра"));
    EntryDraft draft = sheet.draft();
    // Removing a component switches off what the phrase says about it and leaves the words in the
    // text.
    draft.remove(PhraseComponent::date);
    sheet.setDraft(draft);
    EXPECT_FALSE(sheet.resolved().date);
    // The empty step matters, because setting the same text again is not treated as a change.
    // Passing through an empty phrase drops the removal, and the retyped "завтра" gives 10 March
    // again.
    sheet.setText(QString());
    sheet.setText(QStringLiteral("Позвонить завтра"));
    EXPECT_EQ(sheet.resolved().date, (LocalDate{2026, 3, 10}));
}

TEST_F(NewEntrySheetModelTest, KindGivenAtOpeningFillsTheNextSlotOrDropsTheSchedule) {
    struct Case {
        const char* name;
        Instant now;
        QString text;
        ItemKind kind;
        std::optional<LocalDate> date;
        std::optional<ClockTime> time;
    };
    // A reminder without a time gets the next slot: 10:20 leads to 11:00 the same day, and 22:30
    // leads to 9:00 the next morning. A note goes the other way and loses the day, time and alarm
    // its phrase names.
    const std::vector<Case> cases{
        {"reminder at 22:30", berlinAt(3, 9, 22, 30), QStringLiteral("Полить цветы"), ItemKind::reminder,
         LocalDate{2026, 3, 10}, ClockTime(9, 0)},
        {"reminder at 10:20", berlinAt(3, 9, 10, 20), QStringLiteral("Полить цветы"), ItemKind::reminder,
         LocalDate{2026, 3, 9}, ClockTime(11, 0)},
        {"note with a day and time", berlinAt(3, 9, 10, 20), QStringLiteral("Полить цветы завтра в 9 с будильником"),
         ItemKind::note, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        NewEntrySheetModel::Options options;
        options.text = c.text;
        options.kind = c.kind;
        NewEntrySheetModel& sheet = open(std::move(options));
        EXPECT_EQ(sheet.resolved().kind, c.kind);
        EXPECT_EQ(sheet.resolved().date, c.date);
        EXPECT_EQ(sheet.resolved().time, c.time);
        // This checks the note case; for a reminder the condition is false whatever the alarm is.
        EXPECT_FALSE(sheet.resolved().alarm && c.kind == ItemKind::note);
    }
}

TEST_F(NewEntrySheetModelTest, HighlightsOnlyRangesInsideTheTextAlarmApart) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Встать завтра в 7 с будильником"));
    ParsedPhrase parsed = sheet.resolved().parsed;
    ASSERT_FALSE(parsed.fragments.isEmpty());
    const std::vector<PhraseHighlight> marks = sheet.highlighted(parsed);
    ASSERT_EQ(marks.size(), size_t(parsed.fragments.size()));
    // Marks come in the order of the fragments, one for each, so the two lists can be compared by
    // index.
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].alarm, parsed.fragments[qsizetype(i)].component == PhraseComponent::alarm);
    }
    EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](const PhraseHighlight& m) { return m.alarm; }));

    // The phrase is 31 characters long. The first range starts inside it at 20 but runs past the
    // end, and the second starts before the beginning. Both are left out rather than clipped, so
    // the number of marks stays the same.
    parsed.fragments.append({PhraseComponent::date, TextRange{20, 400}});
    parsed.fragments.append({PhraseComponent::time, TextRange{-1, 3}});
    EXPECT_EQ(sheet.highlighted(parsed).size(), marks.size());
}

TEST_F(NewEntrySheetModelTest, SaveCreatesTheItemThenTheTriggersInOrderThenCloses) {
    NewEntrySheetModel::Options options;
    options.text = QStringLiteral("Позвонить маме завтра в 10");
    options.attachments = {attachment(AttachmentKind::file, QStringLiteral("a.pdf")),
                           attachment(AttachmentKind::photo, QStringLiteral("b.png"))};
    NewEntrySheetModel& sheet = open(std::move(options));
    TriggerReminder arrive;
    arrive.id = EntityID::generate(Instant{5});
    arrive.event = TriggerEvent::arrive;
    arrive.placeName = QStringLiteral("Дом");
    // The copy gets its own id and loses the place name, since it is about connecting to the car
    // and not about a place.
    TriggerReminder car = arrive;
    car.id = EntityID::generate(Instant{6});
    car.event = TriggerEvent::carplayConnect;
    car.placeName.clear();
    sheet.setTriggers({arrive, car});
    QSignalSpy dismissed(&sheet, &NewEntrySheetModel::dismissRequested);
    await(sheet.saveAndWait());

    ASSERT_EQ(dismissed.count(), 1);
    const std::optional<Item> item = store_->item(sheet.newItemId());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, QStringLiteral("Позвонить маме"));
    EXPECT_EQ(item->kind, ItemKind::reminder);
    EXPECT_FALSE(item->inInbox);
    EXPECT_EQ(store_->reminders(item->id).size(), 1u);
    const std::vector<Attachment> attachments = store_->attachments(item->id);
    ASSERT_EQ(attachments.size(), 2u);
    // The stored attachment keeps the id it had in the sheet, and the order of the attachments is
    // kept as well.
    EXPECT_EQ(attachments[0].id, sheet.attachments()[0].id);
    EXPECT_EQ(attachments[0].filename, QStringLiteral("a.pdf"));
    const std::vector<TriggerReminder> triggers = store_->triggers(item->id);
    ASSERT_EQ(triggers.size(), 2u);
    // The triggers were given to the sheet without an item id; saving fills in that of the new
    // item.
    for (const TriggerReminder& t : triggers) EXPECT_EQ(t.itemId, item->id);
    // The store stamps each write with its own ticking clock: the triggers were written in list order.
    const auto stamped = [&](const EntityID& id) {
        return std::find_if(triggers.begin(), triggers.end(), [&](const TriggerReminder& t) { return t.id == id; })
            ->updatedAt;
    };
    EXPECT_LT(stamped(arrive.id), stamped(car.id));
}

// Without a day the entry becomes a note in the inbox, and no reminder row is written for it.
TEST_F(NewEntrySheetModelTest, AnEntryWithoutADayIsSavedAsAnInboxNote) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Купить хлеб"));
    await(sheet.saveAndWait());
    const std::optional<Item> item = store_->item(sheet.newItemId());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->inInbox);
    EXPECT_EQ(item->kind, ItemKind::note);
    EXPECT_TRUE(store_->reminders(item->id).empty());
}

TEST_F(NewEntrySheetModelTest, AFailedTriggerKeepsTheSheetOpenAndARetryResumesAfterTheItem) {
    // A trigger already stored under the id of the sheet's second trigger makes adding that one fail.
    Item other;
    other.id = EntityID::generate(Instant{1});
    other.title = QStringLiteral("Другое");
    other.createdAt = *now_;
    // The other item is stored first because the clashing trigger is attached to it.
    store_->createItem(other);
    TriggerReminder first;
    first.id = EntityID::generate(Instant{2});
    first.event = TriggerEvent::carplayConnect;
    TriggerReminder clash = first;
    clash.id = EntityID::generate(Instant{3});
    clash.itemId = other.id;
    store_->addTrigger(clash);

    NewEntrySheetModel& sheet = openWith(QStringLiteral("Заправить машину"));
    sheet.setTriggers({first, clash});
    QSignalSpy dismissed(&sheet, &NewEntrySheetModel::dismissRequested);
    await(sheet.saveAndWait());
    // The failure comes after the item and the first trigger were written. Neither is rolled back:
    // the sheet stays open, the error is shown and the store holds one of the two triggers.
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_FALSE(sheet.saving());
    EXPECT_TRUE(model_->errorMessage());
    ASSERT_TRUE(store_->item(sheet.newItemId()));
    EXPECT_EQ(store_->triggers(sheet.newItemId()).size(), 1u);

    // The person replaces the failing trigger and saves again: the item and the first trigger are not written twice.
    TriggerReminder replacement = clash;
    // A fresh id removes the clash, while the first trigger keeps its id in the list. The second
    // save therefore adds the missing trigger alone, which brings the total to two.
    replacement.id = EntityID::generate(Instant{4});
    sheet.setTriggers({first, replacement});
    // The old message is cleared so that the check after the retry speaks for the second save
    // alone.
    model_->setErrorMessage(std::nullopt);
    await(sheet.saveAndWait());
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_EQ(store_->triggers(sheet.newItemId()).size(), 2u);
}

TEST_F(NewEntrySheetModelTest, SavingWithoutAStoreShowsTheStartUpMessage) {
    // The app model is replaced before the sheet opens, by one that has no store and carries a
    // start-up message. Saving then ends with that message, and the sheet stays open and can be
    // saved again.
    model_ = std::make_unique<AppModel>(
        AppModel::Opened{std::nullopt, std::nullopt, QStringLiteral("Папка данных недоступна")});
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить маме"));
    QSignalSpy dismissed(&sheet, &NewEntrySheetModel::dismissRequested);
    await(sheet.saveAndWait());
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_FALSE(sheet.saving());
    EXPECT_TRUE(sheet.canSave());
    EXPECT_EQ(model_->errorMessage(), QStringLiteral("Папка данных недоступна"));
}

TEST_F(NewEntrySheetModelTest, TheRetryIsOfferedForTheLastDraftWithoutItsTranscript) {
    const auto voice = [](std::optional<TranscriptIssue> issue, std::optional<QString> transcript = std::nullopt) {
        AttachmentDraft draft = attachment(AttachmentKind::audio, QStringLiteral("voice.m4a"));
        draft.transcriptIssue = issue;
        draft.transcript = transcript;
        return draft;
    };
    // An issue is what marks a draft for a retry, whichever issue it is. A transcribed note and a
    // photo have none and are passed over, so silent, unsupported, heard offers the second draft
    // and not the last one.
    const AttachmentDraft silent = voice(TranscriptIssue::noSpeech);
    const AttachmentDraft heard = voice(std::nullopt, QStringLiteral("купить хлеб"));
    const AttachmentDraft unsupported = voice(TranscriptIssue::languageUnsupported);
    const AttachmentDraft photo = attachment(AttachmentKind::photo, QStringLiteral("x.png"));
    const struct {
        const char* name;
        std::vector<AttachmentDraft> drafts;
        std::optional<EntityID> offered;
    } cases[] = {
        {"no drafts", {}, std::nullopt},
        {"every note transcribed", {heard, photo}, std::nullopt},
        {"one issue", {silent, heard, photo}, silent.id},
        {"the last of two issues", {silent, unsupported, heard}, unsupported.id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel::Options options;
        options.attachments = c.drafts;
        NewEntrySheetModel& sheet = open(std::move(options));
        const std::optional<AttachmentDraft> offered = sheet.transcriptRetryDraft();
        EXPECT_EQ(offered ? std::optional(offered->id) : std::nullopt, c.offered);
        // Nothing is offered while a transcription runs.
        sheet.setTranscribing(true);
        EXPECT_FALSE(sheet.transcriptRetryDraft());
    }
}

}  // namespace
}  // namespace tavlin
