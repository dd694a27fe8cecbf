/*
 * Holds what the tray popup shows and turns it into texts, with signals when a held value changes.
 * setLists stores shortened copies that groups reads later; times are formatted only when groups
 * runs, so they follow the clock at that call. Typed text goes through save, which starts a write
 * that can end after the method has returned; a panel that still exists then emits captureFinished
 * as the last signal. Capture works only while the model has a store.
 */
#include "app/tray_panel_model.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/quick_capture.h"
#include "app/quick_entry_router.h"
#include "app/time_texts.h"
#include "records/local_date.h"
#include "store/tavlin_store.h"

#include <QPointer>

#include <algorithm>

namespace tavlin {

TrayPanelModel::Environment TrayPanelModel::defaultEnvironment(std::function<void()> showWindow) {
    return {[] { return Calendar::system(); }, [] { return TavlinStore::systemClock()(); }, std::move(showWindow)};
}

TrayPanelModel::TrayPanelModel(AppModel& model, Environment environment, QObject* parent)
    : QObject(parent), model_(model), environment_(std::move(environment)) {}

void TrayPanelModel::setLists(const std::vector<Occurrence>& overdue, const std::vector<Occurrence>& upcoming) {
    const auto shown = [](const std::vector<Occurrence>& list) {
        // The cap keeps the end iterator inside a short list: 3 entries give 3 rows, while 1000
        // give 5 rows with count still 1000.
        const auto end = list.begin() + std::min<ptrdiff_t>(ptrdiff_t(list.size()), rowsPerGroup);
        return Shown{int(list.size()), std::vector<Occurrence>(list.begin(), end)};
    };
    overdue_ = shown(overdue);
    upcoming_ = shown(upcoming);
    Q_EMIT listsChanged();
}

std::optional<QString> TrayPanelModel::when(const ItemTiming& timing, Instant now, const Calendar& calendar,
                                            const QString& locale) {
    const TextContext context{locale, calendar};
    switch (timing.kind()) {
        case ItemTiming::Case::none:
            return std::nullopt;
        case ItemTiming::Case::allDay:
            // The date becomes an instant in the same calendar that the context formats with, so
            // the day cannot shift. An all-day entry shows its date even when that is today.
            return skeletonText("dMMM", timing.asAllDay()->date.startOfDay(calendar), context);
        case ItemTiming::Case::at: {
            const Instant at = timing.asAt()->instant;
            // With now at 10:00 on 5 May, an instant at 18:30 that day shows its time, and one on
            // 4 May shows day and month, so older overdue rows can be told apart.
            return skeletonText(calendar.isSameDay(at, now) ? "jmm" : "dMMM", at, context);
        }
    }
    return std::nullopt;
}

std::vector<TrayPanelModel::Group> TrayPanelModel::groups() const {
    // Clock, calendar and locale are read once, so both groups judge "today" by the same moment
    // even if midnight passes during the loop.
    const Instant now = environment_.now();
    const Calendar calendar = environment_.calendar();
    const QString locale = LanguageState::shared().locale();
    std::vector<Group> shown;
    auto add = [&](const char* key, bool overdue, const Shown& list) {
        if (list.count == 0) return;
        Group group{key, overdue, list.count, {}, std::nullopt};
        for (const Occurrence& occurrence : list.first)
            group.rows.push_back(
                {occurrence.id(), occurrence.stored().title, when(occurrence.timing, now, calendar, locale)});
        // Twelve entries give five rows and a remainder of 7; exactly five give no such line.
        if (group.count > rowsPerGroup) group.more = localized("и ещё %1", QString::number(group.count - rowsPerGroup));
        shown.push_back(std::move(group));
    };
    add("Просрочено", true, overdue_);
    add("Сегодня дальше", false, upcoming_);
    return shown;
}

QString TrayPanelModel::toolTip() const {
    if (overdue_.count == 0) return QStringLiteral("Velmora");
    return QStringLiteral("Velmora — ") + localized("Просрочено: %1", QString::number(overdueCount()));
}

bool TrayPanelModel::captureEnabled() const {
    return model_.store() != nullptr;
}

std::optional<QString> TrayPanelModel::startupMessage() const {
    return model_.store() ? std::nullopt : model_.startupError();
}

void TrayPanelModel::setText(const QString& text) {
    // Setting an equal text emits nothing, so a view that writes the field back on textChanged
    // does not start a loop.
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged();
}

bool TrayPanelModel::canSend() const {
    if (!captureEnabled()) return false;
    for (QChar c : text_) {
        if (c != u' ' && c != u'\t') return true;
    }
    return false;
}

void TrayPanelModel::save() {
    if (!captureEnabled()) return;
    const Calendar calendar = environment_.calendar();
    std::optional<EntryDraft::Entry> entry = QuickCapture::prepare(text_, calendar, environment_.now());
    if (!entry) return;  // nothing to store: the text stays as typed
    // The phrase is copied before the field is cleared, because a failed write needs it again.
    const QString phrase = text_;
    setText(QString());
    // The lambda captures nothing and takes its values as parameters: those are kept in the
    // coroutine's frame, whereas captures would die with the temporary lambda at the end of this
    // statement.
    [](QPointer<TrayPanelModel> panel, AppModel* model, EntryDraft::Entry prepared, Calendar cal,
       QString typed) -> QCoro::Task<void> {
        QCoro::Task<QuickCapture::Result> writing = QuickCapture::write(model, std::move(prepared), cal);
        const QuickCapture::Result result = co_await writing;
        // The panel can be destroyed during the write; the QPointer is then null and no member may
        // be touched.
        if (!panel) co_return;
        if (result.status == QuickCapture::Result::Status::saved) {
            panel->saved_ = result.confirmation;
            Q_EMIT panel->savedChanged();
        } else if (panel->text_.isEmpty()) {
            // The write failed: the phrase goes back to the field instead of being lost.
            panel->setText(typed);
        }
        Q_EMIT panel->captureFinished();
    }(this, &model_, std::move(*entry), calendar, phrase);
}

void TrayPanelModel::opened() {
    Q_EMIT focusRequested();
    // savedChanged is emitted only if there was a confirmation to remove.
    if (saved_) {
        saved_.reset();
        Q_EMIT savedChanged();
    }
}

void TrayPanelModel::newEntry() {
    QuickEntryRouter::send(QuickEntryMode::text);
    if (environment_.showWindow) environment_.showWindow();
}

void TrayPanelModel::openWindow() {
    if (environment_.showWindow) environment_.showWindow();
}

}  // namespace tavlin
