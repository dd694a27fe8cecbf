#pragma once

#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"

#include <QPalette>

#include <array>

namespace tavlin::testsupport {

// One of the application's colour schemes, named for a test's trace.
struct Scheme {
    const char* name;
    QPalette palette;
};

// The light and the dark scheme, as the application sets them.
inline std::array<Scheme, 2> bothSchemes() {
    return {{{"light", ApplicationStyle().standardPalette()}, {"dark", darkWindowPalette()}}};
}

}  // namespace tavlin::testsupport
