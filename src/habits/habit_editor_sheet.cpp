/*
 * Builds the habit form as a window-modal dialog around a HabitEditorModel that it owns. Input
 * goes to the model's setters; changed() comes back to sync(), which writes the model's state into
 * the existing widgets, and programmeChanged() to rebuildProgramme(), which recreates the stage
 * and task rows. Reminder rows are recreated only when their count changes, so a time can be
 * edited in place. The constructor must create every fixed widget before it calls retranslate(),
 * which sets the texts and does the first fill. Showing the sheet starts the load, and a
 * successful save closes it through closeRequested().
 */
#include "habits/habit_editor_sheet.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/segmented_control.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "habits/habit_text.h"
#include "items/row_style.h"
#include "records/calendar.h"
#include "schedule_editors/locale_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

namespace tavlin {

namespace {

// The index here is the segment's id in the kind control, so the constructor, retranslate() and
// sync() must all go by this order.
constexpr HabitKind kindOrder[] = {HabitKind::habit, HabitKind::challenge, HabitKind::quit, HabitKind::program};

// The layout makes the row the parent of both widgets, so hiding the returned row hides label and
// field together. The label takes the spare width and pushes the field to the far side.
QWidget* labelled(QLabel* label, QWidget* field, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(label, 1);
    line->addWidget(field);
    return row;
}

// Year, month and day are copied as they are, with no instant in between, so no time zone can move
// the date on its way to the picker or back.
QDate toQDate(const LocalDate& d) {
    return QDate(int(d.year), int(d.month), int(d.day));
}
LocalDate fromQDate(const QDate& d) {
    return LocalDate{d.year(), d.month(), d.day()};
}

}  // namespace

HabitEditorSheet::HabitEditorSheet(AppModel* model, std::optional<Habit> habit, Clock& clock, QWidget* parent)
    : QDialog(parent) {
    // Comes before the widgets because several of them read their first value from the edited
    // habit. As a child of the dialog it is deleted with it.
    editor_ = new HabitEditorModel(model, std::move(habit), clock, this);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(420, 300);
    resize(500, 300);
    // Save stands in the sheet's bar, across from Cancel, as on every sheet.
    save_ = new SheetConfirmButton(
        "Сохранить",
        [this] {
            // Asked again at the moment of the press, since save() does not check for itself.
            if (editor_->canSave()) editor_->save();
        },
        this);
    save_->setObjectName(QStringLiteral("habitSave"));
    const FormGroup::SheetFrame frame = FormGroup::sheetFrame(
        this, [this] { reject(); }, save_);
    // section() adds to form_ and column_, so these must be set before its first call.
    title_ = frame.title;
    form_ = frame.form;
    column_ = frame.column;

    // Title and kind.
    QWidget* mainFrame = nullptr;
    QVBoxLayout* main = section(nullptr, &mainFrame);
    titleField_ = new QLineEdit(editor_->habit().title, form_);
    titleField_->setObjectName(QStringLiteral("habitTitleField"));
    // textEdited reports only typing. The text goes to the model untrimmed, and sync() never
    // writes this field, so the cursor stays where it is while a title is entered.
    connect(titleField_, &QLineEdit::textEdited, editor_, &HabitEditorModel::setTitle);
    main->addWidget(titleField_);
    // The kind: the segmented control every form chooses a kind with (texts set on retranslation).
    auto* kindControl = new SegmentedControl(form_);
    for (int i = 0; i < 4; ++i) kindControl->addSegment(QString(), i);
    kinds_ = kindControl->group();
    // idClicked comes only from a click, so sync() can check the right segment without calling
    // setKind() again.
    connect(kinds_, &QButtonGroup::idClicked, editor_, [this](int id) { editor_->setKind(kindOrder[id]); });
    main->addWidget(kindControl);
    kindHint_ = new FormFooterText({}, form_);
    column_->addWidget(kindHint_);

    // When.
    QVBoxLayout* when = section(&whenHeader_, &whenFrame_);
    everyDay_ = new QCheckBox(form_);
    // clicked rather than toggled, because setChecked() in sync() also emits toggled and would
    // come back as an edit.
    connect(everyDay_, &QCheckBox::clicked, editor_, &HabitEditorModel::setEveryDay);
    when->addWidget(everyDay_);
    weekdayRow_ = new QWidget(form_);
    auto* days = new QHBoxLayout(weekdayRow_);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(6);
    // The buttons stand in the list at d - 1: Weekday(1) is at index 0 and Weekday(7) at index 6,
    // as retranslate() and sync() expect.
    for (int d = 1; d <= 7; ++d) {
        auto* button = new QPushButton(weekdayRow_);
        button->setCheckable(true);
        button->setMinimumHeight(34);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, editor_, [this, d] { editor_->toggleWeekday(Weekday(d)); });
        weekdayButtons_.push_back(button);
        days->addWidget(button);
    }
    when->addWidget(weekdayRow_);
    timesLabel_ = new QLabel(form_);
    times_ = new QSpinBox(form_);
    times_->setRange(1, HabitEditorModel::maxTimesPerDay);
    // valueChanged also fires when sync() sets the box; the setter then finds the value unchanged
    // and stops there.
    connect(times_, &QSpinBox::valueChanged, editor_, [this](int v) { editor_->setTimesPerDay(v); });
    when->addWidget(labelled(timesLabel_, times_, form_));
    durationLabel_ = new QLabel(form_);
    duration_ = new QComboBox(form_);
    // activated fires only for a choice made by the person, so clearing and refilling the list in
    // retranslate() leaves the habit's minutes alone. The first entry carries no data, its
    // QVariant is invalid, and the duration is unset.
    connect(duration_, &QComboBox::activated, editor_, [this](int index) {
        const QVariant v = duration_->itemData(index);
        editor_->setMinutes(v.isValid() ? std::optional<int64_t>(v.toInt()) : std::nullopt);
    });
    when->addWidget(labelled(durationLabel_, duration_, form_));

