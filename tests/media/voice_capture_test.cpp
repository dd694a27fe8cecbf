/*
 * Drives VoiceCapture through whole microphone gestures and checks what reaches the host sheet:
 * drafts, phrase text, messages and reports. A press goes from the capture to the recorder, the
 * finished file goes to the host's import, and the transcript comes back through the TranscriptRun
 * into the draft and the phrase. The fixture's fakes are shared by reference, so a test first sets
 * them up, then acts, then settles the event loop before it looks. The clock moves only when a
 * test advances it, which makes hold lengths exact to the millisecond.
 */
#include "media/voice_capture.h"
#include "language_fixture.h"
#include "media/recording_bar.h"
#include "media_fakes.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"
#include "support/screen_contrast.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeAudioDevices;
using testsupport::ScriptedRecognizer;

// A host without a window: phrase and drafts are plain fields the tests read and write directly,
// while the store is a real AttachmentFiles on disk, so that tests can check which files are left.
class FakeSheet : public VoiceCaptureHost {
public:
    explicit FakeSheet(QString store) : files(std::move(store)) {}
    QString phrase() const override { return text; }
    void setPhrase(const QString& value) override { text = value; }
    std::vector<AttachmentDraft>& attachments() override { return drafts; }
    void attachmentsChanged() override {}
    // The work runs inside the coroutine itself, with no second thread. A failing import counts
    // its own report and returns nullopt without calling the work, so nothing reaches the store
    // and the capture must not report that failure again.
    QCoro::Task<std::optional<StoredFile>> importInBackground(
        std::function<StoredFile(const AttachmentFiles&)> work) override {
        ++imports;
        if (importFails) {
            ++reports;
            co_return std::nullopt;
        }
        co_return work(files);
    }
    // The failure is thrown inside the coroutine, so the caller meets it when it awaits the copy.
    // Otherwise the draft's file must be in the store already, as the url is dereferenced.
    QCoro::Task<QString> namedCopy(AttachmentDraft draft) override {
        if (copyFails) throw std::runtime_error("no copy");
        co_return *files.url(draft.file.sha256);
    }
    // Fixed to agree with the fixture's clock: 06:08:09 UTC is 07:08:09 in Berlin on that March
    // day.
    QString stamp() const override { return QStringLiteral("20250305-070809"); }
    void report(const std::exception_ptr&) override { ++reports; }
    void showMessage(const QString& message) override { messages << message; }

    AttachmentFiles files;
    QString text;
    std::vector<AttachmentDraft> drafts;
    bool importFails = false;
    bool copyFails = false;
    int imports = 0;
    int reports = 0;
    QStringList messages;
};

class VoiceCaptureTest : public testsupport::LanguageFixture {
protected:
    // English is chosen after the base set-up because the tests compare hint texts and the
    // recogniser's locale literally.
    void SetUp() override {
        LanguageFixture::SetUp();
        choose(AppLanguage::en);
        // The sheet took this path when it was constructed; the folder is made here, before a test
        // imports into it.
        QDir(dir_.path()).mkdir("store");
        recognizer_.answers = {QStringLiteral("buy milk")};
    }
    // Replaces only the capture. Recorder, sheet and recogniser stay, so their counts and drafts
    // run on from one make() to the next.
    void make(bool startVoice = false) {
        capture_ = std::make_unique<VoiceCapture>(sheet_, recorder_, run_, clock_, startVoice);
    }
    void settle() { testsupport::settle(); }
    // Holds the button for `held` and lets go with a drag of `drag`.
    void press(std::chrono::milliseconds held, double drag = 0) {
        // Settling after the press lets the recorder reach its recording phase first. Without it
        // the release would take the path of an early release, which ignores the drag.
        capture_->micPressed();
        settle();
        capture_->dragged(drag);
        clock_.advance(held);
        capture_->micReleased();
        settle();
    }
    void finishAll() {
        // The check allows calls when there is no finishing work to wait for; the settle then runs
        // what is still queued.
        if (capture_->finishing()) QCoro::waitFor(*capture_->finishing());
        settle();
    }

    // The order of the members matters: recorder and sheet take the folder's path, the recorder
    // refers to devices and clock, and the capture, declared last, is destroyed before everything
    // it refers to.
    QTemporaryDir dir_;
    FakeAudioDevices devices_;
    ScriptedRecognizer recognizer_;
    ManualClock clock_{QDateTime(QDate(2025, 3, 5), QTime(6, 8, 9), QTimeZone::utc()), QTimeZone("Europe/Berlin")};
    VoiceRecorder recorder_{devices_, clock_, dir_.path()};
    TranscriptRun run_{recognizer_, [] { return QStringLiteral("en"); }};
    FakeSheet sheet_{dir_.path() + "/store"};
    std::unique_ptr<VoiceCapture> capture_;
};

