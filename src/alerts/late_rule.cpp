/*
 * Judges whether an occurrence was set too late to count as missed, by comparing field clocks with
 * its instant; a clock equal to the instant counts as after it.
 */
#include "alerts/late_rule.h"

namespace tavlin {

namespace {

// The series' first occurrence: the one at the item's own start.
bool isFirst(const Item& item, const OccurrenceStart& occurrence) {
    if (const auto* at = item.timing.asAt()) return occurrence == OccurrenceStart::instant(at->instant);
    if (const auto* allDay = item.timing.asAllDay()) return occurrence == OccurrenceStart::date(allDay->date);
    // With neither timing no occurrence is the first, so the rule's clock can count.
    return false;
}

}  // namespace

bool LateRule::setAfterItsInstant(const AlertQueries::InstantClocks& clocks, const Item& item,
                                  const std::optional<OccurrenceStart>& occurrence, Instant instant) {
    if (clocks.time && *clocks.time >= instant) return true;
    const bool ruleCouldMakeIt = item.rrule && occurrence && !isFirst(item, *occurrence);
    return ruleCouldMakeIt && clocks.rule && *clocks.rule >= instant;
}

}  // namespace tavlin
