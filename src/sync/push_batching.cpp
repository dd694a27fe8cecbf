/*
 * Splitting works in two passes: `cut` looks only at lengths and decides the batch sizes, then
 * `group` copies the items out by those sizes. That lets encoded and pending changes share one set
 * of rules. The byte count in `cut` must agree with what `body` writes, or a batch could pass the
 * budget.
 */
#include "sync/push_batching.h"

namespace tavlin::PushBatching {

namespace {

constexpr qint64 envelope = 14;  // {"changes":[ and ]}

// The sizes of the batches, in order, for changes of the given lengths.
template <class Length>
std::vector<size_t> cut(size_t count, Length length, int maxChanges, int maxBytes) {
    std::vector<size_t> sizes;
    size_t current = 0;
    qint64 running = envelope;
    for (size_t i = 0; i < count; ++i) {
        const qint64 n = length(i);
        // The extra 1 is the comma before the change. With a budget of 20 and lengths 3, 2, 1: the
        // first makes 17, the second exactly 20 and is taken, the third would make 22 and starts a
        // new batch.
        if (current > 0 && (current == static_cast<size_t>(maxChanges) || running + n + 1 > maxBytes)) {
            sizes.push_back(current);
            current = 0;
            running = envelope;
        }
        running += n + (current > 0 ? 1 : 0);
        ++current;
    }
    if (current > 0) sizes.push_back(current);
    return sizes;
}

template <class T>
std::vector<std::vector<T>> group(const std::vector<T>& items, const std::vector<size_t>& sizes) {
    std::vector<std::vector<T>> batches;
    batches.reserve(sizes.size());
    auto at = items.begin();
    // The sizes add up to the number of items, which keeps `at` within the vector.
    for (size_t size : sizes) {
        batches.emplace_back(at, at + static_cast<std::ptrdiff_t>(size));
        at += static_cast<std::ptrdiff_t>(size);
    }
    return batches;
}

}  // namespace

std::vector<std::vector<QByteArray>> split(const std::vector<QByteArray>& encoded, int maxChanges, int maxBytes) {
    return group(encoded, cut(
                              encoded.size(), [&](size_t i) { return encoded[i].size(); }, maxChanges, maxBytes));
}

std::vector<std::vector<PendingChange>> split(const std::vector<PendingChange>& changes, int maxChanges, int maxBytes) {
    return group(changes, cut(
                              changes.size(), [&](size_t i) { return changes[i].json.size(); }, maxChanges, maxBytes));
}

QByteArray body(const std::vector<QByteArray>& changes) {
    // This is the exact length of the result, so the appends below need no reallocation.
    qsizetype size = envelope + (changes.empty() ? 0 : qsizetype(changes.size()) - 1);
    for (const QByteArray& change : changes) size += change.size();
    QByteArray out;
    out.reserve(size);
    out.append("{\"changes\":[");
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) out.append(',');
        out.append(changes[i]);
    }
    out.append("]}");
    return out;
}

}  // namespace tavlin::PushBatching
