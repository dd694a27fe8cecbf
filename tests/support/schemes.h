#pragma once

#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include <array>
#include <utility>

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

// The desktop's two colour preferences, named for a test's trace.
inline std::array<std::pair<DesktopColorScheme, const char*>, 2> bothDesktopSchemes() {
    return {{{DesktopColorScheme::preferLight, "light"}, {DesktopColorScheme::preferDark, "dark"}}};
}

// Puts the desktop's colour preference and the application's palette back as they were before a test chose one.
struct DesktopSchemeReset {
    DesktopSchemeReset() = default;
    DesktopSchemeReset(const DesktopSchemeReset&) = delete;
    DesktopSchemeReset& operator=(const DesktopSchemeReset&) = delete;
    ~DesktopSchemeReset() {
        AppearanceState::shared().setDesktopScheme(DesktopColorScheme::none);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

}  // namespace tavlin::testsupport