// The limit between the two lies above 340 ms and no higher than 350 ms: 340 locks the recording,
// 350 already counts as a hold and finishes it.
TEST_F(VoiceCaptureTest, AShortPressLocksAndALongOneFinishes) {
    make();
    press(340ms);
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::recording);
    EXPECT_TRUE(capture_->recordingLocked());
    capture_->cancelRecording();
    settle();

    capture_->micPressed();
    settle();
    clock_.advance(350ms);
    // No settle follows this release: the idle phase and the transcribing flag have to be there at
    // once, before queued work runs.
    capture_->micReleased();
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::idle);
    EXPECT_FALSE(capture_->recordingLocked());
    EXPECT_TRUE(capture_->transcribing());  // from the release until the transcription ends
    finishAll();
    ASSERT_EQ(sheet_.drafts.size(), 1u);
    const AttachmentDraft& draft = sheet_.drafts.front();
    EXPECT_EQ(draft.filename, "voice-20250305-070809.m4a");
    EXPECT_EQ(draft.mime, "audio/mp4");
    EXPECT_EQ(draft.kind, AttachmentKind::audio);
    // The length measured from the finished file, not the 350 ms the button was held.
    EXPECT_EQ(draft.durationS, 2.5);
    EXPECT_EQ(draft.transcript, QStringLiteral("buy milk"));
    EXPECT_FALSE(capture_->transcribing());
    // The temporary recording is gone once imported and transcribed.
    EXPECT_FALSE(QFileInfo::exists(devices_.paths.back()));
    EXPECT_TRUE(sheet_.files.exists(draft.file.sha256));
}

// The speech model is large: nothing loads it until a recording starts; every recording then asks for it
// again (the recogniser loads it once), in the interface language.
TEST_F(VoiceCaptureTest, TheSpeechModelIsPreparedWhenARecordingStartsAndNotBefore) {
    make(/*startVoice=*/false);
    capture_->sheetShown();
    settle();
    EXPECT_TRUE(recognizer_.prepared.empty());

    // A started promise that is not finished keeps the fake from opening the microphone, so the
    // test can look at the moment in between.
    devices_.gate = std::make_unique<QPromise<void>>();
    devices_.gate->start();
    capture_->micActivated();
    settle();
    EXPECT_TRUE(recognizer_.prepared.empty());  // the microphone is not open yet
    devices_.gate->finish();
    settle();
    ASSERT_EQ(recorder_.phase(), VoiceRecorder::Phase::recording);
    // The interface language en arrives at the recogniser as the locale en_US.
    EXPECT_EQ(recognizer_.prepared, std::vector<QString>{QStringLiteral("en_US")});
    capture_->cancelRecording();
    settle();
    EXPECT_EQ(recognizer_.prepared.size(), 1u);

    make(/*startVoice=*/true);
    capture_->sheetShown();
    settle();
    ASSERT_EQ(recorder_.phase(), VoiceRecorder::Phase::recording);
    // The recogniser is the same one, so the count goes from 1 to 2; this time showing the sheet
    // started the recording, without a touch of the microphone button.
    EXPECT_EQ(recognizer_.prepared.size(), 2u);
    capture_->cancelRecording();
    settle();
}

TEST_F(VoiceCaptureTest, DraggingNinetyPointsLeftCancels) {
    // The limit belongs to the cancelling side: -90 cancels, -89.9 does not.
    const std::pair<double, bool> cases[] = {{-90, true}, {-120, true}, {-89.9, false}, {0, false}};
    for (const auto& [drag, cancels] : cases) {
        make();
        // The sheet outlives each case, so a draft kept by one would hide the result of the next.
        sheet_.drafts.clear();
        capture_->micPressed();
        settle();
        capture_->dragged(drag);
        EXPECT_EQ(capture_->dragCancels(), cancels) << drag;
        EXPECT_EQ(capture_->dragHint(), cancels ? "Release to cancel" : "Slide left to cancel") << drag;
        // The button follows the drag past the limit too: at -120 it is shifted by -120.
        EXPECT_EQ(capture_->buttonShift(), std::min(drag, 0.0));
        // Two seconds is well beyond a short press, so the release cannot lock and the drag alone
        // decides.
        clock_.advance(2s);
        capture_->micReleased();
        finishAll();
        EXPECT_EQ(sheet_.drafts.empty(), cancels) << drag;
        EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::idle);
    }
}

