#include "media/sheet_voice.h"

#include "entry/capture/capture_fixture.h"
#include "entry/capture/composer_widgets.h"
#include "entry/capture/new_entry_sheet.h"
#include "entry/capture/phrase_field.h"
#include "media/attachment_access.h"
#include "media/attachment_widgets.h"
#include "media/media_services.h"
#include "media/recording_bar.h"
#include "media/voice_chip.h"
#include "media_fakes.h"
#include "platform/manual_clock.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

// The sheet as the application opens it: its voice controls come through the sheet's hook.
class SheetVoiceTest : public testsupport::CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        choose(AppLanguage::en);
        recognizer_.answers = {QStringLiteral("buy milk")};
        NewEntrySheet::setVoiceControls([this](NewEntrySheet& sheet) {
            voice_ = new SheetVoice(sheet, devices_, recognizer_, clock_, dir_.path());
        });
        // Voice chips play through a fake output; named copies go to a private folder of the test.
        QDir(dir_.path()).mkdir(QStringLiteral("preview"));
        QFile::setPermissions(dir_.path() + QStringLiteral("/preview"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        AttachmentAccess::setPreviewRoot([this] { return dir_.path() + QStringLiteral("/preview"); });
        MediaServices::install({&devices_, &recognizer_,
                                [this] { return std::make_unique<testsupport::FakeOutput>(output_); }, &clock_,
                                [this] { return dir_.path(); }});
    }
    void TearDown() override {
        NewEntrySheet::setVoiceControls({});
        widget_.reset();
        testsupport::settle();
        MediaServices::install({});
        AttachmentAccess::setPreviewRoot({});
        CaptureFixture::TearDown();
    }
    // A voice note whose recording is in the attachments folder.
    AttachmentDraft storedVoice(std::optional<double> seconds, const QString& name = QStringLiteral("voice-1.m4a")) {
        const StoredFile file = model_->files()->store(QByteArray("recording of ") + name.toUtf8());
        return AttachmentDraft{EntityID::generate(*now_),
                               AttachmentKind::audio,
                               file,
                               QStringLiteral("audio/mp4"),
                               name,
                               seconds,
                               std::nullopt,
                               std::nullopt};
    }
    NewEntrySheet& showWith(std::vector<AttachmentDraft> drafts, const QString& text = {}) {
        NewEntrySheetModel::Options options;
        options.text = text;
        options.attachments = std::move(drafts);
        widget_ = std::make_unique<NewEntrySheet>(*model_, std::move(options), environment());
        widget_->show();
        return *widget_;
    }
    // A quick press and release of the record button: it locks the recording.
    void quickPress(HoldToRecordButton* button) {
        QTest::mousePress(button, Qt::LeftButton);
        testsupport::settle();
        clock_.advance(200ms);
        QTest::mouseRelease(button, Qt::LeftButton);
        testsupport::settle();
    }
    // A visible status line saying `text`.
    bool statusShows(const QString& text) const {
        for (const QLabel* label : widget_->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(widget_.get())) return true;
        }
        return false;
    }

    QTemporaryDir dir_;
    testsupport::FakeAudioDevices devices_;
    testsupport::ScriptedRecognizer recognizer_;
    ManualClock clock_{QDateTime(QDate(2026, 3, 9), QTime(9, 20), QTimeZone::utc()), QTimeZone("Europe/Berlin")};
    SheetVoice* voice_ = nullptr;
    std::shared_ptr<testsupport::FakeOutput::State> output_ = std::make_shared<testsupport::FakeOutput::State>();
    std::unique_ptr<NewEntrySheet> widget_;
};

