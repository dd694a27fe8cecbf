#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavlin {

// The state of a one-box-per-digit code field, without widgets: the text is kept to ASCII digits, at most
// `length` of them, and each code that becomes complete is handed to `onComplete` once. Deleting a digit
// (or the caller clearing the text) re-arms it, so the same code typed again is handed over again. GUI thread.
class CodeCellsModel : public QObject {
    Q_OBJECT
public:
    explicit CodeCellsModel(int length, QObject* parent = nullptr);

    // The characters 0 to 9 of `text` in order (every other character dropped, wherever it stands), at most
    // `length` of them.
    static QString clean(const QString& text, int length);

    int length() const { return length_; }
    const QString& code() const { return code_; }
    // The last code handed over; set only while the code is complete.
    const std::optional<QString>& submitted() const { return submitted_; }
    // The text of the field changed (typed, pasted, or written by the caller): cleans it, and when it is a
    // complete code not handed over yet, hands it to `onComplete`.
    void setCode(const QString& text);

    // The box drawn as the cursor (the next digit's place, or the last box of a complete code); -1 without
    // focus or without boxes.
    int cursorBox(bool focused) const;
    // Points between two boxes: 12 for up to four digits, 8 for more.
    int spacing() const { return length_ <= 4 ? 12 : 8; }

    std::function<void(const QString&)> onComplete;

Q_SIGNALS:
    void codeChanged();

private:
    int length_;
    QString code_;
    std::optional<QString> submitted_;
};

// The code field: `length` rounded boxes, one per digit, over one invisible line edit that takes typing,
// pasting and clicks anywhere on the boxes. The boxes never take focus themselves.
class CodeCells : public QWidget {
    Q_OBJECT
public:
    explicit CodeCells(int length, QWidget* parent = nullptr);

    CodeCellsModel& model() { return model_; }
    // The text input under the boxes (what typing and pasting reach).
    QLineEdit* input() const { return input_; }
    // Moves the keyboard focus back into the field (the caller's focus trigger changed).
    void refocus();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The digit boxes as drawn: equal, in whole pixels (so their side edges stay sharp), centred in the field.
    QList<QRect> boxes() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int fieldHeight() const;
    void retranslate();

    CodeCellsModel model_;
    QLineEdit* input_;
    bool shownOnce_ = false;
};

}  // namespace tavlin
