#pragma once

#include <functional>

namespace tavlin {

// A window that may hold work the person has not saved (a typed sheet, an inspector's edits). Before the run ends
// at the person's or the session's request, each such window on the screen is asked to let go of its work, one
// after the other.
class UnsavedWork {
public:
    virtual ~UnsavedWork() = default;

    // `done(true)` once nothing is left unsaved: at once when there is nothing, otherwise once the person's answer
    // to the window's own question saved or dropped it; `done(false)` when the person keeps it ("Отмена", "Вернуться
    // к записи") or its save wrote nothing. `done` runs once, on the GUI thread, possibly before this returns; a
    // later call replaces an unanswered `done`, which then never runs.
    virtual void letGo(std::function<void(bool)> done) = 0;
};

}  // namespace tavlin
