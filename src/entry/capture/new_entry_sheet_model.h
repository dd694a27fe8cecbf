#pragma once

#include "entry/capture/attachment_draft.h"
#include "entry/capture/chip_editor_model.h"
#include "entry/entry_draft.h"
#include "records/calendar.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/tavlin_list.h"
#include "records/trigger_reminder.h"
#include "schedule_editors/schedule_draft.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

class AppModel;

// Where the sheet reads the time, the calendar and new identifiers: the system's in the application, fixed
// ones in tests.
struct NewEntryEnvironment {
    std::function<Instant()> clock;
    Calendar calendar = Calendar::utc();
    EntityIdGenerator newId = &EntityID::generate;

    static NewEntryEnvironment system();
};

// The last resolution of a draft, kept so that redrawing the sheet with an unchanged draft, instant and calendar
// does not read the phrase again. GUI thread.
class ParseCache {
public:
    // The cached value when draft, instant and calendar equal the last ones; otherwise resolves and keeps it.
    const EntryDraft::Resolved& lookup(const EntryDraft& draft, Instant now, const Calendar& calendar);
    // How many times `lookup` resolved a draft (the cache missed).
    int resolutions() const { return resolutions_; }

private:
    struct Key {
        EntryDraft draft;
        Instant now;
        Calendar calendar;
    };
    std::optional<Key> key_;
    std::optional<EntryDraft::Resolved> value_;
    int resolutions_ = 0;
};

// The voice recorder's phase as the sheet sees it; the recorder itself sets it.
enum class RecorderPhase { idle, recording, denied, failed };

// A recognised span of the phrase, as the highlighted line marks it.
struct PhraseHighlight {
    TextRange range;
    bool alarm = false;  // drawn in the alarm colour; every other part in the accent colour
    bool operator==(const PhraseHighlight&) const = default;
};

