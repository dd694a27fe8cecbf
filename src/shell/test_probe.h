#pragma once

namespace tavlin {

// For the end-to-end tests only: when the environment variable VELMORA_TEST_PROBE is "1", registers an object
// on the session bus (service org.velmora.TestProbe, path /probe) that describes the visible windows and their
// widgets as JSON and can type into a field, press a button or drag an element with the mouse, as a person would.
// Without the variable it does nothing. Call once, after the QApplication exists.
void installTestProbeIfAsked();

}  // namespace tavlin
