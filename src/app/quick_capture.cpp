/*
 * Turns a typed phrase into a stored item. capture() chains the two steps: prepare() parses the
 * phrase without touching the store, and write() saves the entry through the model and words the
 * confirmation. An unusable phrase ends before write() with the default status, ignored.
 */
#include "app/quick_capture.h"

#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "entry/entry_draft.h"

#include <QPointer>

namespace tavlin::QuickCapture {

std::optional<EntryDraft::Entry> prepare(const QString& phrase, const Calendar& calendar, Instant now) {
    const QString trimmed = phrase.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    EntryDraft draft(std::nullopt, calendar);
    draft.text = trimmed;
    const EntryDraft::Resolved resolved = draft.resolved(now, calendar);
    if (resolved.title.isEmpty()) return std::nullopt;
    return resolved.entry(resolved.title, std::nullopt, calendar, now);
}

QCoro::Task<Result> write(AppModel* target, EntryDraft::Entry entry, Calendar calendar) {
    // Tracks the model weakly; a null target is reported as failed before the entry is used.
    QPointer<AppModel> model = target;
    if (!model) co_return Result{Result::Status::failed, {}, std::nullopt};
    // A phrase with a time brings a reminder: the engine may now ask whether to notify, or it is never armed.
    if (!entry.reminders.empty()) {
        if (ReminderEngine* engine = model->engine()) engine->allowPermissionPrompts();
    }
    // The operation captures its own copies, so it does not depend on this frame, and item stays
    // available for the confirmation after the wait.
    const Item item = entry.item;
    const std::vector<Reminder> reminders = entry.reminders;
    // Named locals only: no temporaries live across the suspension.
    StoreOperation operation = [item, reminders](const TavlinStore& store) { store.createItem(item, reminders, {}); };
    const bool written = co_await model->run(std::move(operation));
    if (!written) co_return Result{Result::Status::failed, {}, std::nullopt};
    // Worded only after a successful write, in the locale chosen at that moment; the timing text
    // uses the caller's calendar.
    const QString confirmation =
        item.inInbox
            ? localized("Добавлено во Входящие")
            : localized("Добавлено: %1", timingDescription(item.timing, item.durationMin,
                                                           TextContext{LanguageState::shared().locale(), calendar}));
    co_return Result{Result::Status::saved, confirmation, item.id};
}

// The phrase and calendar are taken by value because a coroutine's reference parameters could
// dangle once it suspends.
QCoro::Task<Result> capture(AppModel* model, QString phrase, Calendar calendar, Instant now) {
    std::optional<EntryDraft::Entry> entry = prepare(phrase, calendar, now);
    if (!entry || !model) co_return Result{};
    QCoro::Task<Result> writing = write(model, std::move(*entry), calendar);
    const Result result = co_await writing;
    co_return result;
}

}  // namespace tavlin::QuickCapture
