/*
 * Builds the dialog that edits one value of the new entry. The constructor loads a state from the
 * sheet model, creates the control its target needs and connects it so that each change goes
 * straight into the state. Confirming applies the state to a copy of the draft and hands that to
 * the model, while rejecting leaves the draft as it was. The model is held by reference and must
 * outlive the dialog.
 */
#include "entry/capture/chip_editor_sheet.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/sheet_buttons.h"
#include "entry/capture/new_entry_sheet_model.h"
#include "schedule_editors/repeat_section.h"
#include "schedule_editors/repeat_section_model.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tavlin {

ChipEditorSheet::ChipEditorSheet(NewEntrySheetModel& sheet, ChipEditorTarget target, QWidget* parent)
    : QDialog(parent),
      sheet_(sheet),
      state_(ChipEditorState::load(target, sheet.resolved(), sheet.environment().clock(), sheet.calendar())) {
    setObjectName(QStringLiteral("chipEditor"));
    setMinimumSize(360, 300);
    auto* done = new SheetConfirmButton(
        "Готово", [this] { confirm(); }, this);
    const FormGroup::SheetFrame frame = FormGroup::sheetFrame(
        this, [this] { reject(); }, done);
    done->setDefault(false);  // as before: Enter in a field does not close the sheet
    title_ = frame.title;

    const Calendar& calendar = sheet_.calendar();
    QFrame* group = FormGroup::frame(frame.form);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(10, 8, 10, 8);
    label_ = new QLabel(group);
    // Only the chosen case sets its control's pointer. The others stay null, which retranslate
    // checks before using them.
    switch (target) {
        case ChipEditorTarget::date: {
            rows->addWidget(label_);
            day_ = new QCalendarWidget(group);
            day_->setObjectName(QStringLiteral("chipEditorDay"));
            day_->setLocale(QLocale(ownForms(LanguageState::shared().locale())));
            day_->setFirstDayOfWeek(Qt::DayOfWeek(calendar.firstWeekday()));
            const LocalDate day = LocalDate::fromInstant(state_.date, calendar);
            day_->setSelectedDate(QDate(int(day.year), int(day.month), int(day.day)));
            rows->addWidget(day_);
            // Connected after the control has its first value, here and in the cases below, so
            // that filling it does not write back into the state.
            connect(day_, &QCalendarWidget::selectionChanged, this, [this] {
                const QDate chosen = day_->selectedDate();
                state_.date = LocalDate{chosen.year(), chosen.month(), chosen.day()}.startOfDay(sheet_.calendar());
            });
            break;
        }
        case ChipEditorTarget::time: {
            auto* line = new QHBoxLayout;
            line->addWidget(label_, 1);
            time_ = new QTimeEdit(group);
            time_->setObjectName(QStringLiteral("chipEditorTime"));
            const DateComponents parts = calendar.components(state_.date);
            time_->setTime(QTime(int(parts.hour), int(parts.minute)));
            line->addWidget(time_);
            rows->addLayout(line);
            connect(time_, &QTimeEdit::timeChanged, this, [this](const QTime& value) {
                // The clock is read at each change, so the instant lies on the day that is current
                // then, even if the sheet was opened before midnight.
                const Instant now = sheet_.environment().clock();
                state_.date = todayAt(ClockTime(value.hour(), value.minute()), now, sheet_.calendar(), now);
            });
            break;
        }
        case ChipEditorTarget::duration: {
            auto* line = new QHBoxLayout;
            line->addWidget(label_, 1);
            duration_ = new QComboBox(group);
            duration_->setObjectName(QStringLiteral("chipEditorDuration"));
            const TextContext context{LanguageState::shared().locale(), calendar};
            // Each item carries its minutes as data, so the state is matched and read by number
            // and the label is free to follow the locale.
            for (int minutes : state_.durationOptions()) duration_->addItem(durationText(minutes, context), minutes);
            duration_->setCurrentIndex(duration_->findData(state_.minutes));
            line->addWidget(duration_);
            rows->addLayout(line);
            connect(duration_, &QComboBox::currentIndexChanged, this,
                    [this] { state_.minutes = duration_->currentData().toInt(); });
            break;
        }
        case ChipEditorTarget::repeat: {
            // Hidden rather than left out, because retranslate sets the label's text without a
            // null check.
            label_->hide();
            const Instant now = sheet_.environment().clock();
            repeat_ = std::make_unique<RepeatSectionModel>(
                state_.repeatDraft, ChipEditorState::repeatStart(sheet_.resolved(), now, calendar),
                TextContext{LanguageState::shared().locale(), calendar});
            rows->addWidget(new RepeatSection(repeat_.get(), group));
            // Each change copies the section's whole draft into the state, so confirm treats a
            // repeat like the other targets.
            connect(repeat_.get(), &RepeatSectionModel::changed, this,
                    [this] { state_.repeatDraft = repeat_->draft(); });
            break;
        }
        case ChipEditorTarget::title: {
            rows->addWidget(label_);
            text_ = new QPlainTextEdit(group);
            text_->setObjectName(QStringLiteral("chipEditorTitle"));
            text_->setPlainText(state_.title);
            // Tab moves the focus on instead of putting a tab character into the title.
            text_->setTabChangesFocus(true);
            text_->setMaximumHeight(120);
            rows->addWidget(text_);
            connect(text_, &QPlainTextEdit::textChanged, this, [this] { state_.title = text_->toPlainText(); });
            break;
        }
    }
    frame.column->addWidget(group);
    frame.column->addStretch(1);
    // QDialog emits finished for accept and reject alike. On confirm the draft has already been
    // written by the time the editing target is cleared.
    connect(this, &QDialog::finished, this, [this] { sheet_.setEditing(std::nullopt); });
    retranslate();
}

// Defined here because the header only declares RepeatSectionModel, and the unique_ptr needs the
// complete type to delete it.
ChipEditorSheet::~ChipEditorSheet() = default;

void ChipEditorSheet::confirm() {
    // Working on a copy gives the model a single setDraft call with the finished value. The
    // resolution and the clock are read now, not taken from when the sheet opened.
    EntryDraft draft = sheet_.draft();
    state_.apply(draft, sheet_.resolved(), sheet_.environment().clock(), sheet_.calendar());
    sheet_.setDraft(std::move(draft));
    accept();
}

void ChipEditorSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// Also run at the end of the constructor, once title_ and label_ exist. One key gives the window
// title, the heading and the label.
void ChipEditorSheet::retranslate() {
    const QString title = localized(chipEditorTitleKey(state_.target));
    setWindowTitle(title);
    title_->setText(title);
    label_->setText(title);
    if (text_) text_->setAccessibleName(title);
    if (time_) FormGroup::localizeDatePicker(time_);
}

}  // namespace tavlin
