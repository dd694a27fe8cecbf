/*
 * Edits the date, time and duration of one move on a private copy and hands the result to a
 * callback. The schedule fields model holds the live draft; each of its changes is copied into the
 * edit, which decides whether confirming is possible. Nothing reaches the caller until the user
 * confirms.
 */
#include "schedule_editors/edit_move_sheet.h"

#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "schedule_editors/schedule_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavlin {

// The fields model starts from the member edit_, as the parameter has been moved from, so edit_
// must stay declared before fields_.
EditMoveSheet::EditMoveSheet(MoveEdit edit, Calendar calendar, Done onDone, QWidget* parent)
    : QDialog(parent),
      edit_(std::move(edit)),
      calendar_(calendar),
      onDone_(std::move(onDone)),
      fields_(edit_.draft, edit_.kind(), calendar) {
    setObjectName(QStringLiteral("editMoveSheet"));
    setMinimumSize(380, 320);
    setWindowTitle(edit_.item ? edit_.item->title : QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->setSpacing(10);
    auto* bar = new QHBoxLayout;
    cancel_ = new SheetCancelButton([this] { reject(); }, this);
    done_ = new SheetConfirmButton(
        "Готово", [this] { confirm(); }, this);
    done_->setDefault(true);
    bar->addWidget(cancel_);
    bar->addStretch(1);
    bar->addWidget(done_);
    layout->addLayout(bar);
    if (edit_.item) {
        // The entry's title over the rows, wrapping onto as many lines as it needs.
        QLabel* header = PlainText::label(edit_.item->title, this);
        header->setObjectName(QStringLiteral("editMoveTitle"));
        header->setWordWrap(true);
        header->setFont(textStyleFont(TextStyle::headline));
        layout->addWidget(header);
    }
    view_ = new ScheduleFields(&fields_, this);
    layout->addWidget(view_);
    layout->addStretch(1);
    connect(&fields_, &ScheduleFieldsModel::changed, this, &EditMoveSheet::sync);
    // Sets the button's first state, since no change signal has arrived yet.
    sync();
}

void EditMoveSheet::sync() {
    edit_.draft = fields_.draft();
    done_->setEnabled(edit_.canConfirm());
}

void EditMoveSheet::confirm() {
    edit_.draft = fields_.draft();
    // Checked here too, so that a call without a date neither delivers a result nor closes the
    // sheet.
    if (!edit_.canConfirm()) return;
    // The result is delivered before the dialog closes. A task with a time passes its duration,
    // say 30; a reminder, or a task with a date alone, passes none.
    if (onDone_) onDone_(edit_.timing(calendar_), edit_.durationMin());
    accept();
}

}  // namespace tavlin
