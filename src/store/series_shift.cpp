// Moving a whole series by moving one of its occurrences: the series start moves by the days between
// the occurrence and the target and takes the target's time of day; the exceptions follow.
#include "scheduling/recurrence.h"
#include "store/tavlin_store.h"
#include "store/write_forms.h"

namespace tavlin {

Item TavlinStore::shiftSeries(const EntityID& itemId, const OccurrenceStart& from, const ItemTiming& to,
                              std::optional<int64_t> durationMin, const Calendar& calendar) const {
    return write([&](Database& database) {
        const Item before = WriteForms::live<Item>(database, itemId.string());

        // The chosen occurrence lands on the target through the series itself, not through its old move.
        const QString exceptionId = OccurrenceException::makeID(itemId, from).string();
        const std::optional<OccurrenceException> exception =
            WriteForms::stored<OccurrenceException>(database, exceptionId);
        if (exception && !exception->deleted && !exception->moved.isNone()) {
            WriteForms::updateStored<OccurrenceException>(database, clock_, exceptionId, [](OccurrenceException& row) {
                row.moved = ItemTiming::none();
                row.durationMin = std::nullopt;
            });
        }

        const ItemTiming occurrence = Recurrence::originalTiming(from, before.timing);
        const ItemTiming timing = Recurrence::shiftSeries(before.timing, occurrence, to, calendar);
        const Item after = WriteForms::updateStored<Item>(database, clock_, itemId.string(), [&](Item& item) {
            item.timing = timing;
            item.durationMin = durationMin;
            item = item.normalized();
        });
        followSeriesChange(database, before, after);
        return after;
    });
}

}  // namespace tavlin