    // Start and length.
    QWidget* startFrame = nullptr;
    QVBoxLayout* start = section(nullptr, &startFrame);
    startLabel_ = new QLabel(form_);
    start_ = new QDateEdit(form_);
    start_->setCalendarPopup(true);
    FormGroup::localizeDatePicker(start_);
    connect(start_, &QDateEdit::dateChanged, editor_, [this](const QDate& d) { editor_->setStartDate(fromQDate(d)); });
    start->addWidget(labelled(startLabel_, start_, form_));
    challengeLabel_ = new QLabel(form_);
    challengeDays_ = new QSpinBox(form_);
    challengeDays_->setRange(2, 365);
    // An unset length shows as 30, and that 30 alone is not written back, so the length stays
    // unset until the person changes it. With nothing set, 31 is stored; with 31 stored, going
    // back to 30 is stored too, because a length now exists.
    connect(challengeDays_, &QSpinBox::valueChanged, editor_, [this](int v) {
        if (v != editor_->length(HabitEditorModel::defaultChallengeDays) || editor_->habit().lengthDays)
            editor_->setLength(v);
    });
    challengeRow_ = labelled(challengeLabel_, challengeDays_, form_);
    start->addWidget(challengeRow_);
    goal_ = new QCheckBox(form_);
    connect(goal_, &QCheckBox::clicked, editor_, &HabitEditorModel::setGoalEnabled);
    start->addWidget(goal_);
    goalLabel_ = new QLabel(form_);
    goalDays_ = new QSpinBox(form_);
    goalDays_->setRange(1, 365);
    // Setting a length is what switches a goal on, so a change of the box is ignored while the
    // goal is off.
    connect(goalDays_, &QSpinBox::valueChanged, editor_, [this](int v) {
        if (editor_->goalEnabled()) editor_->setLength(v);
    });
    goalRow_ = labelled(goalLabel_, goalDays_, form_);
    start->addWidget(goalRow_);

    // Reminders.
    QVBoxLayout* reminders = section(&remindersHeader_, &remindersFrame_);
    // A layout of its own, so that rebuildReminders() can empty it without touching the add button
    // below.
    reminderRows_ = new QVBoxLayout;
    reminderRows_->setSpacing(4);
    reminders->addLayout(reminderRows_);
    addReminder_ = new QPushButton(form_);
    addReminder_->setFlat(true);
    addReminder_->setStyleSheet(QStringLiteral("text-align: left;"));
    showAsLink(addReminder_);
    connect(addReminder_, &QPushButton::clicked, editor_, &HabitEditorModel::addReminder);
    reminders->addWidget(addReminder_);
    remindersFooter_ = new FormFooterText({}, form_);
    column_->addWidget(remindersFooter_);