// The new-entry sheet: one entry being captured (a phrase, the parts switched off or overridden, attachments,
// place and car triggers, the list) and everything derived from it, saving and discarding. The widget binds it;
// nothing is stored until `save`. GUI thread.
class NewEntrySheetModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::optional<EntityID> listId;
        std::optional<Instant> start;
        QString text;
        std::vector<AttachmentDraft> attachments;
        bool startVoice = false;
        std::optional<ItemKind> kind;
    };

    // What the line under the chips says, the first that applies.
    enum class Footer {
        none,
        microphoneDenied,  // "Нет доступа к микрофону."
        pastTime,  // "Это время сегодня уже прошло", with "Перенести на завтра"
        recordingFailed,  // "Не удалось начать запись"
        inbox,            // "Без даты запись попадёт во Входящие заметкой"
    };

    NewEntrySheetModel(AppModel& model, Options options, NewEntryEnvironment environment, QObject* parent = nullptr);
    ~NewEntrySheetModel() override;

    AppModel& appModel() const { return model_; }
    const NewEntryEnvironment& environment() const { return environment_; }
    const Calendar& calendar() const { return environment_.calendar; }

    // The draft; chips, editors and options write it back whole. A changed text renews `now` and, when the text
    // becomes empty, brings back every switched-off part.
    const EntryDraft& draft() const { return draft_; }
    void setDraft(EntryDraft draft);
    void setText(const QString& text);

    // The draft resolved at `now` (the instant of the last change of the phrase), through the parse cache.
    const EntryDraft::Resolved& resolved();
    const ParseCache& parseCache() const { return parseCache_; }
    Instant now() const { return now_; }

    // The title the entry is saved with: the resolved one; else "Будильник" for an alarm at a time; else by the
    // first attachment: "Голосовая заметка", "Фото" or the file's name; else empty.
    QString title();
    // The sheet holds something closing it would lose (text, attachments, triggers, a recording, a
    // transcription or an import under way).
    bool hasContent() const;
    // "Сохранить" is enabled.
    bool canSave();
    // The recognised parts of `parsed` that lie inside the current text, in fragment order.
    std::vector<PhraseHighlight> highlighted(const ParsedPhrase& parsed) const;

    // The footer for the current resolution, the past-time test against the clock read now.
    Footer footer();
    static QString footerText(Footer footer);
    // "Перенести на завтра": the day override becomes tomorrow; everything else stays.
    void moveToTomorrow();

    // Saving: the item with its reminders and attachments in one operation, then each trigger in list order,
    // then the sheet closes (`dismissRequested`). A failure is reported and leaves the sheet open; saving again
    // resumes after what was already stored.
    void save();
    QCoro::Task<void> saveAndWait();
    bool saving() const { return saving_; }
    // Closing without storing: a recording under way is cancelled first.
    void discard();
    // The cancel button: closes at once without content, otherwise asks (`confirmingDiscard`).
    void cancel();
    bool confirmingDiscard() const { return confirmingDiscard_; }
    void setConfirmingDiscard(bool on);
    // Whether the window may close by itself (Escape, the title bar): only without content.
    bool mayCloseByItself() const { return !hasContent(); }

    // The chip editor shown, if any.
    const std::optional<ChipEditorTarget>& editing() const { return editing_; }
    void setEditing(std::optional<ChipEditorTarget> target);

    const std::optional<EntityID>& listId() const { return listId_; }
    // A change of list; the birthdays list turns the entry into a yearly whole-day reminder.
    void setListId(std::optional<EntityID> listId);
    const std::vector<TavlinList>& lists() const { return lists_; }
    void setLists(std::vector<TavlinList> lists);

    const std::vector<AttachmentDraft>& attachments() const { return attachments_; }
    void appendAttachment(AttachmentDraft draft);
    void removeAttachment(const EntityID& id);
    // All drafts at once (the voice controls write a voice draft's transcript back this way).
    void setAttachments(std::vector<AttachmentDraft> drafts);
    // The draft the attachment status offers to transcribe again: the last one that says why it has no
    // transcript; none while a transcription runs.
    std::optional<AttachmentDraft> transcriptRetryDraft() const;
    // The place and car triggers saved with the entry (they refer to `newItemId`).
    const std::vector<TriggerReminder>& triggers() const { return triggers_; }
    void setTriggers(std::vector<TriggerReminder> triggers);
    const EntityID& newItemId() const { return newItemId_; }

    // Recording and transcription, as the voice controls report them.
    RecorderPhase recorderPhase() const { return recorderPhase_; }
    void setRecorderPhase(RecorderPhase phase);
    bool transcribing() const { return transcribing_; }
    void setTranscribing(bool on);
    // Cancels a recording under way (stops it and deletes its file); installed by the voice controls.
    void setCancelRecording(std::function<void()> cancel) { cancelRecording_ = std::move(cancel); }
    bool startVoice() const { return startVoice_; }

    // Attachment imports under way.
    int importing() const { return importing_; }
    // Runs `work` on the file store off the GUI thread, counted in `importing`; the stored file, or none after
    // reporting the error (also without a file store).
    QCoro::Task<std::optional<StoredFile>> importInBackground(std::function<StoredFile(const AttachmentFiles&)> work);
    // A paste: each image stored and added as a photo "photo-<stamp>.<ext>", each file imported under its name.
    void addPasted(const PastedContent& content);
    // A file chosen in the file dialog: imported under its own name; a photo when its type is an image.
    void addFile(const QString& path);
    // A photo chosen in the photo dialog: imported as "photo-<stamp>.<ext of its type>".
    void addPhoto(const QString& path);
    // The awaitable forms of the three, for the tests and the voice controls.
    QCoro::Task<void> addImage(PastedImage image);
    QCoro::Task<void> importPath(QString path, bool asPhoto);
    // The file-name stamp of new attachments: local "yyyyMMdd-HHmmss".
    static QString stamp(Instant instant, const Calendar& calendar);

    // Kind, schedule and options.
    void chooseKind(ItemKind kind);
    // The schedule the conflict section moves: the resolved timing (with a task's duration).
    ScheduleDraft scheduleDraft();
    void setScheduleDraft(const ScheduleDraft& value);
    // The schedule fields' form: day and time of the resolution, the resolved duration (60 without one).
    ScheduleDraft whenDraft();
    void setWhenDraft(const ScheduleDraft& value);
    bool showsScheduleFields();
    bool showsAlarmSwitch();
    void setAlarm(bool on);
    // The task's interval that conflicts are computed for, and the instant busy time is observed around.
    std::optional<Interval> conflictInterval();
    std::optional<Instant> busyAnchor();

    bool phraseFocused() const { return phraseFocused_; }
    void setPhraseFocused(bool focused);

    // The birthdays list's rule: yearly, interval 1, no end.
    static RRule birthdaysRule();

Q_SIGNALS:
    void changed();
    void dismissRequested();

private:
    void touch();

    AppModel& model_;
    NewEntryEnvironment environment_;
    EntryDraft draft_;
    std::optional<EntityID> listId_;
    std::vector<TavlinList> lists_;
    bool saving_ = false;
    std::optional<ChipEditorTarget> editing_;
    std::vector<AttachmentDraft> attachments_;
    std::vector<TriggerReminder> triggers_;
    EntityID newItemId_;
    RecorderPhase recorderPhase_ = RecorderPhase::idle;
    bool transcribing_ = false;
    int importing_ = 0;
    Instant now_;
    bool phraseFocused_ = false;
    bool startVoice_ = false;
    bool confirmingDiscard_ = false;
    ParseCache parseCache_;
    std::function<void()> cancelRecording_;
    // What a failed save already stored: the item, and the triggers added after it.
    bool itemStored_ = false;
    std::vector<EntityID> storedTriggers_;
};

}  // namespace tavlin
