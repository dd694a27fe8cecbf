#pragma once

#include "records/tavlin_list.h"

#include <QString>

#include <optional>

namespace tavlin {

// What the list editor edits: a new list, or an existing one as it was when the editor was asked for.
struct ListEditorTarget {
    std::optional<TavlinList> list;  // absent: a new list

    static ListEditorTarget makeNew() { return {}; }
    static ListEditorTarget edit(TavlinList list) { return {std::move(list)}; }
    bool isNew() const { return !list.has_value(); }
    // "new", or the list's id as lowercase text: the identity of the editor's sheet.
    QString id() const { return list ? list->id.string() : QStringLiteral("new"); }
    bool operator==(const ListEditorTarget&) const = default;
};

// The symbols offered for a list, in order; the first is the default and stands for a list without one.
namespace ListIcons {
const QStringList& all();
}

}  // namespace tavlin
