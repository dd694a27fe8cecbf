#pragma once

#include "app/undo_offer.h"

#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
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

Q_SIGNALS:
    void shownChanged();

private:
    void follow();

    AppModel& model_;
    Clock clock_;
    std::optional<UndoOffer> shown_;
    qint64 deadline_ = 0;
    QTimer timer_;
};

// Draws a toast with its soft shadow (black at 15 %, about 8 pixels, 2 pixels down), moved down by `travel` ×
// (1 − progress) and faded to `progress`: the toast slides in from and out to the bottom edge while its
// geometry stays in place, so layout and clicks always see it where it rests.
class ToastEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    explicit ToastEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    // The distance from where the toast rests to just below the bottom edge.
    qreal travel() const { return travel_; }
    void setTravel(qreal travel);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    qreal progress_ = 1;
    qreal travel_ = 0;
};

// The toast over the bottom centre of `host`: the offer's message (as written, at most two lines) and
// "Отменить", on a rounded translucent surface with a soft shadow, at most 520 pixels wide, 16 pixels above
// the bottom edge. Hidden while there is no offer. One offer shows once: a toast whose window lies under a
// shown window of its own (a sheet or dialog opened over it) that carries a toast too stays hidden, and shows
// again when that window goes while the offer lasts. A toast enters sliding up from the bottom edge as it
// fades in, and leaves the same way down (a picture of it does, so the toast itself is gone at once); a new
// offer's toast enters anew. Without motion when the desktop asks for reduced motion.
class UndoToast : public QWidget {
    Q_OBJECT
public:
    UndoToast(AppModel& model, QWidget* host, UndoToastModel::Clock clock = UndoToastModel::steadyClock());
    ~UndoToast() override;

    UndoToastModel& state() { return state_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* undoButton() const { return undo_; }
    static constexpr int transitionMs = 500;
    // The entrance: the effect's progress from 0 to 1.
    QPropertyAnimation* entrance() const { return entrance_; }
    ToastEffect* effect() const { return effect_; }
    // The picture of the toast that is leaving, while it moves out.
    QWidget* leaving() const { return leaving_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void place();
    void enter();
    void leave();
    // Another toast of the same model shows in a window opened over this one's.
    bool covered() const;
    static void syncAll();

    UndoToastModel state_;
    QLabel* message_;
    QPushButton* undo_;
    ToastEffect* effect_;
    QPropertyAnimation* entrance_;
    QPointer<QWidget> leaving_;
    std::optional<QUuid> showing_;  // the offer the visible toast shows
};

}  // namespace tavlin