    // The programme.
    programme_ = new QWidget(form_);
    programmeColumn_ = new QVBoxLayout(programme_);
    programmeColumn_->setContentsMargins(0, 0, 0, 0);
    programmeColumn_->setSpacing(4);
    column_->addWidget(programme_);

    // Icon.
    QWidget* iconFrame = nullptr;
    QVBoxLayout* iconBox = section(&iconHeader_, &iconFrame);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    icons_ = new QButtonGroup(this);
    icons_->setExclusive(true);
    const QStringList& choices = HabitEditorModel::iconChoices();
    for (int i = 0; i < choices.size(); ++i) {
        auto* cell = new QToolButton(form_);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        cell->setFixedSize(40, 40);
        cell->setIconSize(QSize(24, 24));
        cell->setAccessibleName(choices[i]);
        // The button id is the index in iconChoices(), from which the click handler and sync()
        // find the symbol again.
        icons_->addButton(cell, i);
        // Eight cells to a row: index 10 lands in row 1, column 2, and the sixteen symbols fill
        // two rows.
        grid->addWidget(cell, i / 8, i % 8);
    }
    connect(icons_, &QButtonGroup::idClicked, editor_,
            [this](int id) { editor_->setIcon(HabitEditorModel::iconChoices().value(id)); });
    iconBox->addLayout(grid);

    // Note.
    QWidget* noteFrame = nullptr;
    QVBoxLayout* noteBox = section(&noteHeader_, &noteFrame);
    note_ = new QPlainTextEdit(editor_->habit().note, form_);
    // Tab moves on to the next field instead of putting a tab character into the note, so the form
    // can be walked through by keyboard.
    note_->setTabChangesFocus(true);
    const int line = note_->fontMetrics().lineSpacing();
    // The field is between two and six text lines high, plus 12 pixels: with a line spacing of 20
    // that is 52 to 132.
    note_->setMinimumHeight(2 * line + 12);
    note_->setMaximumHeight(6 * line + 12);
    // This widget has no signal for typing alone, but the first text is set before the connection
    // and sync() does not write the note, so only later edits arrive here.
    connect(note_, &QPlainTextEdit::textChanged, editor_, [this] { editor_->setNote(note_->toPlainText()); });
    noteBox->addWidget(note_);
    column_->addStretch(1);

    // Connected only now, when every widget that sync() touches exists.
    connect(editor_, &HabitEditorModel::changed, this, &HabitEditorSheet::sync);
    connect(editor_, &HabitEditorModel::programmeChanged, this, &HabitEditorSheet::rebuildProgramme);
    connect(editor_, &HabitEditorModel::closeRequested, this, &QDialog::accept);
    // Ends in sync() and rebuildProgramme(), so it also gives the form its first contents; the
    // height is fitted after that, because it depends on which parts are visible.
    retranslate();
    FormGroup::fitHeightToForm(this, 700);
}

QPushButton* HabitEditorSheet::saveButton() const {
    return save_;
}

// Sections stand in the form in the order of these calls. A null header leaves the title out; the
// frame is handed back for callers that hide the section later, and rows go into the returned
// layout.
QVBoxLayout* HabitEditorSheet::section(QLabel** header, QWidget** frame) {
    if (header) {
        *header = FormGroup::header(form_);
        (*header)->setContentsMargins(4, 10, 0, 0);
        column_->addWidget(*header);
    }
    QFrame* box = FormGroup::frame(form_);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(6);
    column_->addWidget(box);
    if (frame) *frame = box;
    return rows;
}

// Runs on every show, but the model reads only once. Until the read has ended, an existing habit
// is on screen with its save button disabled.
void HabitEditorSheet::showEvent(QShowEvent* event) {
    editor_->load();
    QDialog::showEvent(event);
}

