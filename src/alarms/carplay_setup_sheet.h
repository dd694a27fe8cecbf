#pragma once

#include <QDialog>

#include <functional>

namespace tavlin {

// How to set up the two automations of the car connection, once, by hand: an explanation, four numbered steps
// for connecting, four for disconnecting, and a warning. Showing it calls `shown` (which sets the flag that
// keeps the help from coming by itself again); "Готово" closes it.
class CarPlaySetupSheet : public QDialog {
    Q_OBJECT
public:
    CarPlaySetupSheet(std::function<void()> shown, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> shown_;
};

}  // namespace tavlin
