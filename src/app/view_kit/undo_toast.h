#pragma once

#include "app/undo_offer.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tavlin {

class AppModel;

// The toast's state: which offer it shows and when that offer expires. Expiry is keyed by the offer's id:
// every new offer (even one with the same message) restarts the 6-second wait, and an older offer's expiry
// never clears a newer one. The clock is injectable (milliseconds on a monotonic clock); the timer only
// prompts `tick`, which decides from the clock. GUI thread.
class UndoToastModel : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    static constexpr qint64 lifetimeMs = 6000;

    // The monotonic clock of the process.
    static Clock steadyClock();

    explicit UndoToastModel(AppModel& model, Clock clock = steadyClock(), QObject* parent = nullptr);

    AppModel& model() const { return model_; }
    // The offer the toast shows; none while the model holds none.
    const std::optional<UndoOffer>& shown() const { return shown_; }
    // When the shown offer expires, on the clock.
    qint64 deadline() const { return deadline_; }

    // "Отменить": runs the shown offer's undo through the model (which clears the offer first).
    void undo();
    // Clears the model's offer when the shown offer's time is up and it is still the model's offer.
    void tick();

signals:
    void shownChanged();

private:
    void follow();

    AppModel& model_;
    Clock clock_;
    std::optional<UndoOffer> shown_;
    qint64 deadline_ = 0;
    QTimer timer_;
};

// The toast over the bottom centre of `host`: the offer's message (as written, at most two lines) and
// "Отменить", on a rounded translucent surface with a soft shadow, at most 520 pixels wide, 16 pixels above
// the bottom edge. Hidden while there is no offer. One offer shows once: a toast whose window lies under a
// shown window of its own (a sheet or dialog opened over it) that carries a toast too stays hidden, and shows
// again when that window goes while the offer lasts.
class UndoToast : public QWidget {
    Q_OBJECT
public:
    UndoToast(AppModel& model, QWidget* host, UndoToastModel::Clock clock = UndoToastModel::steadyClock());
    ~UndoToast() override;

    UndoToastModel& state() { return state_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* undoButton() const { return undo_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void place();
    // Another toast of the same model shows in a window opened over this one's.
    bool covered() const;
    static void syncAll();

    UndoToastModel state_;
    QLabel* message_;
    QPushButton* undo_;
};

}  // namespace tavlin
