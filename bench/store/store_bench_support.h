#pragma once

// Helpers shared by the store benchmarks: timing, raw SQLite checks and the stored forms of values.
#include <QElapsedTimer>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <vector>

#include "median.h"
#include "records/calendar.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/iso8601.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/reminder.h"
#include "records/tavlin_list.h"
#include "store/item_writes.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin::bench {

// Seconds per call of `body` (given the call's index when it takes one), called `count` times.
template <class F>
double timed(int count, F&& body) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if constexpr (std::is_invocable_v<F&, int>)
            body(i);
        else
            body();
    }
    return double(timer.nsecsElapsed()) / 1e9 / count;
}

// Stops the program on a failed raw SQLite call.
inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// An instant as the store writes it into a column: "yyyy-MM-dd HH:mm:ss.SSS" in UTC.
inline QString columnInstant(Instant instant) {
    QString text = *ISO8601::format(instant, true);
    text.chop(1);
    text[10] = u' ';
    return text;
}

// A fixed identifier numbered n.
inline EntityID idNumber(int64_t n) {
    return *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Binds a text as UTF-8 (copied by SQLite).
// Lists "Список 1" … "Список <count>" with the identifiers idNumber(900000 + k), in that order.
inline void createNumberedLists(const TavlinStore& store, int count) {
    for (int l = 0; l < count; ++l) {
        TavlinList list;
        list.id = idNumber(900000 + l);
        list.title = QStringLiteral("Список %1").arg(l + 1);
        list.sort = l;
        store.createList(list);
    }
}

// `count` entries as a person's store holds them after some years of use, with the identifiers idNumber(i + 1), in
// one transaction: where `early` answers false, 40 % notes in the inbox, 45 % on a later day (within a year) with a
// reminder ten minutes before (one in twenty of them a weekly series), 13 % overdue tasks and the rest done; every
// reminder has the identifier idNumber(500000 + i).
inline void writePersonEntries(const TavlinStore& store, const Calendar& calendar, int count, int listCount,
                               const std::function<bool(Item&, int, const LocalDate&)>& early) {
    const Instant at = store.now();
    const LocalDate today = LocalDate::fromInstant(at, calendar);
    const QString zone = calendar.timeZoneIdentifier();
    store.write([&](Database& db) {
        for (int i = 0; i < count; ++i) {
            Item item;
            item.id = idNumber(i + 1);
            item.kind = ItemKind::task;
            item.title = QStringLiteral("Запись номер %1 с заголовком средней длины").arg(i);
            bool remind = false;
            if (!early(item, i, today)) {
                const int share = i % 100;
                if (share < 40) {
                    item.kind = ItemKind::note;
                    item.inInbox = true;
                } else if (share < 85) {
                    item.listId = idNumber(900000 + i % listCount);
                    const LocalDate day = today.adding(1 + (i * 7) % 365, calendar);
                    item.timing = ItemTiming::at(day.startOfDay(calendar) + 3600.0 * (8 + i % 12), zone);
                    if (share % 20 == 0) item.rrule = QStringLiteral("FREQ=WEEKLY");
                    remind = true;
                } else if (share < 98) {
                    item.listId = idNumber(900000 + i % listCount);
                    item.timing = ItemTiming::allDay(today.adding(-1 - i % 60, calendar));
                } else {
                    item.listId = idNumber(900000 + i % listCount);
                    item.timing = ItemTiming::allDay(today.adding(-1 - i % 300, calendar));
                    item.status = ItemStatus::done;
                }
            } else {
                remind = item.timing.asAt() != nullptr;
            }
            item.sort = i;
            item.createdAt = at - i;
            const Item created = ItemWrites::create(db, store.clock(), item);
            if (remind) {
                Reminder reminder;
                reminder.id = idNumber(500000 + i);
                reminder.itemId = created.id;
                reminder.trigger = ReminderTrigger::offset(-10);
                WriteForms::create(db, store.clock(), std::move(reminder));
            }
        }
    });
}

inline void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace tavlin::bench
