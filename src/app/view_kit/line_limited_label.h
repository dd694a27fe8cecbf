#pragma once

#include <QLabel>

namespace tavlin {

// A plain-text label that wraps its text onto at most a given number of lines, the last one shortened with an
// ellipsis when the text is longer: a whole line or none, never a line cut through by the label's edge.
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(QWidget* parent = nullptr);

    // Shows `text` on at most `lines` lines at the label's width (0: as many as it takes).
    void setLimitedText(const QString& text, int lines);
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply();

    QString full_;
    int lines_ = 0;
};

}  // namespace tavlin
