// The data of the occurrence benchmarks: 2,000 repeating items (each with five exceptions) and 20,000 one-off items
// around `today`, written directly into the store's tables (the ledger plays no part in reads).
#pragma once

#include "db/database.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "records/occurrence_exception.h"
#include "records/occurrence_start.h"
#include "store/tavlin_store.h"
#include "store_bench_support.h"

#include <sqlite3.h>

#include <optional>
#include <random>

namespace tavlin::bench {

// An absent value has to be bound as NULL explicitly: sqlite3_reset keeps the bindings, so a
// reused statement would otherwise insert the previous row's text.
inline void bindOptionalText(sqlite3_stmt* statement, int index, const std::optional<QString>& text) {
    if (text)
        bindText(statement, index, *text);
    else
        sqlite3_bind_null(statement, index);
}

// Literals take no parameter number, so the eleven placeholders are id 1, title 2, status 3,
// done_at 4, start_at 5, tz 6, date 7, rrule 8, sort 9, created_at 10 and updated_at 11. Changing
// a literal to a placeholder shifts the indexes bound in insertItem.
inline const char* kInsertItem =
    "INSERT INTO item (id, list_id, kind, title, body, status, done_at, in_inbox, start_at, tz, date, duration_min, "
    "rrule, important, sort, created_at, updated_at, deleted) VALUES (?, NULL, 'task', ?, '', ?, ?, 0, ?, ?, ?, 30, "
    "?, 0, ?, ?, ?, 0)";
// Nine placeholders: id 1, item_id 2, original_start 3, new_start 4, new_tz 5, done 6, done_at 7,
// skipped 8, updated_at 9.
inline const char* kInsertException =
    "INSERT INTO occurrence (id, item_id, original_start, new_start, new_tz, new_date, duration_min, done, done_at, "
    "skipped, updated_at, deleted) VALUES (?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, ?, 0)";

// Writes items 1 to 2000 as series and 2001 to 22000 as one-off items, all in one write call, so
// the store must not already hold items with these ids. The calendar should be in the zone named
// below, because start times are computed with the former and stored beside the latter.
inline void fillOccurrenceData(TavlinStore& store, const Calendar& calendar, const LocalDate& today, Instant now) {
    const QString zone = QStringLiteral("Europe/Berlin");
    const char* rules[] = {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=2", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "FREQ=WEEKLY",
                           "FREQ=MONTHLY"};
    // The fixed seed repeats the same draws on every run. An added or removed draw changes all the
    // data after it.
    std::mt19937_64 random(11);
    store.write([&](Database& db) {
        sqlite3_stmt* item = nullptr;
        sqlite3_stmt* exception = nullptr;
        check(sqlite3_prepare_v2(db.handle(), kInsertItem, -1, &item, nullptr), db.handle(), "prepare");
        check(sqlite3_prepare_v2(db.handle(), kInsertException, -1, &exception, nullptr), db.handle(), "prepare");
        auto insertItem = [&](int64_t n, const LocalDate& date, bool timed, std::optional<QString> rule, bool done) {
            bindText(item, 1, idNumber(n).string());
            bindText(item, 2, QStringLiteral("Запись %1").arg(n));
            bindText(item, 3, done ? QStringLiteral("done") : QStringLiteral("open"));
            bindOptionalText(item, 4, done ? std::optional<QString>(columnInstant(now)) : std::nullopt);
            // One of 48 quarter-hour steps from six hours after the start of the day: 06:00 to
            // 17:45 on a day without a clock change. Drawn for whole-day items too, though only
            // timed ones store it.
            const Instant start = date.startOfDay(calendar) + double(6 * 3600 + (random() % 48) * 900);
            bindOptionalText(item, 5, timed ? std::optional<QString>(columnInstant(start)) : std::nullopt);
            bindOptionalText(item, 6, timed ? std::optional<QString>(zone) : std::nullopt);
            // Exactly one of start_at and date is filled: timed items have start_at and tz,
            // whole-day items only the date.
            bindOptionalText(item, 7, timed ? std::nullopt : std::optional<QString>(date.toString()));
            bindOptionalText(item, 8, rule);
            sqlite3_bind_int64(item, 9, int64_t(random() % 100));
            bindText(item, 10, columnInstant(now));
            bindText(item, 11, columnInstant(now));
            check(sqlite3_step(item), db.handle(), "insert item");
            // A stepped statement must be reset before it can be bound again for the next row.
            sqlite3_reset(item);
            return start;
        };
        for (int64_t n = 1; n <= 2000; ++n) {
            const LocalDate first = today.plus(-int64_t(random() % 365));
            const bool timed = random() % 2 == 0;
            // n % 5 spreads the rules evenly, 400 series each; n = 1 gets every other day and n =
            // 5 daily.
            const Instant start = insertItem(n, first, timed, QString::fromLatin1(rules[n % 5]), false);
            // Exceptions on some of the days since the start (whether or not the rule hits them).
            for (int e = 0; e < 5; ++e) {
                // Each e has its own 80-day window: 0 to 79 for e = 0, up to 320 to 399 for e = 4.
                // The series therefore never gets two exceptions for the same original start, from
                // which the row's id is made.
                const int64_t offset = e * 80 + int64_t(random() % 80);  // distinct days
                const OccurrenceStart original = timed ? OccurrenceStart::instant(start + double(offset * 86400))
                                                       : OccurrenceStart::date(first.plus(offset));
                // Shape 0 moves a timed occurrence two hours later, 1 marks it done, 2 skips it. A
                // whole-day series with shape 0 gets a row that is neither moved, done nor
                // skipped.
                const int shape = int(random() % 3);
                bindText(exception, 1, OccurrenceException::makeID(idNumber(n), original).string());
                bindText(exception, 2, idNumber(n).string());
                bindText(exception, 3, original.key());
                const bool moved = shape == 0 && timed;
                bindOptionalText(exception, 4,
                                 moved ? std::optional<QString>(columnInstant(start + double(offset * 86400 + 7200)))
                                       : std::nullopt);
                bindOptionalText(exception, 5, moved ? std::optional<QString>(zone) : std::nullopt);
                sqlite3_bind_int(exception, 6, shape == 1);
                bindOptionalText(exception, 7, shape == 1 ? std::optional<QString>(columnInstant(now)) : std::nullopt);
                sqlite3_bind_int(exception, 8, shape == 2);
                bindText(exception, 9, columnInstant(now));
                check(sqlite3_step(exception), db.handle(), "insert exception");
                sqlite3_reset(exception);
            }
        }
        for (int64_t n = 2001; n <= 22000; ++n) {
            // From 365 days before today to 364 days after it.
            const LocalDate date = today.plus(int64_t(random() % 730) - 365);
            // About nine in ten past items are done; those of today or later stay open.
            insertItem(n, date, random() % 2 == 0, std::nullopt, date < today && random() % 10 < 9);
        }
        sqlite3_finalize(item);
        sqlite3_finalize(exception);
    });
}

}  // namespace tavlin::bench
