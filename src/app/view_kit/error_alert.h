#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace tavlin {

class AppModel;

// The one alert through which the application model's error message reaches the person: shown (window-modal
// on `window`) while AppModel::errorMessage is set, titled "Ошибка" with one "OK" button; the message is
// shown as written (plain text). A newer message while the alert is up replaces its text (still one alert);
// closing it in any way clears the message. Lives on the GUI thread, owned by `window`.
class ErrorAlert : public QObject {
    Q_OBJECT
public:
    ErrorAlert(AppModel& model, QWidget* window);

    // The alert while it is shown, else null.
    QMessageBox* box() const { return box_; }

private:
    void sync();

    AppModel& model_;
    QWidget* window_;
    QPointer<QMessageBox> box_;
};

}  // namespace tavlin
