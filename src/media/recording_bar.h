#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavlin {

class ThinBar;
class VoiceCapture;

// The recording bar of the new-entry sheet's composer: a red dot and the elapsed time, then either the level with
// "Отменить" and "Готово" (a locked recording) or the hint of the held button ("Влево — отмена", turning into
// "Отпустите, чтобы отменить" from 90 points to the left).
class RecordingBar : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBar(VoiceCapture& capture, QWidget* parent = nullptr);
    QString hintText() const;
    bool showsButtons() const;
    // The right-most `pixels` of the bar are hidden under the record button (dragged left over it): the hint
    // centres its text in what is left of its width, as far as the text fits there.
    void setCovered(int pixels);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void placeHint();
    VoiceCapture& capture_;
    QLabel* dot_;
    QLabel* elapsed_;
    ThinBar* level_;
    QPushButton* cancel_;
    QPushButton* done_;
    QLabel* hintIcon_;
    QLabel* hint_;
    int covered_ = 0;
};

}  // namespace tavlin
