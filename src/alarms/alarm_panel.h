#pragma once

#include "app/time_texts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlin {

class DesktopAlarmRinger;

// The alarm panel: a tool window kept above other windows and on every workspace where the window manager
// allows, with the title (and start) of each ringing reminder and the buttons "Отложить" and "Стоп" (Return).
// Made once and reused; it follows the ringer's requests to show and to hide. It has no close control: the
// two buttons are the only way out.
class AlarmPanel : public QWidget {
    Q_OBJECT
public:
    // `context`: the language and zone of the start lines (the chosen language and the system's zone by default).
    explicit AlarmPanel(DesktopAlarmRinger& ringer, std::function<TextContext()> context = {},
                        QWidget* parent = nullptr);

    QPushButton* stopButton() const { return stop_; }
    QPushButton* snoozeButton() const { return snooze_; }
    // The title and time lines shown, in order.
    QStringList lines() const;
    // Whether the panel was made ready to show (its window, polish and fonts) before it was first shown.
    bool prepared() const { return prepared_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void prepare();
    void refresh();
    void retranslate();
    QFont titleFont() const;

    QPointer<DesktopAlarmRinger> ringer_;
    std::function<TextContext()> context_;
    QLabel* icon_;
    QWidget* rings_;
    QVBoxLayout* ringsLayout_;
    QPushButton* snooze_;
    QPushButton* stop_;
    bool prepared_ = false;
};

}  // namespace tavlin
