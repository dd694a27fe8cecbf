#pragma once

#include "alarms/alert_banners.h"
#include "app/store_observation.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tavlin {

class AppModel;

// The warning of important entries whose alarms have not reached the phone, as a list section (today) or a
// full-width bar (calendar). Follows the model's alarm-delivery monitor; hidden when there is no problem or no
// monitor. A row opens its item as a whole in the item sheet.
class UndeliveredAlarmsBannerView : public QFrame {
    Q_OBJECT
public:
    UndeliveredAlarmsBannerView(AppModel* model, UndeliveredAlarmsBanner::Style style, QWidget* parent = nullptr);

    QString headingText() const;
    QList<QToolButton*> rowButtons() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void attach();
    void rebuild();

    QPointer<AppModel> model_;
    UndeliveredAlarmsBanner::Style style_;
    QLabel* icon_;
    QLabel* heading_;
    QVBoxLayout* rows_;
    QLabel* footnote_;
    QMetaObject::Connection problemsConnection_;
    QMetaObject::Connection itemsConnection_;
};

// Why reminders would not reach the person on this computer: the permission request and the problems
// section, following the alert statuses of this device and the engine's permissions.
class AlertProblemsBannerView : public QWidget {
    Q_OBJECT
public:
    explicit AlertProblemsBannerView(AppModel* model, QWidget* parent = nullptr);

    const AlertProblems& state() const { return state_; }
    void apply(const std::vector<ReminderAlertStatus>& problems);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    QPointer<AppModel> model_;
    std::vector<ReminderAlertStatus> problems_;
    AlertProblems state_;
    QFrame* request_;
    QLabel* requestText_;
    QToolButton* allow_;
    QFrame* problemsBox_;
    QLabel* problemLines_;
    QLabel* footnote_;
    QToolButton* settings_;
    StoreObservation<std::vector<ReminderAlertStatus>> observation_;
};

}  // namespace tavlin
