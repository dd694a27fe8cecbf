#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavlin {

// Keeps a window's title in the interface language: sets it from `title` now and again on every language
// change the window receives. The follower lives as long as the window.
void followWindowTitle(QWidget* window, std::function<QString()> title);

}  // namespace tavlin
