#include "media/sheet_voice.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "entry/capture/composer_widgets.h"
#include "entry/capture/new_entry_sheet.h"
#include "media/attachment_access.h"
#include "media/attachment_widgets.h"
#include "media/media_services.h"
#include "media/recording_bar.h"
#include "media/voice_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayoutItem>

#include <cmath>

namespace tavlin {

namespace {

RecorderPhase sheetPhase(VoiceRecorder::Phase phase) {
    switch (phase) {
        case VoiceRecorder::Phase::idle:
            return RecorderPhase::idle;
        case VoiceRecorder::Phase::recording:
            return RecorderPhase::recording;
        case VoiceRecorder::Phase::denied:
            return RecorderPhase::denied;
        case VoiceRecorder::Phase::failed:
            return RecorderPhase::failed;
    }
    return RecorderPhase::idle;
}

}  // namespace

SheetVoice::SheetVoice(NewEntrySheet& sheet, AudioDevices& devices, SpeechRecognizer& recognizer, Clock& clock,
                       QString recordingFolder)
    : QObject(&sheet),
      sheet_(sheet),
      recorder_(std::make_unique<VoiceRecorder>(devices, clock, std::move(recordingFolder))),
      transcription_(std::make_unique<TranscriptRun>(recognizer, [] { return LanguageState::shared().code(); })) {
    NewEntrySheetModel& model = sheet.sheetModel();
    capture_ = std::make_unique<VoiceCapture>(*this, *recorder_, *transcription_, clock, model.startVoice());

    button_ = new HoldToRecordButton(&sheet);
    button_->setObjectName(QStringLiteral("recordVoice"));
    button_->placeIn(*sheet.actionRow());
    bar_ = new RecordingBar(*capture_, &sheet);
    bar_->setObjectName(QStringLiteral("recordingBar"));
    bar_->hide();
    sheet.actionRow()->insertWidget(0, bar_, 1);
    button_->raise();  // dragged left, the button passes over the bar

    // Voice chips that play; why a voice note has no transcript, with the retry, in the status line.
    AppModel* app = &model.appModel();
    sheet.attachmentStrip()->setVoiceChipMaker([app](const AttachmentDraft& draft, QWidget* parent) -> QWidget* {
        return new VoiceChip(*app, draft, parent);
    });
    missing_ = new TranscriptMissingView(&sheet);
    missing_->setObjectName(QStringLiteral("transcriptMissing"));
    sheet.transcriptStatus()->addWidget(missing_);

    VoiceCapture* capture = capture_.get();
    connect(missing_, &TranscriptMissingView::retry, this, [this] {
        if (const std::optional<AttachmentDraft> draft = sheet_.sheetModel().transcriptRetryDraft()) {
            capture_->retranscribe(draft->id);
        }
    });
    const auto showMissing = [this] {
        const std::optional<AttachmentDraft> draft = sheet_.sheetModel().transcriptRetryDraft();
        missing_->set(draft ? draft->transcriptIssue : std::nullopt, false);
    };
    connect(&model, &NewEntrySheetModel::changed, this, showMissing);
    showMissing();
    connect(button_, &HoldToRecordButton::holdPressed, capture, &VoiceCapture::micPressed);
    connect(button_, &HoldToRecordButton::dragged, capture, &VoiceCapture::dragged);
    connect(button_, &HoldToRecordButton::holdReleased, capture, &VoiceCapture::micReleased);
    connect(button_, &HoldToRecordButton::activated, capture, &VoiceCapture::micActivated);
    connect(capture, &VoiceCapture::changed, this, &SheetVoice::sync);
    connect(recorder_.get(), &VoiceRecorder::phaseChanged, this, &SheetVoice::sync);
    // Discarding the entry (or closing the sheet) throws a recording under way away.
    model.setCancelRecording([capture] { capture->sheetClosed(); });
    connect(&sheet, &QDialog::finished, capture, &VoiceCapture::sheetClosed);
    sheet.installEventFilter(this);
    sync();
}

SheetVoice::~SheetVoice() {
    // Destroyed with the sheet's children, after the sheet's model and with the controls going too: only our own
    // recorder is touched here, and nothing hears of its ending.
    recorder_->disconnect();
    if (recorder_->phase() == VoiceRecorder::Phase::recording) recorder_->cancel();
}

void SheetVoice::provide() {
    NewEntrySheet::setVoiceControls([](NewEntrySheet& sheet) {
        new SheetVoice(sheet, MediaServices::devices(), MediaServices::recognizer(), MediaServices::clock(),
                       MediaServices::recordingFolder());
    });
}

bool SheetVoice::eventFilter(QObject* watched, QEvent* event) {
    // A voice-mode sheet starts its locked recording when it first shows.
    if (watched == &sheet_ && event->type() == QEvent::Show) capture_->sheetShown();
    return QObject::eventFilter(watched, event);
}

void SheetVoice::sync() {
    NewEntrySheetModel& model = sheet_.sheetModel();
    const bool recording = recorder_->phase() == VoiceRecorder::Phase::recording;
    model.setRecorderPhase(sheetPhase(recorder_->phase()));
    model.setTranscribing(capture_->transcribing());
    button_->setRecording(recording);
    button_->setEnabled(!capture_->transcribing() || recording);
    // While recording, the bar takes the place of the attachment buttons (the row's spacer gives it the width),
    // and a locked recording has no record button: the bar's buttons end it.
    QHBoxLayout* row = sheet_.actionRow();
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (item->spacerItem())
            row->setStretch(i, recording ? 0 : 1);
        else if (item->widget() && item->widget() != bar_ && item->widget() != button_)
            item->widget()->setVisible(!recording);
    }
    bar_->setVisible(recording);
    button_->setVisible(!(recording && capture_->recordingLocked()));
    // Held and dragged left, the button follows the drag; the drag is measured on the screen, so moving the
    // button does not change it.
    button_->setShift(static_cast<int>(std::lround(capture_->buttonShift())));
    // The hint keeps clear of the button passing over the bar, with a gap of 8.
    const int buttonLeft = bar_->mapFromGlobal(button_->mapToGlobal(QPoint(0, 0))).x();
    bar_->setCovered(button_->shift() != 0 && bar_->isVisible() ? bar_->width() - buttonLeft + 8 : 0);
}

