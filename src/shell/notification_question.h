#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMessageBox;

namespace tavlin {

// The question whether Velmora may show notifications about reminders, asked without holding the program: the
// box is not modal and its answer comes later. Put by the notification centre, it is shown only over the main
// window while that window is the active one and no popup (the tray's panel) is open, so an instance without a
// window (started in the background) or a person at the tray is asked once the window comes to the front, and the
// tray's confirmation is not pushed away. Asked from a window (the setting opened again), it is shown over that
// window at once. Closing the box without a button, or quitting, answers nothing: the decision stays as it was.
// GUI thread.
class NotificationQuestion : public QObject {
    Q_OBJECT
public:
    // `window` finds the main window (none while there is none yet).
    explicit NotificationQuestion(std::function<QWidget*()> window, QObject* parent = nullptr);
    ~NotificationQuestion() override;

    // Asks; `answer` gets true for yes, or none when the box was closed without an answer or goes with the
    // program. There is one question: asked while it waits or is shown, every asker gets its answer. `from`, the
    // window the person asked from, has it shown over that window at once (or raised, when it is shown already).
    void ask(std::function<void(std::optional<bool>)> answer, QWidget* from = nullptr);
    // Whether the box is on screen.
    bool shown() const;

private:
    void showWhenInFront();
    void answer(std::optional<bool> allowed);

    std::function<QWidget*()> window_;
    std::vector<std::function<void(std::optional<bool>)>> answers_;
    QPointer<QWidget> from_;
    QPointer<QMessageBox> box_;
};

}  // namespace tavlin
