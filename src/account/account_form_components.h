#pragma once

#include "account/account_model.h"
#include "app/view_kit/text_styles.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

class QVBoxLayout;

namespace tavlin {

// The small pieces every account surface is built from. They keep no state of their own: what they show
// comes from their inputs, and what they do is run the action they were given. GUI thread.

// The success banner: the toast's symbol (in the "ok" colour) and its text, wrapping over as many lines as
// it needs, on a translucent capsule with a soft shadow. Read by accessibility as one element.
class ToastBanner : public QWidget {
    Q_OBJECT
public:
    explicit ToastBanner(QWidget* parent = nullptr);

    void setToast(const AccountModel::Toast& toast);
    QLabel* textLabel() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

Q_SIGNALS:
    void tapped();

private:
    void paintIcon();

    QLabel* icon_;
    QLabel* text_;
    QString systemImage_;
};

// The full-width action button of the forms and sheets: filled with the accent when prominent, bordered
// otherwise; `busy` adds a spinner in front of the title and changes nothing else (the button stays
// enabled: callers disable it themselves). Destructive buttons draw their title in red.
class WideButton : public QPushButton {
    Q_OBJECT
public:
    enum class Role { none, cancel, destructive };
    WideButton(const char* titleKey, bool prominent, std::function<void()> action, QWidget* parent = nullptr,
               Role role = Role::none);

    void setBusy(bool busy);
    void setTitleKey(const char* titleKey);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    const char* titleKey_;
    bool prominent_;
    Role role_;
    bool busy_ = false;
    int spinnerTimer_ = 0;
    int spinnerStep_ = 0;
};

// A clickable settings row without button chrome: the title on the leading side, the caller's value widget
// and a symbol in the accent colour on the trailing side. A click anywhere in the row runs the action;
// `hint` is the accessibility description.
class EditableRow : public QAbstractButton {
    Q_OBJECT
public:
    EditableRow(const char* titleKey, const char* hintKey, QString symbol, QWidget* value, std::function<void()> action,
                QWidget* parent = nullptr);

    void set(const char* titleKey, const char* hintKey, QString symbol);
    QWidget* value() const { return value_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    const char* titleKey_;
    const char* hintKey_;
    QString symbol_;
    QLabel* title_;
    QWidget* value_;
    QLabel* icon_;
};

// The round symbol of a sheet: the symbol in white on a 60 × 60 disc of `color`.
class SheetSymbol : public QWidget {
    Q_OBJECT
public:
    SheetSymbol(QString systemName, std::function<QColor()> color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {60, 60}; }
    const QString& systemName() const { return systemName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString systemName_;
    std::function<QColor()> color_;
};

// The scaffold of every account sheet: a scrolling column, at most 480 wide and centred, holding the icon,
// the bold title, the optional explanation (both centred and wrapping) and then the content. Titles and
// texts are Russian keys, looked up again on a language change; `setText` takes a finished text instead.
class AccountSheetBody : public QScrollArea {
    Q_OBJECT
public:
    AccountSheetBody(QWidget* icon, const char* titleKey, const char* textKey, QWidget* parent = nullptr);

    // The column the content goes into (below the header, 20 apart).
    QVBoxLayout* content() const { return content_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return text_; }
    void setTitleKey(const char* titleKey);
    void setTextKey(const char* textKey);
    // A text already built (for one with an inserted value); shown as written.
    void setBuiltText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    const char* titleKey_;
    const char* textKey_;
    QLabel* title_;
    QLabel* text_;
    QVBoxLayout* content_;
};

// The bar at the top of an account sheet: the cancel slot on the leading side, the centred title, the
// confirmation slot on the trailing side (either slot may stay empty). The title is a Russian key.
class SheetBar : public QWidget {
    Q_OBJECT
public:
    SheetBar(const char* titleKey, QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
    void setTitleKey(const char* titleKey);
    QLabel* titleLabel() const { return title_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    const char* titleKey_;
    QLabel* title_;
};

// The style of the account forms' text fields: plain, 12 inset sideways and 4 up and down, at least 30
// high, on a rounded rectangle (radius 8) of the text colour at 7 %.
void styleAuthField(QWidget* field);

// The ink of destructive actions (delete, sign out) for the current appearance: a lighter red on dark.
QColor destructiveInk();

// A frameless button that reads as a link: its title in `style` and in the accent colour of the current
// appearance (following a switch), so that it is told from the text around it.
QPushButton* linkButton(QWidget* parent, TextStyle style);

}  // namespace tavlin
