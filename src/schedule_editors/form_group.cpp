#include "schedule_editors/form_group.h"

#include "app/view_kit/text_styles.h"

namespace tavlin::FormGroup {

QFrame* frame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    return frame;
}

QLabel* header(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(textStyleFont(TextStyle::subheadline));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Midlight);
    return line;
}

}  // namespace tavlin::FormGroup