TEST_F(SheetVoiceTest, AFinishedRecordingAddsItsTranscriptAndItsVoiceNoteToTheSheet) {
    NewEntrySheetModel::Options options;
    options.text = QStringLiteral("Позвонить маме  ");
    widget_ = std::make_unique<NewEntrySheet>(*model_, std::move(options), environment());
    widget_->show();
    ASSERT_NE(voice_, nullptr);
    NewEntrySheetModel& sheet = widget_->sheetModel();
    HoldToRecordButton* button = voice_->recordButton();
    EXPECT_GE(widget_->actionRow()->indexOf(button), 0);
    EXPECT_FALSE(voice_->recordingBar()->isVisibleTo(widget_.get()));

    // Held past the quick press: recording, the bar in place of the attach buttons, saving held back.
    QTest::mousePress(button, Qt::LeftButton);
    testsupport::settle();
    EXPECT_EQ(sheet.recorderPhase(), RecorderPhase::recording);
    EXPECT_TRUE(voice_->recordingBar()->isVisibleTo(widget_.get()));
    EXPECT_FALSE(widget_->findChild<QWidget*>("attachFile")->isVisibleTo(widget_.get()));
    EXPECT_TRUE(button->isVisibleTo(widget_.get()));
    EXPECT_FALSE(sheet.canSave());
    clock_.advance(2s);
    QTest::mouseRelease(button, Qt::LeftButton);

    // From the release until the transcript is in, the status line says so.
    EXPECT_EQ(sheet.recorderPhase(), RecorderPhase::idle);
    EXPECT_TRUE(sheet.transcribing());
    EXPECT_TRUE(statusShows(QStringLiteral("Transcribing…")));
    ASSERT_TRUE(voice_->capture().finishing().has_value());
    QCoro::waitFor(*voice_->capture().finishing());
    testsupport::settle();

    ASSERT_EQ(sheet.attachments().size(), 1u);
    const AttachmentDraft& draft = sheet.attachments().front();
    EXPECT_EQ(draft.kind, AttachmentKind::audio);
    EXPECT_EQ(draft.filename, "voice-20260309-102000.m4a");
    EXPECT_EQ(draft.durationS, 2.5);
    EXPECT_EQ(draft.transcript, QStringLiteral("buy milk"));
    EXPECT_TRUE(model_->files()->exists(draft.file.sha256));
    EXPECT_EQ(sheet.draft().text, QStringLiteral("Позвонить маме buy milk"));
    EXPECT_EQ(widget_->phraseField()->toPlainText(), QStringLiteral("Позвонить маме buy milk"));
    EXPECT_FALSE(sheet.transcribing());
    EXPECT_FALSE(statusShows(QStringLiteral("Transcribing…")));
    EXPECT_FALSE(voice_->recordingBar()->isVisibleTo(widget_.get()));
    EXPECT_TRUE(widget_->findChild<QWidget*>("attachFile")->isVisibleTo(widget_.get()));
    EXPECT_TRUE(sheet.canSave());
}

