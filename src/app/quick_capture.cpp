#include "app/quick_capture.h"

#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "entry/entry_draft.h"

#include <QPointer>

namespace tavlin::QuickCapture {

QCoro::Task<Result> capture(AppModel* target, QString phrase, Calendar calendar, Instant now) {
    QPointer<AppModel> model = target;
    const QString trimmed = phrase.trimmed();
    if (trimmed.isEmpty() || !model) co_return Result{};
    EntryDraft draft(std::nullopt, calendar);
    draft.text = trimmed;
    const EntryDraft::Resolved resolved = draft.resolved(now, calendar);
    if (resolved.title.isEmpty()) co_return Result{};
    const EntryDraft::Entry entry = resolved.entry(resolved.title, std::nullopt, calendar, now);
    // The reminder engine is asked to allow its permission prompt here once it exists.

    const Item item = entry.item;
    const std::vector<Reminder> reminders = entry.reminders;
    // Named locals only: no temporaries live across the suspension.
    StoreOperation operation = [item, reminders](const TavlinStore& store) { store.createItem(item, reminders, {}); };
    const bool written = co_await model->run(std::move(operation));
    if (!written) co_return Result{Result::Status::failed, {}, std::nullopt};
    const QString confirmation =
        item.inInbox ? localized("Добавлено во Входящие")
                     : localized("Добавлено: %1", timingDescription(item.timing, item.durationMin,
                                                                    TextContext{LanguageState::shared().locale(), calendar}));
    co_return Result{Result::Status::saved, confirmation, item.id};
}

}  // namespace tavlin::QuickCapture