// Sets the focus once the base class has made the dialog visible, as an earlier choice could be
// replaced. A new habit starts in the title field, ready for typing; an existing one gives the
// focus to the sheet itself, so that no field is being edited by accident.
void HabitEditorSheet::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (!visible) return;
    // After the dialog's own choice (which gives a default button the focus when nothing holds it).
    if (editor_->isNew())
        titleField_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void HabitEditorSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// Sets every text that depends on the language, both at construction and on a language change, and
// then refills the parts whose texts are made along with their rows.
void HabitEditorSheet::retranslate() {
    title_->setText(editor_->title());
    setWindowTitle(editor_->title());
    titleField_->setPlaceholderText(localized("Название, например «Зарядка»"));
    titleField_->setAccessibleName(localized("Название"));
    for (int i = 0; i < 4; ++i) kinds_->button(i)->setText(HabitText::kindName(kindOrder[i]));
    whenHeader_->setText(localizedAs("Когда", "habit"));
    everyDay_->setText(localized("Каждый день"));
    const TextContext context{LanguageState::shared().locale(), Calendar::system()};
    for (int d = 1; d <= 7; ++d) {
        // The button shows the shortest form of the day's name, while assistive tools get the full
        // name, since one letter may stand for several days.
        weekdayButtons_[d - 1]->setText(
            LocaleTexts::weekdayName(Weekday(d), LocaleTexts::WeekdayStyle::veryShortStandalone, context));
        weekdayButtons_[d - 1]->setAccessibleName(
            LocaleTexts::weekdayName(Weekday(d), LocaleTexts::WeekdayStyle::fullStandalone, context));
    }
    timesLabel_->setText(localized("Раз в день"));
    durationLabel_->setText(localized("Длительность"));
    // The entries hold finished texts, so the list is made anew. That loses the selection, which
    // sync() restores from the model below.
    duration_->clear();
    duration_->addItem(localized("Не указана"));
    for (int m : HabitEditorModel::durationChoices()) duration_->addItem(durationText(m), m);
    startLabel_->setText(localized("Начало"));
    challengeLabel_->setText(localized("Длина марафона"));
    goal_->setText(localized("Цель в днях"));
    goalLabel_->setText(localized("Цель"));
    remindersHeader_->setText(localized("Напоминания"));
    remindersFooter_->setText(localized("Уведомление придёт в эти часы в дни привычки, если она ещё не отмечена."));
    addReminder_->setText(localized("Добавить напоминание"));
    addReminder_->setIcon(SymbolIcons::icon(QStringLiteral("bell.badge"), Palette::accent()));
    iconHeader_->setText(localized("Значок"));
    noteHeader_->setText(localized("Заметка"));
    note_->setPlaceholderText(localized("Зачем это, как делать"));
    note_->setAccessibleName(localized("Заметка"));
    // The largest size_t value never equals a real number of reminders, so sync() is made to
    // recreate the rows with texts in the new language.
    shownReminders_ = size_t(-1);
    sync();
    rebuildProgramme();
}