TEST_F(SheetVoiceTest, VoiceChipTimeBeforeAndWhilePlaying) {
    const struct {
        std::optional<double> stored;
        QString beforeLoading;
        QString loaded;
    } cases[] = {
        {7.5, QStringLiteral("0:08"), QStringLiteral("0:08")},
        {59.5, QStringLiteral("1:00"), QStringLiteral("1:00")},
        {std::nullopt, QStringLiteral("0:00"), QStringLiteral("1:05")},  // the player's length (65 s) once loaded
    };
    for (const auto& c : cases) {
        VoiceChipModel chip(*model_, storedVoice(c.stored), std::make_unique<testsupport::FakeOutput>(output_), clock_);
        EXPECT_EQ(chip.timeText(), c.beforeLoading);
        chip.toggle();  // no player yet: nothing plays
        EXPECT_FALSE(chip.isPlaying());
        chip.load();
        ASSERT_TRUE(testsupport::waitUntil([&] { return chip.playback().isLoaded(); }));
        EXPECT_EQ(chip.timeText(), c.loaded);
    }
    // The player was given a copy under the note's own name.
    EXPECT_TRUE(output_->opened.endsWith(QStringLiteral("/voice-1.m4a"))) << output_->opened.toStdString();

    VoiceChipModel chip(*model_, storedVoice(7.5), std::make_unique<testsupport::FakeOutput>(output_), clock_);
    chip.load();
    ASSERT_TRUE(testsupport::waitUntil([&] { return chip.playback().isLoaded(); }));
    EXPECT_EQ(chip.symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Listen"));
    chip.toggle();
    EXPECT_TRUE(output_->playing);
    EXPECT_EQ(chip.symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Pause"));
    output_->position = 3.4;
    clock_.advance(100ms);
    EXPECT_EQ(chip.timeText(), QStringLiteral("0:03"));
    chip.toggle();
    EXPECT_FALSE(output_->playing);
    EXPECT_EQ(chip.timeText(), QStringLiteral("0:08"));
}

TEST_F(SheetVoiceTest, VoiceChipWithoutItsFileStaysSilent) {
    AttachmentDraft missing = storedVoice(4.2);
    missing.file.sha256 = QString(64, QLatin1Char('c'));  // not in the attachments folder, no server to ask
    VoiceChipModel chip(*model_, missing, std::make_unique<testsupport::FakeOutput>(output_), clock_);
    testsupport::await(chip.load());
    chip.toggle();
    EXPECT_FALSE(chip.isPlaying());
    EXPECT_EQ(output_->plays, 0);
    EXPECT_EQ(chip.timeText(), QStringLiteral("0:04"));
    EXPECT_FALSE(model_->errorMessage());  // no message
    EXPECT_TRUE(console_.isEmpty());
}

TEST_F(SheetVoiceTest, RemovingOrClosingStopsAPlayingVoiceChip) {
    for (const bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "removed" : "sheet closed");
        AttachmentDraft file = storedVoice(std::nullopt, QStringLiteral("notes.pdf"));
        file.kind = AttachmentKind::file;
        NewEntrySheet& sheet = showWith({storedVoice(7.5), file});  // the strip stays when the voice note goes
        VoiceChip* chip = sheet.attachmentStrip()->findChild<VoiceChip*>();
        ASSERT_TRUE(chip);
        ASSERT_TRUE(testsupport::waitUntil([&] { return chip->model().playback().isLoaded(); }));
        chip->click();
        EXPECT_TRUE(output_->playing);
        EXPECT_EQ(chip->text(), QStringLiteral("0:00"));
        EXPECT_EQ(chip->accessibleName(), QStringLiteral("Pause"));
        if (remove) {
            chip->parentWidget()->findChild<QToolButton*>(QStringLiteral("removeAttachment"))->click();
            ASSERT_EQ(sheet.sheetModel().attachments().size(), 1u);
            EXPECT_TRUE(sheet.attachmentStrip()->isVisible());
        } else {
            sheet.hide();
        }
        EXPECT_FALSE(output_->playing);
        widget_.reset();
    }
}

// The sheet with a finished voice note, as painted in both schemes: with its transcript joined to the phrase, and
// with no transcript and the line saying why. Every text reads (4.5:1), every control's outline stands out (3:1).
TEST_F(SheetVoiceTest, TheVoiceNoteDraftReadsInBothSchemes) {
    AttachmentDraft heard = storedVoice(3, QStringLiteral("voice-20260309-101500.m4a"));
    heard.transcript = QStringLiteral("buy milk");
    AttachmentDraft unheard = storedVoice(3, QStringLiteral("voice-20260309-101600.m4a"));
    unheard.transcriptIssue = TranscriptIssue::languageUnsupported;
    const std::pair<AttachmentDraft, const char*> drafts[] = {{heard, "with its transcript"},
                                                              {unheard, "without a transcript"}};
    for (const auto& [draft, name] : drafts) {
        SCOPED_TRACE(name);
        testsupport::inBothSchemes([&] {
            NewEntrySheet& sheet = showWith({draft}, QStringLiteral("Позвонить маме buy milk"));
            testsupport::settle();
            testsupport::expectNothingFaint(&sheet);
            // The voice note's chip is pressed to play: a button drawn by hand, whose tile's edge stands out.
            auto* chip = sheet.findChild<VoiceChip*>();
            ASSERT_TRUE(chip);
            const QImage picture = testsupport::pictureOf(&sheet);
            const QWidget* tile = chip->parentWidget();
            const QRect area(tile->mapTo(&sheet, QPoint()), tile->size());
            EXPECT_GE(testsupport::edgeContrast(picture, area, testsupport::groundAround(picture, area)), 3.0);
            widget_.reset();
        });
    }
}

// The hold-to-record button is a symbol on a faint disc of its colour: the disc only marks where to press (the
// sheet's other symbol buttons have no edge either), so the symbol itself is what must stand out as a control
// (3:1), at rest against the disc and the sheet, and held, white on the recording's colour, in both schemes.
TEST_F(SheetVoiceTest, TheRecordButtonsSymbolStandsOutAtRestAndWhileHeldInBothSchemes) {
    testsupport::inBothSchemes([&] {
        NewEntrySheet& sheet = showWith({});
        testsupport::settle();
        HoldToRecordButton* button = voice_->recordButton();
        // At rest the disc hardly shows, so the symbol stands out from it and from the sheet; held, from the disc.
        const auto symbolContrast = [&](bool onTheSheetToo) {
            const QImage picture = testsupport::pictureOf(&sheet);
            const int side = std::min(button->width(), button->height());
            const QRect disc(button->mapTo(&sheet, QPoint((button->width() - side) / 2, (button->height() - side) / 2)),
                             QSize(side, side));
            // The symbol lies within the square inside the disc, where no pixel of the sheet is.
            const int inner = side * 6 / 10;
            const QRect within(disc.center() - QPoint(inner / 2, inner / 2), QSize(inner, inner));
            const QColor behind = testsupport::groundOf(picture, within);
            const QColor sheetGround = testsupport::groundAround(picture, disc);
            const QColor symbol = testsupport::strongestAgainst(picture, within, behind);
            const double onDisc = testsupport::contrastRatio(symbol, behind);
            return onTheSheetToo ? std::min(onDisc, testsupport::contrastRatio(symbol, sheetGround)) : onDisc;
        };
        EXPECT_GE(symbolContrast(true), testsupport::visibleEdge) << "at rest";
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        testsupport::settle();
        ASSERT_TRUE(button->recording());
        EXPECT_GE(symbolContrast(false), testsupport::visibleEdge) << "held";
        // Dragged away and let go: the recording is thrown away.
        const QPoint away = button->mapToGlobal(button->rect().center()) - QPoint(120, 0);
        QMouseEvent drag(QEvent::MouseMove, QPointF(button->mapFromGlobal(away)), QPointF(away), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &drag);
        clock_.advance(1s);
        QTest::mouseRelease(button, Qt::LeftButton);
        testsupport::settle();
        ASSERT_EQ(sheet.sheetModel().recorderPhase(), RecorderPhase::idle);
        widget_.reset();
    });
}

TEST_F(SheetVoiceTest, AMissingTranscriptIsRetriedFromTheStatusLine) {
    AttachmentDraft silent = storedVoice(3, QStringLiteral("voice-20260309-101500.m4a"));
    silent.transcriptIssue = TranscriptIssue::noSpeech;
    NewEntrySheet& sheet = showWith({silent}, QStringLiteral("Позвонить маме"));
    TranscriptMissingView* missing = voice_->transcriptMissing();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isVisibleTo(&sheet));
    EXPECT_EQ(missing->text(), QStringLiteral("No words were found in the recording"));

    QPushButton* retry = nullptr;
    for (QPushButton* button : missing->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Transcribe again")) retry = button;
    }
    ASSERT_TRUE(retry);
    retry->click();
    EXPECT_TRUE(sheet.sheetModel().transcribing());
    EXPECT_FALSE(missing->isVisibleTo(&sheet));  // the transcription row shows instead
    EXPECT_TRUE(statusShows(QStringLiteral("Transcribing…")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet.sheetModel().transcribing(); }));

    // The named copy was transcribed; its text joins the phrase once and the issue is gone.
    ASSERT_EQ(recognizer_.recognized.size(), 1u);
    EXPECT_TRUE(recognizer_.recognized[0].endsWith(QStringLiteral("/voice-20260309-101500.m4a")))
        << recognizer_.recognized[0].toStdString();
    EXPECT_EQ(sheet.sheetModel().draft().text, QStringLiteral("Позвонить маме buy milk"));
    ASSERT_EQ(sheet.sheetModel().attachments().size(), 1u);
    EXPECT_EQ(sheet.sheetModel().attachments()[0].transcript, QStringLiteral("buy milk"));
    EXPECT_FALSE(sheet.sheetModel().attachments()[0].transcriptIssue);
    EXPECT_FALSE(missing->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("attachmentStatus"))->isVisibleTo(&sheet));
}

