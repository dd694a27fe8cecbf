#pragma once

#include <functional>

class QWidget;

namespace tavlin {

// "Открыть настройки": this computer's counterpart of the system's notification settings is the application's
// own decision whether to notify, kept by the notification centre. The shell installs how it is opened.
namespace NotificationSetting {

void setOpener(std::function<void(QWidget* parent)> opener);
// Opens it; nothing when no opener is installed.
void open(QWidget* parent);

}  // namespace NotificationSetting

}  // namespace tavlin
