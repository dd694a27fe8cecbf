#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace tavlin {

// The password row of the account forms: a line edit that hides its text unless `shows` is set, and an eye
// button that flips `shows` (the caller owns both and may share `shows` between rows through
// `showsChanged`). The text is marked as sensitive for input methods, and never offered to the X11
// selection or to a clipboard while hidden. Return runs `onSubmit`.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    PasswordField(const char* titleKey, bool isNew, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QToolButton* eyeButton() const { return eye_; }
    bool isNew() const { return isNew_; }

    void setShows(bool shows);
    bool shows() const { return shows_; }

    std::function<void()> onSubmit;

Q_SIGNALS:
    // The person pressed the eye button: asks for the other state.
    void showsToggled(bool shows);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    const char* titleKey_;
    bool isNew_;
    bool shows_ = false;
    QLineEdit* edit_;
    QToolButton* eye_;
};

}  // namespace tavlin
