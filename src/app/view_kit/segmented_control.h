#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QList>
#include <QWidget>

namespace tavlin {

// A row of exclusive choices sharing one frame: the chosen segment filled with the accent, the others on the
// base, each divided from the next. Segments are checkable tool buttons of one exclusive QButtonGroup, with the
// ids the caller gives, sharing the control's width.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Appends a segment titled `text` (shown as written) with `id`; returns its button.
    QAbstractButton* addSegment(const QString& text, int id);
    QButtonGroup* group() const { return group_; }
    QAbstractButton* segment(int id) const { return group_->button(id); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_;
    QList<QAbstractButton*> segments_;
};

}  // namespace tavlin
