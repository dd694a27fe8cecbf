#pragma once

#include "entry/capture/entry_chips.h"

#include <QToolButton>
#include <QWidget>

#include <vector>

namespace tavlin {

class NewEntrySheetModel;

// One chip: a capsule with a symbol and one line of text, opening its menu when pressed. Never stretched.
class ChipButton : public QToolButton {
    Q_OBJECT
public:
    ChipButton(const EntryChip& chip, QWidget* parent = nullptr);
    const EntryChip& chip() const { return chip_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The text as the chip's width lets it show: whole, or cut at a letter and ended by an ellipsis.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect textRect() const;
    // The symbol's side: 14 at the normal text size, grown with the text.
    int iconSide() const;

    EntryChip chip_;
};

// The row of chips under the phrase: rebuilt from the sheet's resolution whenever it changes; each chip's
// menu edits the sheet's draft (or opens its editor) and nothing else. GUI thread.
class EntryChipsRow : public QWidget {
    Q_OBJECT
public:
    EntryChipsRow(NewEntrySheetModel& sheet, QWidget* parent = nullptr);
    const std::vector<EntryChip>& shown() const { return shown_; }
    // The chips now shown, in order (for tests and accessibility).
    QList<ChipButton*> buttons() const;

    bool hasHeightForWidth() const override { return true; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync(bool force = false);
    QMenu* menuFor(const EntryChip& chip, QWidget* owner);

    NewEntrySheetModel& sheet_;
    std::vector<EntryChip> shown_;
};

}  // namespace tavlin
