#include "scheduling/occurrence.h"

#include <QHashFunctions>

namespace tavlin {

QString Occurrence::id() const {
    if (!original) return item.id.string();
    return item.id.string() + u'|' + original->key();
}

size_t qHash(const Occurrence& occurrence, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, occurrence.item);
    if (!occurrence.original) return combine(seed, 0);
    seed = combine(seed, 1);
    return combine(seed, *occurrence.original);
}

}  // namespace tavlin