QString SheetVoice::phrase() const {
    return sheet_.sheetModel().draft().text;
}

void SheetVoice::setPhrase(const QString& phrase) {
    sheet_.sheetModel().setText(phrase);
}

std::vector<AttachmentDraft>& SheetVoice::attachments() {
    working_ = sheet_.sheetModel().attachments();
    return working_;
}

void SheetVoice::attachmentsChanged() {
    sheet_.sheetModel().setAttachments(working_);
}

QCoro::Task<std::optional<StoredFile>> SheetVoice::importInBackground(
    std::function<StoredFile(const AttachmentFiles&)> work) {
    return sheet_.sheetModel().importInBackground(std::move(work));
}

QCoro::Task<QString> SheetVoice::namedCopy(AttachmentDraft draft) {
    // The model's copy under the note's own name (fetched first when the file is missing here).
    QCoro::Task<QString> copying = AttachmentAccess::namedCopy(
        sheet_.sheetModel().appModel(), AttachmentRef{draft.file.sha256, draft.filename, draft.mime});
    const QString path = co_await copying;
    co_return path;
}

QString SheetVoice::stamp() const {
    const NewEntrySheetModel& model = sheet_.sheetModel();
    return NewEntrySheetModel::stamp(model.environment().clock(), model.calendar());
}

void SheetVoice::report(const std::exception_ptr& error) {
    sheet_.sheetModel().appModel().report(error);
}

void SheetVoice::showMessage(const QString& message) {
    sheet_.sheetModel().appModel().setErrorMessage(message);
}

}  // namespace tavlin
