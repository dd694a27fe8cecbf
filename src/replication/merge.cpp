/*
 * Merges a change into a record's state, field by field and then for the deleted register. Each
 * field is settled by wins, its stamp may push the deleted register forward, and applyDeleted
 * weighs the change's own deletion last. Both apply overloads must keep to these steps and give
 * the same state, or replicas would drift apart. canonicalJSON serves only to settle equal stamps.
 */
#include "replication/merge.h"

#include <algorithm>
#include <vector>

namespace tavlin {

bool Merge::wins(const Register& incoming, const std::optional<Register>& existing) {
    if (!existing) return true;
    // Strictly less, here and in the tie below, so an identical register does not win and merging
    // the same change again alters nothing. In a tie, true beats false because "true" sorts after
    // "false".
    if (existing->hlc != incoming.hlc) return less(existing->hlc, incoming.hlc);
    // Only ties need the canonical texts.
    return less(canonicalJSON(existing->value), canonicalJSON(incoming.value));
}

namespace {

// A field write newer than the deletion revives the record; the deleted register's stamp follows the
// newest field stamp. Returns whether the register changed.
bool followFieldStamp(DeletedRegister& deleted, const QString& fieldStamp) {
    if (!Merge::less(deleted.hlc, fieldStamp)) return false;
    deleted = DeletedRegister{false, fieldStamp};
    return true;
}

}  // namespace

Merge::Result Merge::apply(const std::optional<RecordState>& state, RecordChange&& change) {
    // The cast picks the copying overload, which leaves the change untouched.
    if (state) return apply(state, static_cast<const RecordChange&>(change));
    // Nothing stored: every field wins against nothing (see `wins`), so the state's fields are the
    // change's; the deleted register follows their stamps and the change's own as below.
    Result result;
    result.state.deleted = DeletedRegister::initial();
    result.changed = true;
    // Has to run before the move below, which empties the fields it reads.
    for (const auto& [name, incoming] : change.fields) followFieldStamp(result.state.deleted, incoming.hlc);
    result.state.fields = std::move(change.fields);
    // A moved-from container is valid but unspecified; this makes it surely empty.
    change.fields.clear();
    applyDeleted(result, change.deleted);
    return result;
}

void Merge::applyDeleted(Result& result, const std::optional<DeletedRegister>& change) {
    DeletedRegister& deleted = result.state.deleted;
    if (change) {
        const DeletedRegister& incoming = *change;
        const bool newer = less(deleted.hlc, incoming.hlc);
        // At equal stamps deletion beats presence, whichever arrives first. A change that writes a
        // field and deletes under one stamp therefore ends deleted, as the field has just set the
        // register to false at that stamp.
        const bool deletionWinsTie = deleted.hlc == incoming.hlc && !deleted.value && incoming.value;
        if (newer || deletionWinsTie) {
            deleted = incoming;
            result.changed = true;
        }
    }
}

Merge::Result Merge::apply(const std::optional<RecordState>& state, const RecordChange& change) {
    Result result;
    if (state) {
        result.state = *state;
    } else {
        result.state.deleted = DeletedRegister::initial();
        // A first change counts as changed even if it carries no fields, since there was no state
        // before.
        result.changed = true;
    }
    RegisterMap& fields = result.state.fields;
    for (const auto& [name, incoming] : change.fields) {
        const auto found = fields.find(name);
        const std::optional<Register> existing =
            found == fields.end() ? std::nullopt : std::optional<Register>(found->second);
        if (wins(incoming, existing)) {
            fields[name] = incoming;
            result.changed = true;
        }
        // Done even when the field lost, as the stamp alone decides. With a deletion at time 5, a
        // field at 6 revives the record, and a copy of that deletion arriving later is older and
        // ignored.
        if (followFieldStamp(result.state.deleted, incoming.hlc)) result.changed = true;
    }
    applyDeleted(result, change.deleted);
    return result;
}

QString Merge::canonicalJSON(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::boolean:
            return *value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
        case JSONValue::Kind::number:
            return jsNumber(*value.asNumber());
        case JSONValue::Kind::string:
            return jsString(*value.asString());
        case JSONValue::Kind::array: {
            QString out = QStringLiteral("[");
            bool first = true;
            for (const auto& element : *value.asArray()) {
                if (!first) out.append(QLatin1Char(','));
                first = false;
                out.append(canonicalJSON(element));
            }
            out.append(QLatin1Char(']'));
            return out;
        }
        case JSONValue::Kind::object: {
            const auto& object = *value.asObject();
            std::vector<const QString*> keys;
            keys.reserve(object.size());
            // Pointers into the object avoid copying keys; they stay valid because the object is
            // not modified here.
            for (const auto& [key, element] : object) keys.push_back(&key);
            // Sorting removes the container's own order from the text: {"b":true,"a":[null]}
            // becomes {"a":[null],"b":true}.
            std::sort(keys.begin(), keys.end(), [](const QString* a, const QString* b) { return less(*a, *b); });
            QString out = QStringLiteral("{");
            bool first = true;
            for (const QString* key : keys) {
                if (!first) out.append(QLatin1Char(','));
                first = false;
                out.append(jsString(*key));
                out.append(QLatin1Char(':'));
                out.append(canonicalJSON(object.at(*key)));
            }
            out.append(QLatin1Char('}'));
            return out;
        }
        case JSONValue::Kind::null:
            break;
    }
    return QStringLiteral("null");
}

}  // namespace tavlin