TEST_F(SheetVoiceTest, ALockedRecordingIsEndedFromTheBarWhichStandsInPlaceOfTheButtons) {
    widget_ = std::make_unique<NewEntrySheet>(*model_, NewEntrySheetModel::Options{}, environment());
    widget_->show();
    HoldToRecordButton* button = voice_->recordButton();
    auto* attachPhoto = widget_->findChild<QWidget*>("attachPhoto");
    ASSERT_NE(attachPhoto, nullptr);

    // A quick press locks the recording: the bar with its buttons, no attach buttons and no record button.
    quickPress(button);
    ASSERT_TRUE(voice_->capture().recordingLocked());
    EXPECT_TRUE(voice_->recordingBar()->isVisibleTo(widget_.get()));
    EXPECT_TRUE(voice_->recordingBar()->showsButtons());
    EXPECT_FALSE(attachPhoto->isVisibleTo(widget_.get()));
    EXPECT_FALSE(button->isVisibleTo(widget_.get()));

    // The bar's button throws the recording away: it does not read as the sheet's own Cancel beside it.
    QStringList shownTexts;
    for (const QAbstractButton* shown : widget_->findChildren<QAbstractButton*>()) {
        if (!shown->isVisibleTo(widget_.get()) || shown->text().isEmpty()) continue;
        EXPECT_FALSE(shownTexts.contains(shown->text())) << shown->text().toStdString() << " twice";
        shownTexts << shown->text();
    }
    QPushButton* cancel = nullptr;
    for (QPushButton* candidate : voice_->recordingBar()->findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Discard")) cancel = candidate;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    testsupport::settle();
    EXPECT_EQ(widget_->sheetModel().recorderPhase(), RecorderPhase::idle);
    EXPECT_FALSE(voice_->recordingBar()->isVisibleTo(widget_.get()));
    EXPECT_TRUE(attachPhoto->isVisibleTo(widget_.get()));
    EXPECT_TRUE(button->isVisibleTo(widget_.get()));
    EXPECT_TRUE(widget_->sheetModel().attachments().empty());
}

// A sheet destroyed while its locked recording is under way (the window closed, the application quitting) throws
// the recording away without touching the controls that went with it.
TEST_F(SheetVoiceTest, ASheetDestroyedDuringALockedRecordingThrowsItAway) {
    NewEntrySheet& sheet = showWith({});
    quickPress(voice_->recordButton());
    ASSERT_TRUE(voice_->capture().recordingLocked());
    ASSERT_EQ(sheet.sheetModel().recorderPhase(), RecorderPhase::recording);
    widget_.reset();
    testsupport::settle();
    const QStringList left =
        QDir(dir_.path()).entryList({QStringLiteral("*.m4a"), QStringLiteral("*.wav")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// The microphone delivers its first sample a moment after it opened: the sheet shows the recording (the red dot
// and the time) only from then on, so that nothing said once it shows is lost; a sheet closed before then leaves
// nothing recording and no file.
TEST_F(SheetVoiceTest, TheRecordingShowsOnceTheMicrophoneHearsAndNotForAClosedSheet) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed before the first sample" : "the first sample comes");
        devices_.sampled = false;
        NewEntrySheet& sheet = showWith({});
        quickPress(voice_->recordButton());
        for (int tick = 0; tick < 5; ++tick) {
            clock_.advance(100ms);
            testsupport::settle();
        }
        ASSERT_EQ(devices_.starts, closed ? 2 : 1);
        EXPECT_EQ(sheet.sheetModel().recorderPhase(), RecorderPhase::idle);
        EXPECT_FALSE(voice_->recordingBar()->isVisibleTo(&sheet));
        if (closed) sheet.reject();
        devices_.sampled = true;
        clock_.advance(100ms);
        testsupport::settle();
        VoiceRecorder& recorder = voice_->capture().recorder();
        if (!closed) {
            EXPECT_EQ(sheet.sheetModel().recorderPhase(), RecorderPhase::recording);
            EXPECT_TRUE(voice_->recordingBar()->isVisibleTo(&sheet));
            EXPECT_EQ(voice_->capture().elapsedText(), QStringLiteral("0:00"));
            voice_->capture().cancelRecording();
        } else {
            EXPECT_EQ(recorder.phase(), VoiceRecorder::Phase::idle);
            EXPECT_FALSE(recorder.isStarting());
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(devices_.paths.back()); }, 5000))
            << "the recording's file is left";
        widget_.reset();
        testsupport::settle();
    }
}