// Copies the model's state into the widgets and can run at any time after construction. It leaves
// the title, the note and the programme rows alone, since those are where someone may be typing.
void HabitEditorSheet::sync() {
    const Habit& habit = editor_->habit();
    const bool quit = habit.kind == HabitKind::quit;
    for (int i = 0; i < 4; ++i) kinds_->button(i)->setChecked(kindOrder[i] == habit.kind);
    kindHint_->setText(editor_->kindHint());
    whenHeader_->setVisible(!quit);
    whenFrame_->setVisible(!quit);
    everyDay_->setChecked(editor_->everyDay());
    // Only the row is hidden; the chosen days stay in the model and reappear when every day is
    // switched off.
    weekdayRow_->setVisible(!editor_->everyDay());
    const QColor accent = Palette::accent();
    for (int d = 1; d <= 7; ++d) {
        QPushButton* button = weekdayButtons_[d - 1];
        const bool chosen = editor_->weekdays().count(Weekday(d)) > 0;
        button->setChecked(chosen);
        QColor off = palette().color(QPalette::WindowText);
        // A day not chosen gets the text colour at 8 % as its background, which follows a light or
        // dark palette by itself. It is written as HexArgb because the plain colour name would
        // drop the alpha.
        off.setAlphaF(0.08);
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 17px; font-weight: 600; "
                           "background: %1; color: %2; }")
                .arg(chosen ? accent.name() : off.name(QColor::HexArgb),
                     chosen ? QStringLiteral("white") : palette().color(QPalette::WindowText).name()));
    }
    // Set only when different, so that a value just typed is not written over and the cursor in
    // the box does not move.
    if (times_->value() != habit.timesPerDay) times_->setValue(int(habit.timesPerDay));
    // Index 0 is the entry without a duration, so the search starts at 1. With choices of 5, 10
    // and 15 first, a habit of 15 minutes selects index 3.
    int durationIndex = 0;
    for (int i = 1; i < duration_->count(); ++i)
        if (habit.minutes && duration_->itemData(i).toInt() == *habit.minutes) durationIndex = i;
    duration_->setCurrentIndex(durationIndex);
    if (start_->date() != toQDate(habit.startDate)) start_->setDate(toQDate(habit.startDate));
    challengeRow_->setVisible(habit.kind == HabitKind::challenge);
    const int challenge = int(editor_->length(HabitEditorModel::defaultChallengeDays));
    if (challengeDays_->value() != challenge) {
        // The length is shared with a habit to quit, whose goal may be 1 day, while this box
        // starts at 2. Without the blocker it would turn 1 into 2, report the change and overwrite
        // the goal.
        QSignalBlocker block(challengeDays_);
        challengeDays_->setValue(challenge);
    }
    goal_->setVisible(quit);
    goal_->setChecked(editor_->goalEnabled());
    // Needs both conditions: a challenge has a length too, so goalEnabled() alone would show the
    // goal's days there.
    goalRow_->setVisible(quit && editor_->goalEnabled());
    const int goal = int(editor_->length(HabitEditorModel::defaultGoalDays));
    if (goalDays_->value() != goal) {
        QSignalBlocker block(goalDays_);
        goalDays_->setValue(goal);
    }
    // "%n дн." after the number, as the day counts read.
    const QString unit = HabitText::dayCount(challenge).mid(QString::number(challenge).size());
    // The word after a number changes with the number, so the suffix is cut from the full text
    // each time: for 30 the first two characters go, and the rest follows the box's own digits.
    challengeDays_->setSuffix(unit);
    goalDays_->setSuffix(HabitText::dayCount(goal).mid(QString::number(goal).size()));
    remindersHeader_->setVisible(!quit);
    remindersFrame_->setVisible(!quit);
    remindersFooter_->setVisible(!quit);
    // A changed time leaves the count as it was, so the rows stay and the time field keeps its
    // focus; only adding or removing a reminder recreates them.
    if (shownReminders_ != editor_->reminders().size()) rebuildReminders();
    const QString selected = HabitText::symbol(habit);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (int i = 0; i < HabitEditorModel::iconChoices().size(); ++i) {
        auto* cell = static_cast<QToolButton*>(icons_->button(i));
        const bool on = HabitEditorModel::iconChoices()[i] == selected;
        cell->setChecked(on);
        // The colour is part of the drawn icon, so each cell gets a new one when the selection or
        // the accent changes.
        cell->setIcon(SymbolIcons::icon(HabitEditorModel::iconChoices()[i], on ? accent : secondary));
        // The chosen symbol on the accent at 20 % inside a ring of the selection colour: it stands out from the form.
        QColor fill = accent;
        fill.setAlphaF(0.2);
        cell->setStyleSheet(
            on ? QStringLiteral("QToolButton { border: 2px solid %1; border-radius: 20px; background: %2; }")
                     .arg(ControlColors::selectedFill(palette()).name(), fill.name(QColor::HexArgb))
               : QStringLiteral("QToolButton { border: none; }"));
    }
    // The title, the weekdays, the load and a running save each emit changed() when they change,
    // so the button follows canSave() from this one place.
    save_->setEnabled(editor_->canSave());
}

