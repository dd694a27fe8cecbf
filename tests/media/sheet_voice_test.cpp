#include "media/sheet_voice.h"

#include "entry/capture/capture_fixture.h"
#include "entry/capture/composer_widgets.h"
#include "entry/capture/new_entry_sheet.h"
#include "entry/capture/phrase_field.h"
#include "media/recording_bar.h"
#include "media_fakes.h"
#include "platform/manual_clock.h"

#include <QApplication>
#include <QCoroTask>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    }
    void TearDown() override {
        NewEntrySheet::setVoiceControls({});
        widget_.reset();
        CaptureFixture::TearDown();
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

TEST_F(SheetVoiceTest, ALockedRecordingIsEndedFromTheBarWhichStandsInPlaceOfTheButtons) {
    widget_ = std::make_unique<NewEntrySheet>(*model_, NewEntrySheetModel::Options{}, environment());
    widget_->show();
    HoldToRecordButton* button = voice_->recordButton();
    auto* attachPhoto = widget_->findChild<QWidget*>("attachPhoto");
    ASSERT_NE(attachPhoto, nullptr);

    // A quick press locks the recording: the bar with its buttons, no attach buttons and no record button.
    QTest::mousePress(button, Qt::LeftButton);
    testsupport::settle();
    clock_.advance(200ms);
    QTest::mouseRelease(button, Qt::LeftButton);
    testsupport::settle();
    ASSERT_TRUE(voice_->capture().recordingLocked());
    EXPECT_TRUE(voice_->recordingBar()->isVisibleTo(widget_.get()));
    EXPECT_TRUE(voice_->recordingBar()->showsButtons());
    EXPECT_FALSE(attachPhoto->isVisibleTo(widget_.get()));
    EXPECT_FALSE(button->isVisibleTo(widget_.get()));

    QPushButton* cancel = nullptr;
    for (QPushButton* candidate : voice_->recordingBar()->findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Cancel")) cancel = candidate;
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

}  // namespace
}  // namespace tavlin