TEST_F(VoiceCaptureTest, AReleaseBeforeTheRecorderStartsDecidesOnceItHas) {
    make();
    // The hold is measured up to the release, not up to the microphone's opening. So 200 ms gives
    // a locked recording once the gate opens, and 900 ms leaves none running.
    for (const auto& [held, locked] : {std::pair{200ms, true}, std::pair{900ms, false}}) {
        devices_.gate = std::make_unique<QPromise<void>>();
        devices_.gate->start();
        capture_->micPressed();
        capture_->dragged(-200);  // not looked at for an early release
        clock_.advance(held);
        capture_->micReleased();
        ASSERT_TRUE(capture_->releasedEarly());
        devices_.gate->finish();
        settle();
        EXPECT_FALSE(capture_->releasedEarly());
        EXPECT_EQ(recorder_.phase() == VoiceRecorder::Phase::recording, locked);
        EXPECT_EQ(capture_->recordingLocked(), locked);
        // Brings the locked case back to idle for the next turn; after the 900 ms case it must do
        // no harm with nothing recording.
        capture_->cancelRecording();
        settle();
    }
    EXPECT_TRUE(sheet_.drafts.empty());
}

TEST_F(VoiceCaptureTest, TheTranscriptJoinsThePhraseWithOneSpace) {
    // The phrase is trimmed at its ends, line breaks included, and keeps its inner spaces. A blank
    // phrase counts as empty, so the transcript gets no space in front.
    EXPECT_EQ(VoiceCapture::joined(" \n tomorrow at 9\n ", "call mum"), "tomorrow at 9 call mum");
    EXPECT_EQ(VoiceCapture::joined("   ", "call mum"), "call mum");
    EXPECT_EQ(VoiceCapture::joined("", "call mum"), "call mum");

    make();
    sheet_.text = QStringLiteral("  tomorrow\n");
    press(1s);
    finishAll();
    EXPECT_EQ(sheet_.text, "tomorrow buy milk");
}

TEST_F(VoiceCaptureTest, NoWordsLeaveTheIssueAndARetryAppendsOnce) {
    make();
    // An answer of blanks only counts as no speech: the draft is kept with its issue and the
    // phrase stays as it was.
    recognizer_.answers = {QStringLiteral(" ")};
    sheet_.text = QStringLiteral("note");
    press(1s);
    finishAll();
    ASSERT_EQ(sheet_.drafts.size(), 1u);
    EXPECT_EQ(sheet_.drafts.front().transcriptIssue, TranscriptIssue::noSpeech);
    EXPECT_EQ(sheet_.text, "note");

    recognizer_.answers = {QStringLiteral("call mum")};
    capture_->retranscribe(sheet_.drafts.front().id);
    EXPECT_TRUE(capture_->transcribing());
    capture_->micPressed();  // ignored while transcribing
    EXPECT_FALSE(capture_->holding());
    // The flag is polled because retranscribe() hands the test no task to wait for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !capture_->transcribing(); }));
    EXPECT_EQ(sheet_.text, "note call mum");
    EXPECT_EQ(sheet_.drafts.front().transcriptIssue, std::nullopt);

    sheet_.copyFails = true;
    // The successful retry cleared the issue, so it is set by hand to show that a failed copy
    // leaves it in place.
    sheet_.drafts.front().transcriptIssue = TranscriptIssue::failed;
    capture_->retranscribe(sheet_.drafts.front().id);
    settle();
    EXPECT_EQ(sheet_.reports, 1);
    EXPECT_FALSE(capture_->transcribing());
    EXPECT_EQ(sheet_.drafts.front().transcriptIssue, TranscriptIssue::failed);
}

TEST_F(VoiceCaptureTest, AFailedImportLeavesNothingBehind) {
    make();
    sheet_.importFails = true;
    sheet_.text = QStringLiteral("keep");
    press(1s);
    finishAll();
    EXPECT_TRUE(sheet_.drafts.empty());
    EXPECT_EQ(sheet_.text, "keep");
    // The one report is the import's own; a second would mean that the capture reported the
    // nullopt as well.
    EXPECT_EQ(sheet_.reports, 1);
    EXPECT_FALSE(capture_->transcribing());
    EXPECT_FALSE(QFileInfo::exists(devices_.paths.back()));
    EXPECT_TRUE(QDir(dir_.path() + "/store").entryList(QDir::Files).isEmpty());
}

