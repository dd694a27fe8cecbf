#pragma once

#include "app/settings_page_model.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class QVBoxLayout;

namespace tavlin {

// The settings page ("Аккаунт"): the account card's place, the data folder's state when it needs attention,
// the language, the reminder defaults and the evening review. Every change is saved at once. Binds a
// SettingsPageModel; retranslates itself on a language change.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppModel& model, SettingsPageModel::Services services = SettingsPageModel::defaultServices(),
                          QWidget* parent = nullptr);

    SettingsPageModel& page() { return page_; }
    QComboBox* languagePicker() const { return language_; }
    QComboBox* snoozePicker() const { return snooze_; }
    QTimeEdit* allDayTimePicker() const { return allDay_; }
    QCheckBox* reviewToggle() const { return review_; }
    QTimeEdit* reviewTimePicker() const { return reviewTime_; }
    QPushButton* permissionButton() const { return permission_; }
    QWidget* dataSection() const { return data_; }
    QLabel* accountFooter() const { return accountFooter_; }
    // Whether the account is known to be signed in: the account section's footer asking to sign in shows while it
    // is not (not loaded yet, or signed out).
    void setAccountSignedIn(bool signedIn);
    // A problem of the account's setup shown in the account section (a refused server address); none hides it.
    void setAccountProblem(const std::optional<QString>& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();
    void buildData();

    SettingsPageModel page_;
    QVBoxLayout* column_;
    QWidget* data_ = nullptr;
    QLabel* accountFooter_;
    QLabel* accountProblem_;
    QLabel* languageLabel_;
    QComboBox* language_;
    QLabel* languageFooter_;
    QLabel* remindersHeader_;
    QLabel* snoozeLabel_;
    QComboBox* snooze_;
    QLabel* allDayLabel_;
    QTimeEdit* allDay_;
    QLabel* remindersFooter_;
    QCheckBox* review_;
    QLabel* reviewTimeLabel_;
    QTimeEdit* reviewTime_;
    QPushButton* permission_;
    QLabel* reviewFooter_;
    bool syncing_ = false;
};

}  // namespace tavlin
