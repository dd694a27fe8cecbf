/*
 * Brings an item into a consistent state, converts it to and from JSON and compares and hashes it
 * by value. An item's timing is one of three cases (none, a whole day, or an instant with a time
 * zone), which JSON spreads over the keys date, start_at and tz; toJSON splits the timing into
 * them and fromJSON joins them again. Neither conversion calls normalized, so a caller that wants
 * its rules applied has to ask for them.
 */
#include "records/item.h"

namespace tavlin {

// The zone is part of the value: the same instant in two different zones is two different timings.
bool ItemTiming::At::operator==(const At& other) const {
    return instant == other.instant && sameText(timeZone, other.timeZone);
}

// The leading 1, 2 or 0 marks the case, so that a day, an instant and no timing feed different
// input to the hash even where their contents might look alike.
size_t qHash(const ItemTiming& timing, size_t seed) noexcept {
    if (const auto* allDay = timing.asAllDay()) return hashing::fields(seed, 1, allDay->date);
    if (const auto* at = timing.asAt()) return hashing::fields(seed, 2, at->instant, at->timeZone);
    return hashing::fields(seed, 0);
}

// Works on a copy and leaves this item unchanged. inInbox is only ever switched on here: an item
// that has a list or a timing keeps the flag it came with.
Item Item::normalized() const {
    Item item = *this;
    if (item.kind != ItemKind::task) item.durationMin.reset();
    // A repeating item is never done as a whole. This has to come before the test for done: a
    // finished task with a rule, no list and no timing is reopened, loses doneAt and then goes to
    // the inbox.
    if (item.rrule) {
        item.status = ItemStatus::open;
        item.doneAt.reset();
    }
    // Done items and notes are not put in the inbox, even without a list or timing.
    if (item.status == ItemStatus::done) return item;
    if (item.kind == ItemKind::note) return item;
    if (!item.listId && item.timing.isNone()) item.inInbox = true;
    return item;
}

QJsonObject Item::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.setExplicit(QStringLiteral("list_id"), listId);
    out.set(QStringLiteral("kind"), kind);
    out.set(QStringLiteral("title"), title);
    out.set(QStringLiteral("body"), body);
    out.set(QStringLiteral("status"), status);
    out.setExplicit(QStringLiteral("done_at"), doneAt);
    out.set(QStringLiteral("in_inbox"), inInbox);
    // All three keys are set to null first and the case at hand then replaces its own, so the
    // unused ones are still written: a whole-day item has a date and nulls for start_at and tz.
    out.setNull(QStringLiteral("start_at"));
    out.setNull(QStringLiteral("tz"));
    out.setNull(QStringLiteral("date"));
    if (const auto* allDay = timing.asAllDay()) {
        out.set(QStringLiteral("date"), allDay->date);
    } else if (const auto* at = timing.asAt()) {
        out.set(QStringLiteral("start_at"), at->instant);
        out.set(QStringLiteral("tz"), at->timeZone);
    }
    out.setExplicit(QStringLiteral("duration_min"), durationMin);
    out.setExplicit(QStringLiteral("rrule"), rrule);
    out.set(QStringLiteral("important"), important);
    out.set(QStringLiteral("sort"), sort);
    out.set(QStringLiteral("created_at"), createdAt);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

Item Item::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    Item item;
    item.id = in.entityID(QStringLiteral("id"));
    item.listId = in.optionalEntityID(QStringLiteral("list_id"));
    item.kind = in.enumeration<ItemKind>(QStringLiteral("kind"));
    item.title = in.string(QStringLiteral("title"));
    item.body = in.string(QStringLiteral("body"));
    item.status = in.enumeration<ItemStatus>(QStringLiteral("status"));
    item.doneAt = in.optionalInstant(QStringLiteral("done_at"));
    item.inInbox = in.boolean(QStringLiteral("in_inbox"));
    const auto date = in.optionalDate(QStringLiteral("date"));
    const auto startAt = in.optionalInstant(QStringLiteral("start_at"));
    const auto tz = in.optionalString(QStringLiteral("tz"));
    // The three parts are judged together, since each may be fine alone while the combination is
    // not; a date beside a start_at is reported through the reader.
    if (auto timing = ItemTiming::fromParts(date, startAt, tz))
        item.timing = std::move(*timing);
    else
        in.fail(QStringLiteral("Item timing must be date, or start_at with tz, not both"));
    item.durationMin = in.optionalInteger(QStringLiteral("duration_min"));
    item.rrule = in.optionalString(QStringLiteral("rrule"));
    item.important = in.boolean(QStringLiteral("important"));
    item.sort = in.integer(QStringLiteral("sort"));
    item.createdAt = in.instant(QStringLiteral("created_at"));
    item.updatedAt = in.instant(QStringLiteral("updated_at"));
    item.deleted = in.boolean(QStringLiteral("deleted"));
    return item;
}

// Compares the item as stored, without normalizing: an item and its normalized copy are unequal if
// normalizing changed a field.
bool Item::operator==(const Item& other) const {
    return id == other.id && listId == other.listId && kind == other.kind && sameText(title, other.title) &&
           sameText(body, other.body) && status == other.status && doneAt == other.doneAt && inInbox == other.inInbox &&
           timing == other.timing && durationMin == other.durationMin && sameText(rrule, other.rrule) &&
           important == other.important && sort == other.sort && createdAt == other.createdAt &&
           updatedAt == other.updatedAt && deleted == other.deleted;
}

// The timing enters through its own qHash above, so a new case of timing has to be told apart
// there.
size_t qHash(const Item& item, size_t seed) noexcept {
    return hashing::fields(seed, item.id, item.listId, item.kind, item.title, item.body, item.status, item.doneAt,
                           item.inInbox, item.timing, item.durationMin, item.rrule, item.important, item.sort,
                           item.createdAt, item.updatedAt, item.deleted);
}

}  // namespace tavlin
