#pragma once

#include "app/busy_observation.h"
#include "app/store_observation.h"
#include "platform/clock.h"
#include "records/attachment.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/tavlin_list.h"
#include "scheduling/free_time.h"
#include "store/attachment_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

class AppModel;
class AttachmentFiles;

// The decision panels of the review card.
enum class ReviewPanel { remind, calendar, list };

// The entries skipped during this run of the application, shared by every review and only ever growing;
// kept in memory only, so a restart forgets them. GUI thread only.
namespace ReviewSession {
std::set<EntityID>& skipped();
}

// One quick choice of the remind panel: its title (a key of the string table) and its instant.
struct QuickReminder {
    const char* title;
    Instant date;
    bool operator==(const QuickReminder& other) const {
        return QString::fromUtf8(title) == QString::fromUtf8(other.title) && date == other.date;
    }
};

// The evening review of the inbox, one entry at a time, without widgets: the queue (oldest first, entries
// skipped earlier in this run last) kept in step with the inbox while open, the card's entry and progress,
// skipping, the four decisions with their panels (remind, calendar with busy time and free slots, list,
// keep as a note), writing a decision with its undo offer, and the end. GUI thread only; a decision being
// written when the review closes finishes on its own and keeps its undo offer.
class InboxReviewModel : public QObject {
    Q_OBJECT
public:
    static constexpr int lengthChoices[] = {15, 30, 45, 60, 90, 120, 180};

    InboxReviewModel(AppModel* model, Clock& clock = Clock::system(), std::optional<EntityID> startingAt = {},
                     std::optional<ReviewPanel> panel = {}, QObject* parent = nullptr);
    ~InboxReviewModel() override;

    // The review is shown: reads the inbox once for the queue and starts following it, its attachments and
    // the lists.
    void show();

    // The queue and the card.
    bool isLoaded() const { return queue_.has_value(); }
    const std::vector<Item>& queue() const;
    int index() const { return index_; }
    std::optional<Item> current() const;
    bool isFinished() const { return isLoaded() && !current(); }
    QString title() const;
    int progressValue() const { return index_; }
    int progressTotal() const { return std::max<int>(static_cast<int>(queue().size()), 1); }
    const InboxAttachments& attachments() const { return attachments_; }
    std::vector<Attachment> attachmentsOf(const EntityID& item) const;
    const std::vector<TavlinList>& lists() const { return lists_; }
    const std::set<EntityID>& decided() const { return decided_; }

    // The entry card's header symbol: by the kind, or by the first attachment's kind.
    static QString cardSymbol(const Item& item, const std::vector<Attachment>& attachments);
    // Whether the title is cut to two lines: a voice note's transcript shows it in full.
    static bool titleIsTranscript(const Item& item, const std::vector<Attachment>& attachments);
    // The file of a photo attachment in the file store; none when its hash is not 64 hexadecimal digits.
    static std::optional<QString> photoPath(const AttachmentFiles& files, const Attachment& attachment);
    // The creation instant as shown on the card (abbreviated weekday, day, abbreviated month, time).
    QString createdText(const Item& item) const;

    // The open panel (none: the decision buttons) and whether a decision is being written.
    std::optional<ReviewPanel> mode() const { return mode_; }
    bool isWorking() const { return working_; }
    // Keys 1 to 4 work only while the decision buttons are shown and enabled.
    bool acceptsDecisionKeys() const { return current() && !mode_ && !working_; }
    bool pressKey(int digit);
    void openRemind();
    void openCalendar();
    void openList();
    void back();

    // The decision buttons' detail lines.
    QString remindDetail() const;

    // Remind panel.
    Instant remindAt() const { return remindAt_; }
    void setRemindAt(Instant at);
    std::vector<QuickReminder> quickReminders() const;
    QString quickReminderDetail(const QuickReminder& choice) const;

    // Calendar panel.
    Instant start() const { return start_; }
    void setStart(Instant start);
    int minutes() const { return minutes_; }
    void setMinutes(int minutes);
    const BusyData& busy() const { return busy_; }
    // A new busy picture (as the busy observation delivers it): the first placement may follow.
    void setBusy(const BusyData& busy);
    bool isAutoPlaced() const { return autoPlaced_; }
    std::optional<Interval> freeWindow() const;
    std::vector<Interval> freeSlots() const;
    void placeOnFreeWindow();
    std::vector<BusyBlock> conflicts() const;
    // "Время занято: «A» и «B»", empty without conflicts.
    QString conflictText() const;
    // "Свободно: …" when a free window starts a minute or more away from the start.
    std::optional<QString> suggestionText() const;
    void takeSuggestion();
    // Whether "Время свободно" shows.
    bool showsTimeFree() const;
    QString slotText(const Interval& slot) const;

    // The decisions on the card's entry.
    void remind(const Item& item, Instant at);
    void keepAsNote(const Item& item);
    void schedule(const Item& item, Instant start, int minutes);
    void move(const Item& item, const TavlinList& list);
    // The title a list's row shows (the built-in birthdays list's name in the interface language).
    QString listTitle(const TavlinList& list) const;
    // "Новый список": asks the view to show the list editor; the entry is not moved.
    void requestNewList();
    bool isCreatingList() const { return creatingList_; }
    void setCreatingList(bool creating);

    void skip();
    void advance();
    // Keeps the queue in step with a delivered inbox list.
    void sync(const std::vector<Item>& items);
    // The queue after an inbox list arrives: the entries up to the current one stay, later ones stay while in
    // the inbox, and entries new to the queue (or back after an undone decision, taken out of `decided`) are
    // appended oldest first. `items` is newest first, as the store lists the inbox.
    static std::vector<Item> synced(const std::vector<Item>& queue, int index, const std::vector<Item>& items,
                                    std::set<EntityID>& decided);

    // The zone times are chosen and shown in, and the current instant (the model's clock).
    QTimeZone timeZone() const { return clock_.timeZone(); }
    Instant currentInstant() const { return now(); }

    // The default instants of the remind and calendar panels at `now`.
    static Instant defaultReminder(Instant now, const Calendar& calendar);
    static Instant defaultStart(Instant now, const Calendar& calendar);
    static std::vector<QuickReminder> quickReminders(Instant now, const Calendar& calendar);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void closeRequested();
    void creatingListChanged();

private:
    using Mutation = std::function<void(Item&)>;
    void apply(const Item& item, bool reminder, const QString& message, Mutation mutate);
    void observeBusy();
    Calendar calendar() const;
    Instant now() const;

    QPointer<AppModel> model_;
    Clock& clock_;
    std::optional<std::vector<Item>> queue_;
    int index_ = 0;
    InboxAttachments attachments_;
    std::vector<TavlinList> lists_;
    std::optional<ReviewPanel> mode_;
    Instant remindAt_;
    Instant start_;
    int minutes_ = 60;
    BusyData busy_;
    bool working_ = false;
    std::set<EntityID> decided_;
    bool autoPlaced_ = false;
    bool creatingList_ = false;
    bool shown_ = false;
    std::optional<EntityID> startItemId_;

    StoreObservation<std::vector<Item>> inbox_;
    StoreObservation<InboxAttachments> attachmentsObservation_;
    StoreObservation<std::vector<TavlinList>> listsObservation_;
    BusyObservation busyObservation_;
};

}  // namespace tavlin
