#pragma once

#include <QLineEdit>

class QStyleOptionFrame;

namespace tavlin {

// A text field that, while it does not have the focus, shows a text wider than itself ending in one ellipsis at
// the end of what fits, instead of cutting it at its edge; the full text then stays in its tooltip. With the focus
// it shows and edits the full text as any field does. Its `text()` is always the full text.
class ElidingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ElidingLineEdit(QWidget* parent = nullptr);

    // What the field shows while it does not have the focus: the text, or its start with "…" when it is wider
    // than the field's text area.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Where the style lets the text go, as QLineEdit lays it out: the style's contents rectangle less the text
    // margins.
    QRect textArea(const QStyleOptionFrame& panel) const;
    int textWidth() const;
    void updateToolTip();

    bool editing_ = false;  // the field has the focus, or gave it only to its context menu
};

}  // namespace tavlin
