/*
 * Shows a schedule draft as form rows and passes the user's edits to its model. An edit travels
 * from a control's signal to a model setter; if the draft changes, the model's `changed` runs
 * `sync`, which writes the draft into the controls with their signals blocked, so the round ends
 * there. A language change renews the texts and also ends in `sync`, while a font change only
 * rearranges the rows.
 */
#include "schedule_editors/schedule_fields.h"

#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/toggle.h"
#include "schedule_editors/row_layouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tavlin {

ScheduleFields::ScheduleFields(ScheduleFieldsModel* model, QWidget* parent)
    : QWidget(parent), model_(model), footer_(new FormFooterText({}, this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    QFrame* group = FormGroup::frame(this);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    dateRow_ = new QWidget(group);
    dateTitle_ = new QLabel(dateRow_);
    dateTitle_->setObjectName(QStringLiteral("scheduleTitleDate"));
    date_ = new QDateEdit(dateRow_);
    date_->setObjectName(QStringLiteral("schedulePickerDate"));
    date_->setCalendarPopup(true);
    dateSwitch_ = new Toggle(dateRow_);
    dateSwitch_->setObjectName(QStringLiteral("scheduleSwitchDate"));
    rows->addWidget(dateRow_);

    timeRow_ = new QWidget(group);
    timeTitle_ = new QLabel(timeRow_);
    timeTitle_->setObjectName(QStringLiteral("scheduleTitleTime"));
    time_ = new QTimeEdit(timeRow_);
    time_->setObjectName(QStringLiteral("schedulePickerTime"));
    timeSwitch_ = new Toggle(timeRow_);
    timeSwitch_->setObjectName(QStringLiteral("scheduleSwitchTime"));
    rows->addWidget(timeRow_);

    durationRow_ = new QWidget(group);
    durationTitle_ = new QLabel(durationRow_);
    durationTitle_->setObjectName(QStringLiteral("scheduleTitleDuration"));
    duration_ = new QComboBox(durationRow_);
    duration_->setObjectName(QStringLiteral("schedulePickerDuration"));
    durationTitle_->setBuddy(duration_);
    rows->addWidget(durationRow_);

    outer->addWidget(group);
    outer->addWidget(footer_);
    // Forced, because `stacked_` starts as false: at an ordinary text size the early return would
    // otherwise leave the rows without a layout.
    followTextSize(true);

    connect(dateSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        // `model_` is a QPointer and turns null if the model is destroyed first, hence the test in
        // each handler.
        if (model_) model_->setHasDate(on);
    });
    connect(timeSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        if (model_) model_->setHasTime(on);
    });
    connect(date_, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (model_ && date.isValid()) model_->setDay(LocalDate{date.year(), date.month(), date.day()});
    });
    connect(time_, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (model_ && time.isValid()) model_->setTimeOfDay(time.hour(), time.minute());
    });
    // `activated` comes from a choice by the user, not from changes made in code, so the unblocked
    // `clear` in `retranslate` does not reach the model.
    connect(duration_, &QComboBox::activated, this, [this](int index) {
        if (model_ && index >= 0) model_->setDurationMin(duration_->itemData(index).toLongLong());
    });
    if (model_) connect(model_, &ScheduleFieldsModel::changed, this, &ScheduleFields::sync);
    // The first fill of texts and values; it needs all the controls to exist, as it runs `sync`
    // too.
    retranslate();
}

QLabel* ScheduleFields::footer() const {
    return footer_;
}

void ScheduleFields::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::FontChange) followTextSize();
    QWidget::changeEvent(event);
}

void ScheduleFields::followTextSize(bool force) {
    const bool stacked = isAccessibilityTextSize(font());
    // Most font changes do not cross the accessibility limit, and then the present layouts can
    // stay.
    if (stacked == stacked_ && !force) return;
    stacked_ = stacked;
    RowLayouts::switched(dateRow_, dateTitle_, date_, dateSwitch_, stacked_);
    RowLayouts::switched(timeRow_, timeTitle_, time_, timeSwitch_, stacked_);
    RowLayouts::labelled(durationRow_, durationTitle_, duration_, stacked_);
}

void ScheduleFields::retranslate() {
    dateTitle_->setText(localized("Дата"));
    dateSwitch_->setAccessibleName(localized("Дата"));
    date_->setAccessibleName(localized("Дата"));
    FormGroup::localizeDatePicker(date_);
    timeTitle_->setText(localized("Время"));
    FormGroup::localizeDatePicker(time_);
    timeSwitch_->setAccessibleName(localized("Время"));
    time_->setAccessibleName(localized("Время"));
    durationTitle_->setText(localized("Длительность"));
    duration_->setAccessibleName(localized("Длительность"));
    footer_->setText(ScheduleFieldsModel::footerText());
    // `sync` compares the minutes behind the entries, not their texts, so a list left in place
    // would keep the labels of the former language.
    duration_->clear();  // relabelled by sync
    sync();
}

void ScheduleFields::sync() {
    if (!model_) return;
    const ScheduleDraft& draft = model_->draft();
    // Held until the function returns. Without them `setChecked`, `setDate` and `setTime` would
    // call the model's setters in the middle of the refresh.
    const QSignalBlocker blockDate(date_), blockTime(time_), blockDateSwitch(dateSwitch_), blockTimeSwitch(timeSwitch_),
        blockDuration(duration_);
    dateSwitch_->setChecked(draft.hasDate);
    const LocalDate day = model_->day();
    // Set even while the date is switched off, so the hidden picker already holds the kept day
    // when it is shown again.
    date_->setDate(QDate(int(day.year), int(day.month), int(day.day)));
    date_->setVisible(draft.hasDate);
    // Without a date the whole row goes, switch included, though the draft keeps its `hasTime`.
    timeRow_->setVisible(model_->showsTime());
    timeSwitch_->setChecked(draft.hasTime);
    time_->setTime(QTime(model_->hour(), model_->minute()));
    time_->setVisible(draft.hasTime);
    durationRow_->setVisible(model_->showsDuration());
    const std::vector<int64_t> options = model_->durationOptions();
    // The list is rebuilt only when its minutes differ. A draft of 50 minutes has nine entries;
    // choosing 60 drops the extra 50, leaves eight and so causes a rebuild.
    bool same = duration_->count() == int(options.size());
    for (int i = 0; same && i < duration_->count(); ++i)
        same = duration_->itemData(i).toLongLong() == options[size_t(i)];
    if (!same) {
        duration_->clear();
        for (int64_t minutes : options)
            duration_->addItem(durationText(minutes), QVariant::fromValue<qlonglong>(minutes));
    }
    // Always finds an entry, because `durationOptions` adds the current duration when the fixed
    // list lacks it.
    duration_->setCurrentIndex(duration_->findData(QVariant::fromValue<qlonglong>(draft.durationMin)));
    footer_->setVisible(model_->showsFooter());
}

}  // namespace tavlin