TEST_F(SheetVoiceTest, TheDragIsMeasuredOnTheScreenThoughTheButtonGrowsAsTheRecordingStarts) {
    widget_ = std::make_unique<NewEntrySheet>(*model_, NewEntrySheetModel::Options{}, environment());
    widget_->show();
    HoldToRecordButton* button = voice_->recordButton();
    const QPoint pressed = button->mapToGlobal(button->rect().center());
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    testsupport::settle();
    ASSERT_EQ(widget_->sheetModel().recorderPhase(), RecorderPhase::recording);
    const struct {
        int left;
        bool cancels;
    } cases[] = {{60, false}, {89, false}, {90, true}, {120, true}};
    for (const auto& drag : cases) {
        const QPoint at = pressed - QPoint(drag.left, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(button->mapFromGlobal(at)), QPointF(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &move);
        EXPECT_EQ(voice_->capture().dragCancels(), drag.cancels) << drag.left;
    }
    clock_.advance(1s);
    QTest::mouseRelease(button, Qt::LeftButton);
    testsupport::settle();
    EXPECT_EQ(widget_->sheetModel().recorderPhase(), RecorderPhase::idle);
    EXPECT_TRUE(widget_->sheetModel().attachments().empty());
}

TEST_F(SheetVoiceTest, TheHeldButtonFollowsADragToTheLeftAndGoesBackOnRelease) {
    widget_ = std::make_unique<NewEntrySheet>(*model_, NewEntrySheetModel::Options{}, environment());
    widget_->show();
    HoldToRecordButton* button = voice_->recordButton();
    RecordingBar* bar = voice_->recordingBar();
    const QPoint pressed = button->mapToGlobal(button->rect().center());
    const auto moveTo = [&](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(button->mapFromGlobal(at)), QPointF(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &move);
        testsupport::settle();
    };
    // Where the recording button rests (it grows as the recording starts) and where the bar stands.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    testsupport::settle();
    ASSERT_EQ(widget_->sheetModel().recorderPhase(), RecorderPhase::recording);
    const QRect rest = button->geometry();
    const QRect barPlace = bar->geometry();
    // Where the hint's text ends on the screen (centred in the label's contents).
    const auto hintRight = [&] {
        for (const QLabel* label : bar->findChildren<QLabel*>()) {
            if (label->text() != voice_->recordingBar()->hintText()) continue;
            const QRect contents = label->contentsRect();
            const int text = label->fontMetrics().horizontalAdvance(label->text());
            return label->mapToGlobal(QPoint(contents.center().x() + (text + 1) / 2, 0)).x();
        }
        ADD_FAILURE() << "no hint";
        return 0;
    };

    // Distances to the left of the press point (negative: to the right); the button never moves right. The
    // drags come one after the other in one press, back and forth.
    const struct {
        int left;
        int shift;
        bool cancels;
    } cases[] = {{10, -10, false}, {60, -60, false}, {89, -89, false}, {90, -90, true},  {150, -150, true},
                 {40, -40, false}, {-30, 0, false},  {0, 0, false},    {120, -120, true}};
    for (const auto& drag : cases) {
        moveTo(pressed - QPoint(drag.left, 0));
        EXPECT_EQ(voice_->capture().buttonShift(), drag.shift) << drag.left;
        EXPECT_EQ(button->geometry(), rest.translated(drag.shift, 0)) << drag.left;
        EXPECT_EQ(bar->geometry(), barPlace) << drag.left;
        EXPECT_EQ(voice_->capture().dragCancels(), drag.cancels) << drag.left;
        // The hint's text stays clear of the button.
        EXPECT_LE(hintRight(), button->mapToGlobal(QPoint(0, 0)).x()) << drag.left;
    }
    // Shifted, the button keeps its place when the row is laid out again.
    widget_->actionRow()->invalidate();
    widget_->actionRow()->activate();
    EXPECT_EQ(button->geometry(), rest.translated(-120, 0));

    // Let go 120 to the left: thrown away, and the button is back where it rests.
    clock_.advance(1s);
    QTest::mouseRelease(button, Qt::LeftButton);
    testsupport::settle();
    EXPECT_EQ(widget_->sheetModel().recorderPhase(), RecorderPhase::idle);
    EXPECT_TRUE(widget_->sheetModel().attachments().empty());
    EXPECT_EQ(button->shift(), 0);
    EXPECT_EQ(button->mapToGlobal(button->rect().center()), pressed);

    // A press dragged left but let go short of the cancel distance finishes the recording, the button back too.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    testsupport::settle();
    ASSERT_EQ(widget_->sheetModel().recorderPhase(), RecorderPhase::recording);
    moveTo(pressed - QPoint(70, 0));
    EXPECT_EQ(button->geometry(), rest.translated(-70, 0));
    clock_.advance(2s);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->shift(), 0);
    ASSERT_TRUE(voice_->capture().finishing().has_value());
    QCoro::waitFor(*voice_->capture().finishing());
    testsupport::settle();
    EXPECT_EQ(widget_->sheetModel().attachments().size(), 1u);
    // (The strip with the new voice note stands above the row now: only the row's height changed.)
    EXPECT_EQ(button->mapToGlobal(button->rect().center()).x(), pressed.x());
}

}  // namespace
}  // namespace tavlin
