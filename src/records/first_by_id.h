#pragma once

#include <QHash>

#include <algorithm>
#include <vector>

#include "records/entity_id.h"

namespace tavlin {

// The first record of a list with a given identifier: found by halving when the list is in identifier order (as
// the store gives it), through a table built once otherwise. The list must outlive it unchanged.
template <class Record>
class FirstById {
public:
    explicit FirstById(const std::vector<Record>& records)
        : records_(records),
          inOrder_(std::is_sorted(records.begin(), records.end(),
                                  [](const Record& a, const Record& b) { return a.id < b.id; })) {
        if (inOrder_) return;
        table_.reserve(static_cast<qsizetype>(records.size()));
        for (const Record& record : records)
            if (!table_.contains(record.id)) table_.insert(record.id, &record);
    }

    const Record* find(const EntityID& id) const {
        if (!inOrder_) return table_.value(id, nullptr);
        const auto found =
            std::lower_bound(records_.begin(), records_.end(), id,
                             [](const Record& record, const EntityID& wanted) { return record.id < wanted; });
        return found != records_.end() && found->id == id ? &*found : nullptr;
    }

private:
    const std::vector<Record>& records_;
    bool inOrder_;
    QHash<EntityID, const Record*> table_;
};

}  // namespace tavlin
