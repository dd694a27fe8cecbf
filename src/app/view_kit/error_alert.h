#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QPointer>

namespace tavlin {

class AppModel;

// The one alert through which the application model's error message reaches the person: shown (window-modal
// on `window`) while AppModel::errorMessage is set, titled "Ошибка" in its window title and its bold title line,
// with the application's symbol and one "OK" button; the message stands under the title line as written
// (plain text, wrapped with room for its sentence). A newer message while the alert is up replaces its text
// (still one alert); closing it in any way clears the message. Lives on the GUI thread, owned by `window`.
class ErrorAlert : public QObject {
    Q_OBJECT
public:
    ErrorAlert(AppModel& model, QWidget* window);

    // The alert while it is shown, else null.
    QMessageBox* box() const { return box_; }
    // The message the alert shows, as shown (empty while no alert is up).
    QString message() const;

    // The application's symbol, `side` pixels square: the application's window icon, or its mark.
    static QPixmap applicationSymbol(int side, qreal devicePixelRatio);

private:
    void sync();
    void showMessage(const QString& message);

    AppModel& model_;
    QWidget* window_;
    QPointer<QMessageBox> box_;
};

}  // namespace tavlin
