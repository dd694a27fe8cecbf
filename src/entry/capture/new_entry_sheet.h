#pragma once

#include "app/view_kit/unsaved_work.h"
#include "entry/capture/new_entry_sheet_model.h"

#include <QDialog>

#include <functional>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavlin {

class AttachmentStrip;
class ConflictSection;
class ConflictSectionModel;
class EntryChipsRow;
class FormFooterText;
class PhraseField;
class ScheduleFields;
class ScheduleFieldsModel;
class SheetConfirmButton;
template <class T>
class StoreObservation;

// The new-entry sheet: the composer (attachments, the phrase field, the attach buttons), the highlighted line,
// the chips with the footer, conflicts, kind, schedule and options. It binds a NewEntrySheetModel; Escape and
// the window's close button are refused while it holds content (only its own buttons close it then).
class NewEntrySheet : public QDialog, public UnsavedWork {
    Q_OBJECT
public:
    NewEntrySheet(AppModel& model, NewEntrySheetModel::Options options, NewEntryEnvironment environment,
                  QWidget* parent = nullptr);
    ~NewEntrySheet() override;

    NewEntrySheetModel& sheetModel() { return sheet_; }
    PhraseField* phraseField() const { return phrase_; }
    EntryChipsRow* chipsRow() const { return chips_; }
    // The highlighted line as shown (rich text: the phrase with the recognised parts coloured).
    QString highlightedHtml() const;
    // The row of attach buttons, where voice controls add their record button.
    QHBoxLayout* actionRow() const { return actions_; }
    // The composer's rows (attachments, phrase, action row), where voice controls add their recording bar.
    QVBoxLayout* composerRows() const { return composerRows_; }

    // The strip of attachments, where voice controls make the voice chips.
    AttachmentStrip* attachmentStrip() const { return strip_; }
    // Under the status line's transcription row: where voice controls put why a voice note has no transcript,
    // with the retry. The sheet shows it while a draft has a transcript issue and nothing is transcribed.
    QVBoxLayout* transcriptStatus() const { return transcriptStatus_; }

    // The voice controls: installed once at start-up by the subsystem that records, called for each new sheet
    // once its widgets exist. Without them the sheet has no record button.
    using VoiceControls = std::function<void(NewEntrySheet&)>;
    static void setVoiceControls(VoiceControls install);

    // The rows of the trigger section ("Напомнить по месту или в машине"): installed once at start-up by the
    // subsystem that owns place and car triggers, called for each new sheet while it is being made (its model
    // is ready; `parent` is the section). The rows edit the sheet's `triggers` (new ones refer to its
    // `newItemId`), which are saved with the entry.
    // Without them the section is left out.
    using TriggerRowsMaker = std::function<QWidget*(NewEntrySheet& sheet, QWidget* parent)>;
    static void setTriggerRows(TriggerRowsMaker make);
    // The rows the maker gave this sheet, or none.
    QWidget* triggerRows() const { return triggerRows_; }

    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Typed content: the end's question "Сохранить запись?" with "Сохранить" (while the sheet can be saved), "Не
    // сохранять" and "Вернуться к записи"; after a save or a discard the end goes on, a save that stores nothing
    // keeps the run. A save under way is waited for, and asked about only when it failed; a discard question
    // already open answers for the end.
    void letGo(std::function<void(bool)> done) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void retranslate();
    void askDiscard();
    void askAtEnd();
    // Enter, Ctrl+Enter and the save key: what the save button does, while it is on.
    void saveByKey();
    void openEditor(ChipEditorTarget target);
    void chooseFile();
    void choosePhoto();

    NewEntrySheetModel sheet_;
    bool syncing_ = false;
    // The end of the run waiting for this sheet, and whether it waits for a save under way first.
    std::function<void(bool)> letGo_;
    bool letGoAfterSave_ = false;
    bool savedForEnd_ = false;  // the save under way is the one the end's question chose
    QLabel* title_ = nullptr;
    SheetConfirmButton* save_ = nullptr;
    AttachmentStrip* strip_ = nullptr;
    PhraseField* phrase_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    QVBoxLayout* composerRows_ = nullptr;
    QToolButton* attachFile_ = nullptr;
    QToolButton* attachPhoto_ = nullptr;
    QLabel* highlighted_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* importStatus_ = nullptr;
    QWidget* transcribeStatus_ = nullptr;
    QLabel* importText_ = nullptr;
    QLabel* transcribeText_ = nullptr;
    QWidget* transcriptMissing_ = nullptr;
    QVBoxLayout* transcriptStatus_ = nullptr;
    QWidget* triggerSection_ = nullptr;  // the header, the rows' frame and the footer
    QLabel* triggerHeader_ = nullptr;
    QFrame* triggerFrame_ = nullptr;
    QWidget* triggerRows_ = nullptr;
    QLabel* triggerFooter_ = nullptr;
    QLabel* understoodHeader_ = nullptr;
    EntryChipsRow* chips_ = nullptr;
    QLabel* footer_ = nullptr;
    QPushButton* footerAction_ = nullptr;
    std::unique_ptr<ScheduleFieldsModel> conflictFields_;
    std::unique_ptr<ConflictSectionModel> conflicts_;
    ConflictSection* conflictSection_ = nullptr;
    QLabel* kindLabel_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
    std::unique_ptr<ScheduleFieldsModel> whenFields_;
    ScheduleFields* when_ = nullptr;
    QCheckBox* alarm_ = nullptr;
    QLabel* listLabel_ = nullptr;
    QComboBox* list_ = nullptr;
    std::unique_ptr<StoreObservation<std::vector<TavlinList>>> listObservation_;
    QDialog* editor_ = nullptr;
    QMessageBox* confirm_ = nullptr;
    bool shownOnce_ = false;
};

}  // namespace tavlin
