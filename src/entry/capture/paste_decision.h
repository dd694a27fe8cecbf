#pragma once

#include "entry/capture/attachment_draft.h"

#include <optional>

class QMimeData;

namespace tavlin {

// What a paste into the phrase field becomes: local files, or one image in the first type the field takes
// (PNG, TIFF, JPEG, HEIC in that order), unless the clipboard also holds text, which then pastes as text.
namespace PasteDecision {

// The image types taken, in order of preference.
const QStringList& imageTypes();

// Whether a paste would hand content over: decided from the formats offered alone, nothing decoded (for the
// Paste action's enabled state, asked often).
bool offersContent(const QMimeData& data);

// The content of a paste, or none for an ordinary text paste. A TIFF image is decoded and handed over as
// PNG; one that cannot be decoded gives none.
std::optional<PastedContent> content(const QMimeData& data);

}  // namespace PasteDecision

}  // namespace tavlin
