/*
 * Formats instants by handing skeletonText a field skeleton, in which `j` is the hour in the
 * locale's own 12- or 24-hour cycle.
 */
#include "items/row_texts.h"

namespace tavlin::RowTexts {

QString dayMonthTime(Instant instant, const TextContext& context) {
    return skeletonText("dMMMjmm", instant, context);
}
QString time(Instant instant, const TextContext& context) {
    return skeletonText("jmm", instant, context);
}
QString dayMonth(Instant instant, const TextContext& context) {
    return skeletonText("dMMM", instant, context);
}

}  // namespace tavlin::RowTexts
