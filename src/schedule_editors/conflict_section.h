#pragma once

#include "schedule_editors/conflict_section_model.h"
#include "schedule_editors/schedule_fields_model.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tavlin {

class FormFooterText;

// The conflict warning bound to a ConflictSectionModel: hidden while nothing conflicts; otherwise the warning
// (icon and text in the warning colour), "Поставить на …" while a free slot is known (it moves the schedule
// rows' draft there) and the footer, on the warning colour at 15 % opacity.
class ConflictSection : public QWidget {
    Q_OBJECT
public:
    ConflictSection(ConflictSectionModel* model, ScheduleFieldsModel* fields, QWidget* parent = nullptr);

    QLabel* warningLabel() const { return warning_; }
    QPushButton* moveButton() const { return move_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();

    QPointer<ConflictSectionModel> model_;
    QPointer<ScheduleFieldsModel> fields_;
    QWidget* group_;
    QLabel* icon_;
    QLabel* warning_;
    QPushButton* move_;
    FormFooterText* footer_;
};

}  // namespace tavlin
