#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMessageBox;

namespace tavlin {

// The question whether Velmora may show notifications about reminders, asked without holding the program: the
// box is not modal and its answer comes later. It is shown only over the main window while that window is the
// active one and no popup (the tray's panel) is open, so an instance without a window (started in the background)
// or a person at the tray is asked once the window comes to the front, and the tray's confirmation is not pushed
// away. Closing the box without a button, or quitting, answers nothing: the decision stays open. GUI thread.
class NotificationQuestion : public QObject {
    Q_OBJECT
public:
    // `window` finds the main window (none while there is none yet).
    explicit NotificationQuestion(std::function<QWidget*()> window, QObject* parent = nullptr);
    ~NotificationQuestion() override;

    // Asks (a question already waiting or shown takes the new answer's place); `answer` gets true for yes, or
    // none when the box was closed without an answer or goes with the program.
    void ask(std::function<void(std::optional<bool>)> answer);
    // Whether the box is on screen.
    bool shown() const;

private:
    void showWhenInFront();

    std::function<QWidget*()> window_;
    std::function<void(std::optional<bool>)> answer_;
    QPointer<QMessageBox> box_;
};

}  // namespace tavlin
