/*
 * Finds or creates one memory per window as its direct child, so it dies with the window, and
 * holds what sections showed in a short list, newest first.
 */
#include "items/recent_items.h"

#include "app/screen_registry.h"

namespace tavlin {

RecentItems& RecentItems::of(WindowContext& window) {
    if (auto* memory = window.findChild<RecentItems*>(QString(), Qt::FindDirectChildrenOnly)) return *memory;
    return *new RecentItems(&window);
}

// Recalling leaves the order alone; the pointer holds until keep replaces or drops that entry.
const RecentItems::Kept* RecentItems::recall(const QString& key) const {
    for (const auto& [keptKey, kept] : kept_) {
        if (keptKey == key) return &kept;
    }
    return nullptr;
}

void RecentItems::keep(const QString& key, Kept kept) {
    kept_.remove_if([&](const auto& entry) { return entry.first == key; });
    kept_.emplace_front(key, std::move(kept));
    while (kept_.size() > size_t(capacity)) kept_.pop_back();
}

}  // namespace tavlin
