/*
 * Keeps one callback for the whole process in a function-local static; setOpener replaces it and
 * open calls it with the parent widget.
 */
#include "alarms/notification_setting.h"

namespace tavlin {

namespace NotificationSetting {

namespace {
std::function<void(QWidget*)>& opener() {
    static std::function<void(QWidget*)> installed;
    return installed;
}
}  // namespace

void setOpener(std::function<void(QWidget*)> value) {
    opener() = std::move(value);
}

void open(QWidget* parent) {
    if (opener()) opener()(parent);
}

}  // namespace NotificationSetting

}  // namespace tavlin
