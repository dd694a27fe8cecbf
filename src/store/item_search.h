#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "records/item.h"

namespace tavlin {

// Word search over the titles and texts of items, done in memory (there is no text index).
namespace ItemSearch {

// The query's words: split at every Unicode white-space character, empty pieces dropped.
QStringList words(const QString& query);

// The form in which texts are compared: canonically decomposed, case-folded, combining marks
// removed, so "Ё" and "е", "й" and "и", "É" and "e" compare alike. No locale rules.
QString folded(const QString& text);

// Whether every (already folded) word occurs in the item's title or text as a contiguous piece.
bool matches(const Item& item, const QStringList& foldedWords);

// The items that match every word of the query: open before done, later updatedAt first, ties in
// the given order; at most `limit` of them (a negative limit reads as zero).
std::vector<Item> select(std::vector<Item> items, const QString& query, int64_t limit);

}  // namespace ItemSearch

}  // namespace tavlin