void HabitEditorSheet::rebuildReminders() {
    // takeAt() hands over the layout item, which is deleted here, but not its widget. The widget
    // goes through deleteLater() because this may run inside the click of a remove button in that
    // very row.
    while (QLayoutItem* item = reminderRows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const auto& times = editor_->reminders();
    // Noted so that the next sync() finds the same count and leaves the new rows in place.
    shownReminders_ = times.size();
    for (size_t i = 0; i < times.size(); ++i) {
        auto* row = new QWidget(form_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(localized("Напомнить"), row), 1);
        // The time is given to the constructor, before the connection below, so building a row
        // does not report an edit.
        auto* time = new QTimeEdit(QTime(int(times[i].hour()), int(times[i].minute())), row);
        FormGroup::localizeDatePicker(time);
        time->setAccessibleName(localized("Напомнить"));
        // The row is bound to its position in the list. That stays right because every change of
        // the count recreates all rows with new positions.
        connect(time, &QTimeEdit::timeChanged, editor_,
                [this, i](const QTime& t) { editor_->setReminder(i, ClockTime(t.hour(), t.minute())); });
        line->addWidget(time);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle"), palette().color(QPalette::PlaceholderText)));
        remove->setAccessibleName(localized("Удалить"));
        connect(remove, &QToolButton::clicked, editor_, [this, i] { editor_->removeReminder(i); });
        line->addWidget(remove);
        reminderRows_->addWidget(row);
    }
}

// Recreates all programme rows from the model, after the load, a change of kind, or a change to
// the lists that alters what is shown. Text typed into a row is already in the model, so it comes
// back with the new fields.
void HabitEditorSheet::rebuildProgramme() {
    while (QLayoutItem* item = programmeColumn_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const bool shown = editor_->habit().kind == HabitKind::program;
    programme_->setVisible(shown);
    // For another kind the part is left empty and hidden. The model still holds its stages and
    // tasks, so returning to a programme brings them back.
    if (!shown) return;
    // This and the next helper append to the programme's column, so the order of their calls below
    // is the order on screen.
    auto header = [this](const QString& text) {
        QLabel* label = FormGroup::header(programme_);
        label->setText(text);
        label->setContentsMargins(4, 10, 0, 0);
        programmeColumn_->addWidget(label);
    };
    auto box = [this]() {
        QFrame* frame = FormGroup::frame(programme_);
        auto* rows = new QVBoxLayout(frame);
        rows->setContentsMargins(12, 8, 12, 8);
        rows->setSpacing(6);
        programmeColumn_->addWidget(frame);
        return rows;
    };
    // Leaves placing and connecting to the caller, as the same look serves tasks and stages in
    // different boxes.
    auto addButton = [this](const QString& text, const QString& symbol, QWidget* parent) {
        auto* button = new QPushButton(SymbolIcons::icon(symbol, Palette::accent()), text, parent);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        return button;
    };
    auto taskRow = [this](const HabitTask& task, QWidget* parent) {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLineEdit(task.title, row);
        title->setPlaceholderText(localized("Например: 10 новых слов"));
        title->setAccessibleName(localized("Задача"));
        // The handlers keep a copy of the id, not the task: the reference leads into the model's
        // list, whose elements move when tasks are added or removed.
        const EntityID id = task.id;
        connect(title, &QLineEdit::textEdited, editor_, [this, id](const QString& t) { editor_->setTaskTitle(id, t); });
        line->addWidget(title, 1);
        auto* minutes = new QToolButton(row);
        // The text is not updated in place; a choice from the menu reaches setTaskMinutes(), whose
        // signal recreates the row with the new duration or the dash.
        minutes->setText(task.minutes ? durationText(*task.minutes) : QStringLiteral("—"));
        minutes->setPopupMode(QToolButton::InstantPopup);
        minutes->setAutoRaise(true);
        applyTextStyle(minutes, TextStyle::caption);
        auto* menu = new QMenu(minutes);
        menu->addAction(localized("Без длительности"), editor_,
                        [this, id] { editor_->setTaskMinutes(id, std::nullopt); });
        for (int m : HabitEditorModel::taskMinuteChoices())
            menu->addAction(durationText(m), editor_, [this, id, m] { editor_->setTaskMinutes(id, m); });
        minutes->setMenu(menu);
        line->addWidget(minutes);
        auto* remove = new QToolButton(row);
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle"), palette().color(QPalette::PlaceholderText)));
        remove->setAccessibleName(localized("Убрать задачу"));
        connect(remove, &QToolButton::clicked, editor_, [this, id] { editor_->removeTask(id); });
        line->addWidget(remove);
        return row;
    };

    header(localized("Каждый день"));
    QVBoxLayout* whole = box();
    // Tasks without a stage belong to the whole programme and stand here; those with one are shown
    // under their stage below.
    for (const HabitTask& task : editor_->tasks())
        if (!task.stageId) whole->addWidget(taskRow(task, programme_));
    auto* addWhole = addButton(localized("Добавить задачу"), QStringLiteral("plus"), programme_);
    connect(addWhole, &QPushButton::clicked, editor_, [this] { editor_->addTask(std::nullopt); });
    whole->addWidget(addWhole);
    auto* wholeFooter =
        new FormFooterText(localized("Задачи, которые идут всю программу: «повторить слова»."), programme_);
    programmeColumn_->addWidget(wholeFooter);

    for (const HabitStage& stage : editor_->stages()) {
        const EntityID id = stage.id;
        // The heading counts by the stage's place in the list, so removing the first of three
        // turns the others into 1 and 2.
        header(localized("Этап %1", QString::number(editor_->stageNumber(id))));
        QVBoxLayout* rows = box();
        auto* title = new QLineEdit(stage.title, programme_);
        title->setPlaceholderText(localized("Название этапа"));
        title->setAccessibleName(localized("Название этапа"));
        connect(title, &QLineEdit::textEdited, editor_,
                [this, id](const QString& t) { editor_->setStageTitle(id, t); });
        rows->addWidget(title);
        auto* limited = new QCheckBox(localized("Ограничен по дням"), programme_);
        limited->setChecked(stage.days.has_value());
        connect(limited, &QCheckBox::clicked, editor_, [this, id](bool on) { editor_->setStageLimited(id, on); });
        rows->addWidget(limited);
        // A stage without a limit has no length field. Clicking the box above goes through
        // setStageLimited(), which has the rows rebuilt and so adds or removes this field.
        if (stage.days) {
            auto* days = new QSpinBox(programme_);
            days->setRange(1, 365);
            // Set before the connection, so that showing the stored length does not count as an
            // edit.
            days->setValue(int(*stage.days));
            days->setSuffix(HabitText::dayCount(*stage.days).mid(QString::number(*stage.days).size()));
            // setStageDays() sends no signal, which keeps this box and its focus alive while the
            // number is changed; the suffix therefore has to be renewed right here.
            connect(days, &QSpinBox::valueChanged, editor_, [this, id, days](int v) {
                editor_->setStageDays(id, v);
                days->setSuffix(HabitText::dayCount(v).mid(QString::number(v).size()));
            });
            rows->addWidget(labelled(new QLabel(localized("Длина"), programme_), days, programme_));
        }
        // Goes through all tasks once per stage and keeps the model's order, so tasks of different
        // stages may be mixed in the list.
        for (const HabitTask& task : editor_->tasks())
            if (task.stageId == id) rows->addWidget(taskRow(task, programme_));
        auto* addTask = addButton(localized("Задача этапа на каждый день"), QStringLiteral("plus"), programme_);
        connect(addTask, &QPushButton::clicked, editor_, [this, id] { editor_->addTask(id); });
        rows->addWidget(addTask);
        auto* remove = new QPushButton(SymbolIcons::icon(QStringLiteral("trash"), RowStyle::destructive()),
                                       localized("Удалить этап"), programme_);
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("text-align: left; color: #D73A3A;"));
        // Takes the stage's tasks with it in the model; the rebuild that follows renumbers the
        // stages that remain.
        connect(remove, &QPushButton::clicked, editor_, [this, id] { editor_->removeStage(id); });
        rows->addWidget(remove);
    }

    // Stands after the last stage in a box of its own, because addStage() appends the new stage at
    // the end of the list, just above this button.
    QVBoxLayout* stages = box();
    auto* addStage = addButton(localized("Добавить этап"), QStringLiteral("plus.rectangle.on.rectangle"), programme_);
    addStage->setObjectName(QStringLiteral("addStage"));
    connect(addStage, &QPushButton::clicked, editor_, &HabitEditorModel::addStage);
    stages->addWidget(addStage);
    programmeColumn_->addWidget(new FormFooterText(
        localized(
            "Этапы идут друг за другом с даты начала. Задачу на один конкретный день можно добавить на экране привычки."),
        programme_));
}

}  // namespace tavlin
