#pragma once

namespace tavlin {

class ScreenRegistry;

// Registers the new-entry sheet for the model's new-entry requests.
void registerCaptureScreens(ScreenRegistry& registry);

}  // namespace tavlin
