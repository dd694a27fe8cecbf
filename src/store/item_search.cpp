/*
 * Filters and ranks items in memory against a typed query. select splits the query with words,
 * folds each piece, keeps the items that matches accepts, then sorts and cuts the list. Query
 * words and item text must pass through the same folded, since matches compares plain substrings
 * and does not fold the words itself.
 */
#include "store/item_search.h"

#include <algorithm>

namespace tavlin::ItemSearch {

QStringList words(const QString& query) {
    // QChar::isSpace covers exactly the White_Space property (the separator categories plus
    // tab, line feed, vertical tab, form feed, carriage return and next line).
    QStringList result;
    // Index where the current word began, or -1 between words. The loop runs one step past the end
    // so that the end closes the last word: " ab c" gives mid(1, 2) = "ab" at i = 3 and mid(4, 1)
    // = "c" at i = 5.
    qsizetype start = -1;
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query.at(i).isSpace();
        if (space) {
            if (start >= 0) result.append(query.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return result;
}

QString folded(const QString& text) {
    // Decomposing splits "É" into "E" and a combining accent, which the loop below can then drop;
    // left composed, the accent would survive.
    const QString decomposed = text.normalized(QString::NormalizationForm_D).toCaseFolded();
    QString result;
    result.reserve(decomposed.size());
    // Whole code points are needed for the category test, because a character beyond 16 bits takes
    // two QChars.
    const auto ucs4 = decomposed.toUcs4();
    for (const char32_t c : ucs4) {
        switch (QChar::category(c)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing:
                continue;
            default:
                if (QChar::requiresSurrogates(c)) {
                    result.append(QChar(QChar::highSurrogate(c)));
                    result.append(QChar(QChar::lowSurrogate(c)));
                } else {
                    result.append(QChar(static_cast<char16_t>(c)));
                }
        }
    }
    return result;
}

bool matches(const Item& item, const QStringList& foldedWords) {
    // A word holds no white space, so it never spans the line feed between title and text.
    const QString text = folded(item.title + QLatin1Char('\n') + item.body);
    return std::all_of(foldedWords.begin(), foldedWords.end(),
                       [&](const QString& word) { return text.contains(word); });
}

std::vector<Item> select(std::vector<Item> items, const QString& query, int64_t limit) {
    QStringList foldedWords;
    for (const QString& word : words(query)) foldedWords.append(folded(word));
    // Without this test a blank query would match every item, as all_of is true for no words. A
    // negative limit must also stop here, before the cast to size_t makes it huge.
    if (foldedWords.isEmpty() || limit <= 0) return {};
    std::vector<Item> kept;
    for (auto& item : items) {
        if (matches(item, foldedWords)) kept.push_back(std::move(item));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Item& a, const Item& b) {
        const bool aOpen = a.status == ItemStatus::open;
        const bool bOpen = b.status == ItemStatus::open;
        if (aOpen != bOpen) return aOpen;
        return a.updatedAt.seconds > b.updatedAt.seconds;
    });
    // The cut follows the sort, so it drops the lowest ranked items.
    if (kept.size() > static_cast<size_t>(limit)) kept.resize(static_cast<size_t>(limit));
    return kept;
}

}  // namespace tavlin::ItemSearch
