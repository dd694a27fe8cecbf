#pragma once

#include "entry/capture/attachment_draft.h"

#include <QTextEdit>

namespace tavlin {

// The phrase field of the new-entry sheet: plain text, a placeholder, one to five lines high (scrolling
// beyond). A paste of files or an image inserts no text and is handed over through `pasted`; everything else,
// drops included, behaves as in any plain text field. GUI thread.
class PhraseField : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int maxLines = 5;

    explicit PhraseField(QWidget* parent = nullptr);

    // Sets the text only when it differs, so the cursor stays while the person types.
    void setPhrase(const QString& text);
    QString phrase() const { return toPlainText(); }
    // The lines the field shows now: the text's laid-out lines at the current width, 1 to 5.
    int visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void phraseChanged(const QString& text);
    void pasted(const PastedContent& content);
    void focusChanged(bool focused);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int heightFor(int lines) const;
    void refit();

    bool dragging_ = false;  // a drag or drop is under way: the platform's own handling applies
    int lines_ = 1;
};

}  // namespace tavlin