TEST_F(VoiceCaptureTest, ATooShortRecordingAddsNothingAndADraftRemovedMeanwhileGetsNoText) {
    make();
    // The fake's content is read as a length in seconds, and 0.2 is under the recorder's limit of
    // 0.3. Such a recording is dropped without a message.
    devices_.finalContent = QStringLiteral("0.2");
    capture_->micActivated();  // locked start
    settle();
    EXPECT_TRUE(capture_->recordingLocked());
    capture_->finishRecording();
    finishAll();
    EXPECT_TRUE(sheet_.drafts.empty());
    EXPECT_FALSE(capture_->transcribing());
    EXPECT_TRUE(sheet_.messages.isEmpty());

    // An outcome for a draft the person removed changes nothing.
    capture_->apply(TranscriptOutcome::text("lost"), EntityID::generate(Instant(1.0)));
    // The id is freshly generated and matches no draft, so the phrase must not receive the text
    // either.
    EXPECT_EQ(sheet_.text, "");
}

TEST_F(VoiceCaptureTest, AVoiceModeSheetStartsOneLockedRecordingAndClosingDeletesIt) {
    make(true);
    capture_->sheetShown();
    // Called again before the first start could settle; it must not open the microphone a second
    // time.
    capture_->sheetShown();
    settle();
    EXPECT_EQ(devices_.starts, 1);
    EXPECT_TRUE(capture_->recordingLocked());
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::recording);
    capture_->sheetClosed();
    settle();
    EXPECT_FALSE(QFileInfo::exists(devices_.paths.back()));
    EXPECT_TRUE(sheet_.drafts.empty());
}

TEST_F(VoiceCaptureTest, AnUnreadableRecordingIsKeptAndSaidSo) {
    make();
    devices_.finalContent = QStringLiteral("unreadable");
    // With no readable length the draft takes the time the device counted, 3 s, not the 1 s the
    // button was held.
    devices_.time = 3;
    press(1s);
    finishAll();
    ASSERT_EQ(sheet_.drafts.size(), 1u);
    EXPECT_EQ(sheet_.drafts.front().durationS, 3.0);
    EXPECT_EQ(sheet_.messages.size(), 1);
}

TEST_F(VoiceCaptureTest, TheBarShowsTheHintWhileHeldAndTheButtonsWhenLocked) {
    make();
    RecordingBar bar(*capture_);
    capture_->micPressed();
    settle();
    EXPECT_FALSE(bar.showsButtons());
    EXPECT_EQ(bar.hintText(), "Slide left to cancel");
    // The bar follows each drag at once, with no settle in between, and going back to -40
    // withdraws the cancel.
    capture_->dragged(-90);
    EXPECT_EQ(bar.hintText(), "Release to cancel");
    capture_->dragged(-40);
    EXPECT_EQ(bar.hintText(), "Slide left to cancel");
    clock_.advance(100ms);
    capture_->micReleased();  // a quick press: locked
    settle();
    EXPECT_TRUE(bar.showsButtons());
    EXPECT_EQ(bar.hintText(), "");
    capture_->cancelRecording();
    settle();
    EXPECT_TRUE(sheet_.drafts.empty());
}

// The bar while held, while a release would cancel, and locked with its buttons, in both schemes: its texts read
// (the orange "Cancel" and "Release to cancel" were 3.1 to 3.7:1 in light).
TEST_F(VoiceCaptureTest, TheBarsTextsReadInBothSchemes) {
    make();
    testsupport::inBothSchemes([&] {
        RecordingBar bar(*capture_);
        // The bar is shown without a sheet behind it, so it needs a size and a filled background
        // of its own before its contrast can be judged.
        bar.resize(460, bar.sizeHint().height());
        bar.setAutoFillBackground(true);
        bar.show();
        capture_->micPressed();
        settle();
        testsupport::expectNothingFaint(&bar);
        capture_->dragged(-90);
        settle();
        ASSERT_EQ(bar.hintText(), "Release to cancel");
        testsupport::expectNothingFaint(&bar);
        // Takes the drag back first, since a release at -90 would cancel and the buttons would not
        // appear.
        capture_->dragged(0);
        clock_.advance(100ms);
        capture_->micReleased();  // a quick press: locked
        settle();
        ASSERT_TRUE(bar.showsButtons());
        testsupport::expectNothingFaint(&bar);
        // The capture is shared by both schemes, so each run has to end idle for the next press to
        // record.
        capture_->cancelRecording();
        settle();
    });
}

}  // namespace
}  // namespace tavlin
