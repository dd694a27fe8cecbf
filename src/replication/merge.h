#pragma once

#include <QString>

#include <optional>

#include "records/json_value.h"
#include "replication/record_state.h"

namespace tavlin {

// The one rule by which every replica merges a change into a record's state. Registers compare by
// their clock texts; equal stamps fall back to the canonical JSON text of the values. Texts compare
// by UTF-16 code units and numbers and strings are written as ECMAScript writes them, so every peer
// picks the same winner.
struct Merge {
    struct Result {
        RecordState state;
        bool changed = false;
    };

    // Merges `change` into `state` (absent: nothing stored yet). Never fails.
    static Result apply(const std::optional<RecordState>& state, const RecordChange& change);
    // The same result, the change's fields taken instead of copied when nothing is stored (every one
    // of them is then part of the state): for a first change, which is most of them.
    static Result apply(const std::optional<RecordState>& state, RecordChange&& change);
    // Whether `incoming` replaces `existing`.
    static bool wins(const Register& incoming, const std::optional<Register>& existing);

    static bool less(const QString& a, const QString& b);
    static QString canonicalJSON(const JSONValue& value);
    static QString jsNumber(double x);
    static QString jsString(const QString& s);

private:
    // The change's deleted register, if any, merged into the result's.
    static void applyDeleted(Result& result, const std::optional<DeletedRegister>& change);
};

}  // namespace tavlin
