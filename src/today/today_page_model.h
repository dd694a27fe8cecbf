#pragma once

#include "app/store_observation.h"
#include "platform/clock.h"
#include "records/day_note.h"
#include "records/local_date.h"
#include "scheduling/today.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tavlin {

class AppModel;

// Whether the person is signed in, as far as the today screen cares: before the account has loaded it is
// unknown, and the sign-in hint shows only when signed out.
enum class AccountPresence { unknown, signedOut, signedIn };

// The today screen's state and rules, without widgets: the day shown, its overdue, timed and all-day
// sections, the sign-in hint and the day note that saves itself 0.7 s after the last keystroke. It reads
// through store streams while shown and writes only through the application model. GUI thread only.
class TodayPageModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds noteDelay{700};
    static constexpr const char* signInHintKey = "today.signInHintDismissed";
    // The presence the account last answered on this device ("signedIn" or "signedOut").
    static constexpr const char* lastPresenceKey = "today.lastAccountPresence";

    explicit TodayPageModel(AppModel* model, Clock& clock = Clock::system(), QObject* parent = nullptr);
    // Has `model` read ahead the day a screen made now on `clock` opens on (`AppModel::readDayAhead`).
    static void readDayAhead(AppModel& model, Clock& clock = Clock::system());
    // Closing the screen saves a pending note.
    ~TodayPageModel() override;

    // The screen is shown: observes the day's occurrences and note, and watches for the date to change.
    void show();
    // The screen goes away: saves a pending note and stops observing.
    void hide();

    const LocalDate& day() const { return day_; }
    // The day as a title: wide weekday, day and wide month in the interface language.
    QString title() const;
    const TodaySections& sections() const { return shownSections_; }
    bool isEmpty() const {
        return shownSections_.overdue.empty() && shownSections_.timed.empty() && shownSections_.allDay.empty();
    }
    // Whether the sections have been read at least once. Until then the screen shows no sections and no
    // empty-day line: nothing is known about the day yet.
    bool isLoaded() const { return read_; }
    // The empty-day line: only once the day was read and has nothing.
    bool showsEmptyDay() const { return read_ && isEmpty(); }

    // The sign-in hint: only while signed out and not dismissed on this device.
    // `awaitAccountPresence`: the presence comes from an account that is still loading (reading the keyring can
    // take a tenth of a second). The presence it answered last on this device stands for it meanwhile; only when
    // it never answered here do the sections and the note wait for it (at most `presenceWait`). Either way the
    // first frame with them already has the hint's state, and nothing moves unless the answer differs from the
    // last one. An unknown presence does not replace the remembered one.
    static constexpr std::chrono::milliseconds presenceWait{500};
    void awaitAccountPresence();
    // The day was read and the hint's state is known (or no longer waited for): the content can show.
    bool isSettled() const { return read_ && !presenceTimer_; }
    void setAccountPresence(AccountPresence presence);
    bool showsSignInHint() const;
    void dismissSignInHint();

    // The note field. `editNote` is the person typing; `note` is what the field shows.
    const QString& note() const { return note_; }
    const QString& storedNote() const { return remoteNote_; }
    void editNote(const QString& text);
    void setNoteFocused(bool focused);
    bool isNoteFocused() const { return noteFocused_; }
    void submitNote() { flushNote(); }
    // Saves an edit at once, or, when the person has not edited since the stored note last matched the
    // field, takes the stored note into the field instead of writing stale text over it.
    void flushNote();
    // Moves to the new day when the date has changed: the pending note goes to the old day first.
    void advanceDay();

    // A list of the day's occurrences, split into the day's sections here.
    void applyOccurrences(const std::vector<Occurrence>& occurrences);
    // The day's sections, split off the GUI thread (the observation calls this).
    void applySections(TodaySections sections);

    // Row actions.
    static bool canReschedule(const Occurrence& occurrence);
    void reschedule(const Occurrence& occurrence);
    void toggleDone(const Occurrence& occurrence);

Q_SIGNALS:
    void sectionsChanged();
    void dayChanged();
    // The field's text was replaced by the model (stored note, day change), not by typing.
    void noteReplaced();
    void signInHintChanged();
    void noteFocusReleased();

private:
    static Calendar calendarOf(const Clock& clock);
    static LocalDate dayOf(const Clock& clock);
    Calendar calendar() const;
    Instant now() const;
    void observe();
    void applyStoredNote(const std::optional<DayNote>& note);
    void saveNote(const QString& text, const LocalDate& date);
    void setNote(const QString& text);

    QPointer<AppModel> model_;
    Clock& clock_;
    LocalDate day_;
    TodaySections shownSections_;
    QString note_;
    QString remoteNote_;
    bool noteFocused_ = false;
    bool edited_ = false;  // typed since the field last matched the stored note
    bool shown_ = false;
    bool read_ = false;
    std::unique_ptr<ClockTimer> saveTimer_;
    std::unique_ptr<ClockTimer> presenceTimer_;  // runs while the presence is awaited
    std::unique_ptr<ClockTimer> dayWatch_;
    AccountPresence presence_ = AccountPresence::unknown;
    bool presenceRemembered_ = false;  // `presence_` is the last answer, the account has not answered yet
    StoreObservation<TodaySections> sections_;
    StoreObservation<std::optional<DayNote>> storedNote_;
};

}  // namespace tavlin
