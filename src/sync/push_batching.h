#pragma once

#include <QByteArray>

#include <vector>

#include "replication/sync_wire.h"

namespace tavlin {

// Cuts encoded changes into push requests within a change budget and a byte budget, and writes the
// body of one request. Pure; never parses, re-encodes or drops a change.
namespace PushBatching {

inline constexpr int maxChanges = 500;
inline constexpr int maxBytes = 2097152;  // 2 MiB
inline constexpr int minBytes = 1048576;  // the floor of the byte budget after a 413

// Consecutive batches of the input in order, none empty; no batch for no input. A batch closes before a
// change when it already holds `maxChanges` changes or when its body would grow beyond `maxBytes`; the
// first change of a batch is always taken, so a change too large for the budget travels alone.
// `maxChanges` must be at least 1.
std::vector<std::vector<QByteArray>> split(const std::vector<QByteArray>& encoded, int maxChanges, int maxBytes);
// The same cut over pending changes, by the byte length of their `json`.
std::vector<std::vector<PendingChange>> split(const std::vector<PendingChange>& changes, int maxChanges, int maxBytes);

// {"changes":[ c1,c2,... ]} with no spaces: 14 bytes plus the changes plus one comma between each two.
QByteArray body(const std::vector<QByteArray>& changes);

}  // namespace PushBatching

}  // namespace tavlin
