/*
 * Keeps the today screen's state for one date and passes it between the store, the clock and the
 * note field. show() starts the day watch and two streams, which deliver to applySections() and
 * applyStoredNote(); hide() stops them. Typed text goes through editNote() and a delayed
 * saveNote(), and counts as stored once the stream hands back the same text. Both streams are
 * opened for day_, so advanceDay() settles the old day's note before it changes the date and
 * observes again.
 */
#include "today/today_page_model.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/time_texts.h"
#include "store/occurrence_queries.h"
#include "store/shared_container.h"
#include "today/today_status.h"

namespace tavlin {

TodayPageModel::TodayPageModel(AppModel* model, Clock& clock, QObject* parent)
    : QObject(parent),
      model_(model),
      clock_(clock),
      day_(dayOf(clock)),
      sections_(model, this, [this](const TodaySections& sections) { applySections(sections); }),
      storedNote_(model, this, [this](const std::optional<DayNote>& note) { applyStoredNote(note); }) {}

TodayPageModel::~TodayPageModel() {
    flushNote();
}

void TodayPageModel::applyOccurrences(const std::vector<Occurrence>& occurrences) {
    applySections(Today::sections(occurrences, day_, calendar()));
}

void TodayPageModel::applySections(TodaySections sections) {
    shownSections_ = std::move(sections);
    read_ = true;
    Q_EMIT sectionsChanged();
}

void TodayPageModel::readDayAhead(AppModel& model, Clock& clock) {
    model.readDayAhead(dayOf(clock), calendarOf(clock));
}

Calendar TodayPageModel::calendarOf(const Clock& clock) {
    return Calendar(clock.timeZone());
}
LocalDate TodayPageModel::dayOf(const Clock& clock) {
    return LocalDate::fromInstant(instantOf(clock.now()), calendarOf(clock));
}
Calendar TodayPageModel::calendar() const {
    return calendarOf(clock_);
}
Instant TodayPageModel::now() const {
    return instantOf(clock_.now());
}

void TodayPageModel::show() {
    shown_ = true;
    if (!dayWatch_) {
        dayWatch_ = clock_.dayWatch();
        connect(dayWatch_.get(), &ClockTimer::fired, this, &TodayPageModel::advanceDay);
    }
    observe();
}

// The sections and read_ are left as they are, so on return the last sections show until the
// stream delivers again.
void TodayPageModel::hide() {
    flushNote();
    shown_ = false;
    dayWatch_.reset();
    sections_.stop();
    storedNote_.stop();
}

void TodayPageModel::observe() {
    // advanceDay() can run while hidden; it then only moves day_, and the next show() observes
    // that day.
    if (!shown_) return;
    const LocalDate day = day_;
    const Calendar calendar = this->calendar();
    // The day's occurrences are read and split into sections on the store's side; the GUI thread only
    // takes the sections.
    // What the start read ahead for this day, when it did (the first read then waits for it and reads only what
    // changed since).
    std::shared_ptr<OccurrenceQueries::KeptOneOffs> kept = model_ ? model_->takeDayReadAhead(day, calendar) : nullptr;
    // The read closure shares ownership of this object, so the same kept one-offs serve every read
    // of this stream.
    if (!kept) kept = OccurrenceQueries::keepOneOffs();
    sections_.observe(day.description(), [day, calendar, kept](const TavlinStore& store, Executor executor,
                                                               auto onValue, auto onError) {
        return store.observe<TodaySections>(
            [day, calendar, kept](Database& database) {
                return Today::sections(OccurrenceQueries::today(database, day, calendar, kept.get()), day, calendar);
            },
            std::move(executor), std::move(onValue), std::move(onError));
    });
    storedNote_.observe(
        day.description(), [day](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeDayNote(day, std::move(executor), std::move(onValue), std::move(onError));
        });
}

QString TodayPageModel::title() const {
    const Calendar calendar = this->calendar();
    return skeletonText("EEEEdMMMM", day_.startOfDay(calendar),
                        TextContext{LanguageState::shared().locale(), calendar});
}

namespace {

// How an answered presence is kept in the device's settings.
QString textOfPresence(AccountPresence presence) {
    // Anything but signedIn becomes "signedOut", so `unknown` must be kept out by the caller, as
    // setAccountPresence() does.
    return QString::fromLatin1(presence == AccountPresence::signedIn ? "signedIn" : "signedOut");
}

std::optional<AccountPresence> presenceOfText(const QString& text) {
    for (const AccountPresence presence : {AccountPresence::signedIn, AccountPresence::signedOut})
        if (text == textOfPresence(presence)) return presence;
    return std::nullopt;
}

}  // namespace

void TodayPageModel::awaitAccountPresence() {
    if (presence_ != AccountPresence::unknown) return;
    const QString last = SharedContainer::standardDefaults()->value(QString::fromLatin1(lastPresenceKey)).toString();
    if (const auto remembered = presenceOfText(last)) {
        presence_ = *remembered;
        presenceRemembered_ = true;
        Q_EMIT signInHintChanged();
        return;
    }
    presenceTimer_ = clock_.singleShot(presenceWait);
    // A keyring that does not answer (locked, waiting for its password) never keeps the day from showing.
    connect(presenceTimer_.get(), &ClockTimer::fired, this, [this] {
        // The timer is still emitting, so it must not be deleted here directly. Releasing it first
        // also empties presenceTimer_, which makes isSettled() stop waiting before the signal goes
        // out. The presence stays unknown, so no hint shows.
        presenceTimer_.release()->deleteLater();
        Q_EMIT signInHintChanged();
    });
}

void TodayPageModel::setAccountPresence(AccountPresence presence) {
    // The account says its presence at every change of its own: the settings are read only when it is new.
    if (presence == presence_ && !presenceRemembered_) return;
    if (presence == AccountPresence::unknown && presenceRemembered_) return;
    if (presence != AccountPresence::unknown) {
        presenceRemembered_ = false;
        presenceTimer_.reset();
        const QString text = textOfPresence(presence);
        const auto defaults = SharedContainer::standardDefaults();
        if (defaults->value(QString::fromLatin1(lastPresenceKey)).toString() != text)
            defaults->setValue(QString::fromLatin1(lastPresenceKey), text);
    }
    // An answer that only confirms the remembered presence ends here without a signal: remembered
    // signedOut, answered signedOut, nothing moves. While the wait timer runs presence_ is
    // unknown, so an answer that ends the wait always differs and gets past this line.
    if (presence == presence_) return;
    presence_ = presence;
    Q_EMIT signInHintChanged();
}

bool TodayPageModel::showsSignInHint() const {
    if (presence_ != AccountPresence::signedOut) return false;
    return !SharedContainer::standardDefaults()->value(QString::fromLatin1(signInHintKey), false).toBool();
}

void TodayPageModel::dismissSignInHint() {
    SharedContainer::standardDefaults()->setValue(QString::fromLatin1(signInHintKey), true);
    Q_EMIT signInHintChanged();
}

void TodayPageModel::setNote(const QString& text) {
    if (text == note_) return;
    note_ = text;
    Q_EMIT noteReplaced();
}

void TodayPageModel::applyStoredNote(const std::optional<DayNote>& note) {
    remoteNote_ = note ? note->text : QString();
    if (note_ == remoteNote_) edited_ = false;  // the field's text is stored
    // A focused field is not overwritten; the new text only waits in remoteNote_. If the field
    // shows an unedited "A" and the store sends "B", "A" stays until the focus leaves, when
    // flushNote() takes "B".
    if (!noteFocused_) setNote(remoteNote_);
}

void TodayPageModel::editNote(const QString& text) {
    if (text == note_) return;
    note_ = text;
    edited_ = true;
    saveTimer_.reset();
    // Typing back to the stored text leaves nothing to save: with "milk" stored, "milk!" starts
    // the timer, and deleting the "!" cancels it.
    if (text == remoteNote_) {
        edited_ = false;
        return;
    }
    // The timer keeps its own copy of text and day, so the save goes to the day the text was typed
    // on.
    const LocalDate day = day_;
    saveTimer_ = clock_.singleShot(noteDelay);
    connect(saveTimer_.get(), &ClockTimer::fired, this, [this, text, day] {
        saveTimer_.release()->deleteLater();
        saveNote(text, day);
    });
}

void TodayPageModel::setNoteFocused(bool focused) {
    if (focused == noteFocused_) return;
    noteFocused_ = focused;
    if (!focused) flushNote();
}

void TodayPageModel::flushNote() {
    saveTimer_.reset();
    if (note_ == remoteNote_) return;
    if (!edited_) {
        // Nothing typed here since the field matched the store: the stored note is newer.
        setNote(remoteNote_);
        return;
    }
    // edited_ stays set until applyStoredNote() sees the same text come back from the store.
    saveNote(note_, day_);
}

void TodayPageModel::saveNote(const QString& text, const LocalDate& date) {
    if (!model_) return;
    model_->perform([date, text](const TavlinStore& store) { store.setDayNote(date, text); });
}

void TodayPageModel::advanceDay() {
    const LocalDate today = LocalDate::fromInstant(now(), calendar());
    if (today == day_) return;
    // This has to come before day_ changes, because flushNote() saves under day_.
    flushNote();
    if (noteFocused_) {
        // Set directly, since setNoteFocused(false) would flush a second time; a later call from
        // the field then finds no change and returns.
        noteFocused_ = false;
        Q_EMIT noteFocusReleased();
    }
    // Stored text and edit mark are cleared with the field, so the old day's note cannot pass for
    // an edit of the new day and be saved under its date.
    remoteNote_.clear();
    edited_ = false;
    setNote(QString());
    day_ = today;
    Q_EMIT dayChanged();
    observe();
}

bool TodayPageModel::canReschedule(const Occurrence& occurrence) {
    return occurrence.status() != ItemStatus::done;
}

void TodayPageModel::reschedule(const Occurrence& occurrence) {
    // The rule is checked again here, so a done occurrence presents nothing whoever calls.
    if (model_ && canReschedule(occurrence)) model_->setPresented(Presented::reschedule(occurrence));
}

void TodayPageModel::toggleDone(const Occurrence& occurrence) {
    if (model_) model_->toggleDone(occurrence);
}

}  // namespace tavlin
