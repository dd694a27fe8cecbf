/*
 * Builds the small shared pieces of a form section: frame, header, separator and the date picker's
 * locale. The widgets belong to the parent passed in, so a caller that passes null owns the
 * result.
 */
#include "schedule_editors/form_group.h"

#include "app/language_state.h"
#include "app/view_kit/text_styles.h"

#include <QCalendarWidget>
#include <QLocale>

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

void localizeDatePicker(QDateTimeEdit* picker) {
    const QLocale locale(LanguageState::shared().locale());
    picker->setLocale(locale);
    picker->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    // The popup calendar has its own locale, and Qt returns null here for a picker without a
    // calendar popup.
    if (picker->calendarWidget()) picker->calendarWidget()->setLocale(locale);
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Midlight);
    return line;
}

}  // namespace tavlin::FormGroup
