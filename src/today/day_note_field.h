#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace tavlin {

class TodayPageModel;

// The day note's text field: binds the page model's note both ways (typing goes to `editNote`, a text the
// model replaces is shown without counting as typing), tells the model when it gains and loses focus, and
// submits on Ctrl+Return. Grows from 3 to 12 lines with its text.
class DayNoteField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int minimumLines = 3;
    static constexpr int maximumLines = 12;

    explicit DayNoteField(TodayPageModel* model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showModelText();
    void retranslate();
    int visibleLines() const;

    QPointer<TodayPageModel> model_;
    bool replacing_ = false;
};

}  // namespace tavlin
