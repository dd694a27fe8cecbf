#pragma once

#include "entry/entry_draft.h"
#include "records/calendar.h"
#include "records/entity_id.h"
#include "records/instant.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tavlin {

class AppModel;

// Typed capture straight into the store, as the tray panel and `velmora add` do it: the phrase becomes an
// entry without a start, in the inbox unless it names a date or time, with its one reminder at the start.
namespace QuickCapture {

struct Result {
    enum class Status {
        ignored,  // nothing but whitespace, or no title left once the phrase is read
        saved,
        failed,  // the write failed (reported through the model) or there is no store
    };
    Status status = Status::ignored;
    QString confirmation;  // saved: "Добавлено во Входящие" or "Добавлено: <when>", in the chosen language
    std::optional<EntityID> itemId;
};

// The entry a phrase makes (trimmed of whitespace and newlines, read at `now`); none when nothing is left or
// the read phrase has no title.
std::optional<EntryDraft::Entry> prepare(const QString& phrase, const Calendar& calendar, Instant now);

// Stores a prepared entry; saved with its confirmation, or failed (reported through the model).
QCoro::Task<Result> write(AppModel* model, EntryDraft::Entry entry, Calendar calendar);

// Reads and stores the phrase. A failed write is reported through the model (console line and error message).
QCoro::Task<Result> capture(AppModel* model, QString phrase, Calendar calendar, Instant now);

}  // namespace QuickCapture

}  // namespace tavlin
