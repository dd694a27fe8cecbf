/*
 * Keeps one process-wide table of widget factories by slot and one reschedule factory; registering
 * again replaces the earlier one, and lookups hand out copies.
 */
#include "items/item_editor_sections.h"

#include <map>

namespace tavlin::ItemEditorSections {

namespace {

// Built at the first call, so a registration from another static initialiser finds it ready.
std::map<ItemEditorSlot, Maker>& makers() {
    static std::map<ItemEditorSlot, Maker> registered;
    return registered;
}

RescheduleMaker& reschedule() {
    static RescheduleMaker registered;
    return registered;
}

}  // namespace

void provide(ItemEditorSlot slot, Maker maker) {
    makers()[slot] = std::move(maker);
}
void provideReschedule(RescheduleMaker maker) {
    reschedule() = std::move(maker);
}

Maker maker(ItemEditorSlot slot) {
    const auto found = makers().find(slot);
    return found == makers().end() ? Maker() : found->second;
}

RescheduleMaker rescheduleMaker() {
    return reschedule();
}

}  // namespace tavlin::ItemEditorSections
