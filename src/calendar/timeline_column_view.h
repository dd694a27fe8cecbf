#pragma once

#include "calendar/painted_accessible.h"
#include "calendar/timeline_card.h"
#include "calendar/timeline_column_model.h"

#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <optional>

namespace tavlin {

class CalendarPageModel;

// The card of a dragged block, drawn above the whole grid so that it passes over the neighbouring columns,
// with the target-time badge over it. Takes no input; repaints only the old and the new card rectangles.
class TimelineDragOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TimelineDragOverlay(QWidget* parent);

    void showCard(const TimelineCardFace& face, const QRectF& frame, const QString& badge,
                  const TimelineCardFonts& fonts);
    void hideCard();
    bool isShowingCard() const { return face_.has_value(); }
    const QRectF& cardFrame() const { return frame_; }
    const QString& badge() const { return badge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect area() const;

    std::optional<TimelineCardFace> face_;
    TimelineCardFonts fonts_;
    QRectF frame_;
    QString badge_;
};

// The hour captions beside the timeline, at the same scale: texts made once per language and zone.
class HourLabelsView : public QWidget {
    Q_OBJECT
public:
    HourLabelsView(double hourHeight, QWidget* parent = nullptr);
    void retranslate(const Calendar& calendar);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont captionFont() const;

    double hourHeight_;
    QStringList labels_;
    std::vector<QStaticText> texts_;  // the labels shaped once per language and zone
};

// One day's 24-hour column: paints from its TimelineColumnModel (laid out on data or width changes), opens
// blocks on a click, offers their menu, opens a chip's list, asks for a new entry on a tap on empty time and
// drags a movable block in quarter hours and across the allowed days (Escape cancels). For assistive technology
// each card is a button reading its texts and labels, each overflow chip a button reading how many it hides.
class TimelineColumnView : public QWidget, public PaintedElements {
    Q_OBJECT
public:
    TimelineColumnView(CalendarPageModel* page, TimelineDragOverlay* overlay, QWidget* parent = nullptr);

    struct Setup {
        TimelineColumnModel::Input input;
        const std::vector<Occurrence>* items = nullptr;  // the day's occurrences (else those of the input)
        int minDays = 0;
        int maxDays = 0;
    };
    void setup(Setup setup);
    void setInspectedId(std::optional<QString> id);
    const TimelineColumnModel& model() const { return model_; }
    // Repaints the strip of the now line (once a minute).
    void updateNowLine();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The drag in progress, for tests: the translation and whether the threshold was passed.
    bool isDragging() const { return dragging_; }

    // The cards in the model's order, then the overflow chips.
    int paintedCount() const override;
    Element paintedElement(int index) const override;
    void pressPainted(int index) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuildFaces();
    void cancelDrag();
    TimelineBlock::DragMetrics metrics() const;
    void openChip(int index, QPoint at);
    void showBlockMenu(const TimelineEntry& entry, QPoint at);

    QPointer<CalendarPageModel> page_;
    QPointer<TimelineDragOverlay> overlay_;
    TimelineColumnModel model_;
    int minDays_ = 0;
    int maxDays_ = 0;
    std::optional<QString> inspectedId_;
    // One face per block of the model, in its order; the block shown inspected (-1 for none).
    std::vector<TimelineCardFace> faces_;
    TimelineCardFonts fonts_;
    int inspectedBlock_ = -1;
    QStringList blockNames_;
    // Per free gap, made with the layout: its outline's dashes and its label (the full text, else the duration
    // alone, else elided) with the label's background rectangle.
    struct GapLabel {
        QRectF rect;
        QStaticText text;
    };
    std::vector<std::vector<QRect>> gapDashes_;
    std::vector<GapLabel> gapLabels_;
    QFont labelFont_;
    // Per overflow chip: "+N" in the chip font, made on the chip's first paint.
    std::vector<std::optional<QStaticText>> chipTexts_;
    QFont chipFont_;
    std::optional<double> nowY_;

    // Pointer state.
    TimelineColumnModel::Hit pressed_;
    QPointF pressGlobal_;
    bool dragging_ = false;
    int draggedBlock_ = -1;
};

}  // namespace tavlin
