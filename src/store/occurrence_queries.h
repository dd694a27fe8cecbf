#pragma once

#include <memory>
#include <vector>

#include "db/database.h"
#include "records/calendar.h"
#include "records/entity_id.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/occurrence_exception.h"
#include "scheduling/occurrence.h"

namespace tavlin {

// The dated lists of the store: one-off items from the core queries merged with the occurrences of
// every live repeating item, exceptions applied. Each function runs inside a transaction its caller
// holds (a read, an observation's fetch, or a write that needs to see its own rows).
namespace OccurrenceQueries {

// The live exceptions of the items, by id; no query at all for no items.
std::vector<OccurrenceException> exceptions(Database& database, const std::vector<EntityID>& itemIds);
// Every live item with a rule text, whatever its status, kind, list or timing (readable rule or not), by id.
std::vector<Item> recurringItems(Database& database);
// The occurrences from `from` through `through` (both inclusive, days of the calendar), done ones
// included, in list order.
std::vector<Occurrence> scheduled(Database& database, const LocalDate& from, const LocalDate& through,
                                  const Calendar& calendar);
// What an observation of a day's list keeps from one read to the next (reads that share it take turns): the
// one-off items it read and the one-off journal's last row then. The next read reads again only the items the
// journal names since, unless the journal no longer reaches back that far or names many of them.
struct KeptOneOffs;
std::shared_ptr<KeptOneOffs> keepOneOffs();
// The day's list: open one-off items dated before it, however old, and the one-off items of the
// day in any status, with the occurrences of the eight days up to and including the day. With `kept`,
// the one-off items are brought up to date from those it holds, and it holds them for the next read.
std::vector<Occurrence> today(Database& database, const LocalDate& day, const Calendar& calendar,
                              KeptOneOffs* kept = nullptr);
// What an observation of one day's scheduled list keeps: the day's own one-off items alone (not for `today`).
std::shared_ptr<KeptOneOffs> keepDayOneOffs();
// The day's scheduled list, as `scheduled` from the day through the day gives it, with its one-off items brought up
// to date from those `kept` holds (made by keepDayOneOffs), which holds them for the next read.
std::vector<Occurrence> scheduledOn(Database& database, const LocalDate& day, const Calendar& calendar,
                                    KeptOneOffs& kept);
// List order: by start (an all-day entry at the first instant of its day, untimed ones last), then
// the item's sort, then the occurrence id as text. A moved occurrence sorts by its new timing.
std::vector<Occurrence> sorted(std::vector<Occurrence> occurrences, const Calendar& calendar);

// How many series the lists of this process have expanded so far, one for each series in each list
// that expanded it (a reader that brings a kept list up to date expands only the series that changed).
uint64_t expandedSeries();

// The statements the lists run (shown here so that they can be measured on their own):
// every live series, in no particular order, through the rule index;
QString liveSeriesStatement();
// the series journal's first and last row (0 and 0 while it is empty), and the items it names after
// the row ?1, each once;
QString journalEndsStatement();
QString journalSinceStatement();
// the live series among the items whose ids the JSON array ?1 holds;
QString seriesByIdStatement();
// the live exceptions of the items whose ids the JSON array ?1 holds, by id;
QString exceptionsStatement();
// the live exceptions with a column near the days ?1 through ?2, and a last column telling whether
// the row was moved near from an original start far from them. One index range for the original
// starts, one for each kind of new timing (only rows not found by the first), and one index for the
// rows with a text that is not a plain date (which may come twice).
QString nearExceptionsStatement();

}  // namespace OccurrenceQueries

}  // namespace tavlin
