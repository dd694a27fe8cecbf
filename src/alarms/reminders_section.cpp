/*
 * Builds two widgets that show a model's state and hand user actions back to it. Each constructor
 * creates the fixed controls, connects the model's changed() to rebuild(), and ends in
 * retranslate(), which sets the texts and calls rebuild() for the first fill; a language change
 * takes the same path. rebuild() throws the rows away and makes new ones from the model, so a row
 * keeps no state between changes. The handlers call the model and leave the redraw to its
 * changed() signal. Models are held in QPointers, since the widgets do not own them and may
 * outlive them.
 */
#include "alarms/reminders_section.h"

#include "alarms/notification_setting.h"
#include "alarms/reminder_text.h"
#include "alarms/reminders_section_model.h"
#include "alarms/trigger_notification.h"
#include "alarms/trigger_rows_model.h"
#include "alerts/alert_settings.h"
#include "app/localized.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/toggle.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

void colour(QLabel* label, const QColor& colour) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

QColor secondary(const QWidget* widget) {
    return widget->palette().color(QPalette::PlaceholderText);
}

QToolButton* borderless(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    showAsLink(button);
    return button;
}

// A link with a symbol beside its text draws its symbol 2 in from its edge and its text 2 after the symbol: the
// rows' symbols and texts stand where the links' do, so both read as one column.
constexpr int rowInset = 10;
constexpr int symbolToText = 2;

// A flat button whose symbol stands in the rows' symbol column.
QBoxLayout* insetButton(QToolButton* button) {
    // The button adds 2 of its own before its symbol, so the margin is rowInset - 2 = 8 and the
    // symbol lands at 8 + 2 = 10, where the rows' symbols start. The layout is returned without a
    // parent: the caller must add it to another layout, which then owns it.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(rowInset - 2, 0, 0, 0);
    line->addWidget(button, 0, Qt::AlignLeft);
    line->addStretch();
    return line;
}

QDateTime toDateTime(Instant instant) {
    // Seconds become whole milliseconds, the finest part QDateTime keeps: 1.5 gives 1500 and
    // 1.2345 gives 1234. The value is read as UTC and then moved to local time, which changes what
    // the picker shows but not the moment.
    return QDateTime::fromMSecsSinceEpoch(qint64(instant.unixSeconds() * 1000), Qt::UTC).toLocalTime();
}

Instant toInstant(const QDateTime& time) {
    // toMSecsSinceEpoch() counts from the UTC epoch whatever zone the value carries, so a local
    // time from the picker needs no conversion first. Dividing by 1000.0 keeps the milliseconds:
    // 1500 gives 1.5, where integer division would give 1.
    return Instant::fromUnixSeconds(double(time.toMSecsSinceEpoch()) / 1000.0);
}

// The line under an important reminder telling whether the phone set its alarm.
QWidget* phoneLine(const AlarmDeliveryMonitor::Line& line, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The crossed-out phone and the warning tint are starting values: missing and reported keep
    // them and set the text alone, while delivered replaces all three.
    QString symbol = QStringLiteral("iphone.slash");
    QString text;
    QColor tint = Palette::warn();
    switch (line.kind) {
        case AlarmDeliveryMonitor::Line::Kind::delivered:
            symbol = QStringLiteral("checkmark.circle.fill");
            text = localized("Будильник поставлен на iPhone");
            tint = Palette::ok();
            break;
        case AlarmDeliveryMonitor::Line::Kind::missing:
            text = localized("Ещё не дошло до iPhone: там будильник не зазвонит, пока не откроют Velmora");
            break;
        case AlarmDeliveryMonitor::Line::Kind::reported:
            text = line.status == AlertAckStatus::noPermission
                       ? localized("На iPhone не разрешены будильники для Velmora")
                       : localized("iPhone не смог поставить будильник");
            break;
    }
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcons::pixmap(symbol, grownWithText(12, row->font()), tint, row->devicePixelRatioF()));
    layout->addWidget(icon);
    QLabel* label = PlainText::label(text, row);
    label->setWordWrap(true);
    label->setFont(textStyleFont(TextStyle::footnote));
    colour(label, tint);
    layout->addWidget(label, 1);
    return row;
}

}  // namespace

// --- trigger rows ----------------------------------------------------------------------------------------

TriggerRows::TriggerRows(TriggerRowsModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The rows have a layout of their own, so rebuild() can empty it without touching the two
    // buttons below.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(2);
    layout->addLayout(rows_);
    place_ = borderless(this);
    place_->setObjectName(QStringLiteral("placeButton"));
    car_ = borderless(this);
    car_->setObjectName(QStringLiteral("carMenu"));
    car_->setPopupMode(QToolButton::InstantPopup);
    car_->setMenu(new QMenu(car_));
    layout->addLayout(insetButton(place_));
    layout->addLayout(insetButton(car_));
    connect(model, &TriggerRowsModel::changed, this, &TriggerRows::rebuild);
    // Has to come after both buttons exist: it sets their texts, fills the car menu and calls
    // rebuild(), which reads the icon size of place_.
    retranslate();
}

// Reads the texts back from the row widgets in display order, finding each label by the object
// name that rebuild() gives it. The second line of a saved row has no such name and is left out.
QStringList TriggerRows::rowTexts() const {
    QStringList texts;
    for (int i = 0; i < rows_->count(); ++i) {
        if (QWidget* row = rows_->itemAt(i)->widget()) {
            if (auto* label = row->findChild<QLabel*>(QStringLiteral("triggerText"))) texts << label->text();
        }
    }
    return texts;
}

void TriggerRows::rebuild() {
    // takeAt() only detaches the layout item, so the widget and the item are deleted separately;
    // on an empty layout it returns null and the loop ends. Clearing comes before the model test,
    // so a rebuild without a model leaves no old rows behind.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!model_) return;
    // A saved trigger gets a second line telling where it fires, a trash icon and a context menu;
    // in the other mode the row has one line and a cross.
    const bool saved = model_->mode() == TriggerRowsModel::Mode::saved;
    for (const TriggerReminder& trigger : model_->triggers()) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(rowInset, 4, rowInset, 4);
        layout->setSpacing(symbolToText);
        auto* icon = new QLabel(row);
        icon->setPixmap(SymbolIcons::pixmap(TriggerRowsModel::symbol(trigger.event), place_->iconSize().width(),
                                            palette().color(QPalette::Text), devicePixelRatioF()));
        // On the line of the row's text: centred in a row of one line (which the remove button makes taller
        // than its text), at the top beside the two lines of a saved trigger.
        layout->addWidget(icon, 0, saved ? Qt::AlignTop : Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* text = PlainText::label(TriggerText::event(trigger), row);
        text->setObjectName(QStringLiteral("triggerText"));
        texts->addWidget(text);
        if (saved) {
            QLabel* where = PlainText::label(TriggerRowsModel::firesWhere(trigger.event), row);
            where->setFont(textStyleFont(TextStyle::caption));
            colour(where, secondary(this));
            texts->addWidget(where);
        }
        layout->addLayout(texts, 1);
        auto* remove = borderless(row);
        remove->setIcon(
            SymbolIcons::icon(saved ? QStringLiteral("trash") : QStringLiteral("xmark.circle.fill"), secondary(this)));
        remove->setToolTip(localized("Удалить"));
        remove->setAccessibleName(localized("Удалить"));
        // The handlers take copies of the id and of the guarded pointer, not the loop's reference:
        // they run long after this loop, when the list may have changed or the model may be gone.
        const EntityID id = trigger.id;
        QPointer<TriggerRowsModel> model = model_;
        connect(remove, &QToolButton::clicked, row, [model, id] {
            if (model) model->remove(id);
        });
        layout->addWidget(remove);
        if (saved) {
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(row, &QWidget::customContextMenuRequested, row, [row, model, id](const QPoint& at) {
                QMenu menu(row);
                QAction* action =
                    menu.addAction(SymbolIcons::icon(QStringLiteral("trash"), Palette::warn()), localized("Удалить"));
                if (menu.exec(row->mapToGlobal(at)) == action && model) model->remove(id);
            });
        }
        rows_->addWidget(row);
    }
}

void TriggerRows::retranslate() {
    place_->setText(localized("Напомнить по месту…"));
    place_->setIcon(SymbolIcons::icon(QStringLiteral("location"), Palette::accent()));
    car_->setText(localized("Напомнить в машине…"));
    car_->setIcon(SymbolIcons::icon(QStringLiteral("car"), Palette::accent()));
    QMenu* menu = car_->menu();
    // clear() deletes the old actions and their connections with them, so repeated language
    // changes do not pile up entries.
    menu->clear();
    QPointer<TriggerRowsModel> model = model_;
    menu->addAction(SymbolIcons::icon(QStringLiteral("car.fill"), palette().color(QPalette::Text)),
                    localized("При подключении к CarPlay"), this, [model] {
                        if (model) model->addCarPlay(TriggerEvent::carplayConnect);
                    });
    menu->addAction(SymbolIcons::icon(QStringLiteral("car"), palette().color(QPalette::Text)),
                    localized("При отключении от CarPlay"), this, [model] {
                        if (model) model->addCarPlay(TriggerEvent::carplayDisconnect);
                    });
    menu->addAction(SymbolIcons::icon(QStringLiteral("questionmark.circle"), palette().color(QPalette::Text)),
                    localized("Как настроить CarPlay…"), this, [model] {
                        if (model) model->showHelp();
                    });
    rebuild();
}

// Qt passes LanguageChange on to child widgets, so these rows get the event themselves inside a
// RemindersSection, and the section does not forward it.
void TriggerRows::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// --- the section -----------------------------------------------------------------------------------------

RemindersSection::RemindersSection(RemindersSectionModel* model, TriggerRowsModel* triggers, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("remindersSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    header_ = FormGroup::header(this);
    layout->addWidget(header_);
    frame_ = FormGroup::frame(this);
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(2);
    column->addLayout(rows_);

    // The exact date editor is built once and then shown or hidden by rebuild(), unlike the
    // reminder rows above it, which are replaced.
    exact_ = new QWidget(frame_);
    auto* exactLayout = new QVBoxLayout(exact_);
    exactLayout->setContentsMargins(10, 4, 10, 4);
    exactPicker_ = new QDateTimeEdit(exact_);
    exactPicker_->setCalendarPopup(true);
    exactLayout->addWidget(exactPicker_);
    auto* exactButtons = new QHBoxLayout;
    exactCancel_ = borderless(exact_);
    exactAdd_ = borderless(exact_);
    exactButtons->addWidget(exactCancel_);
    exactButtons->addStretch();
    exactButtons->addWidget(exactAdd_);
    exactLayout->addLayout(exactButtons);
    column->addWidget(exact_);

    add_ = borderless(frame_);
    add_->setObjectName(QStringLiteral("addReminder"));
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setMenu(new QMenu(add_));
    column->addLayout(insetButton(add_));

    // These rows listen to their own model, so the section's rebuild() leaves them alone.
    triggerRows_ = new TriggerRows(triggers, frame_);
    column->addWidget(triggerRows_);

    snooze_ = borderless(frame_);
    snooze_->setObjectName(QStringLiteral("snoozeAgain"));
    snooze_->setPopupMode(QToolButton::InstantPopup);
    snooze_->setMenu(new QMenu(snooze_));
    column->addLayout(insetButton(snooze_));
    layout->addWidget(frame_);

    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("remindersFooter"));
    footer_->setWordWrap(true);
    footer_->setFont(textStyleFont(TextStyle::footnote));
    colour(footer_, secondary(this));
    layout->addWidget(footer_);

    connect(exactCancel_, &QToolButton::clicked, this, [this] {
        if (model_) model_->cancelExact();
    });
    connect(exactAdd_, &QToolButton::clicked, this, [this] {
        if (!model_) return;
        // The picker's value is handed over once more because confirmExact() saves the model's
        // date, and rebuild() moves the picker with its signals blocked. If the model holds 09:00
        // and the minimum has risen to 09:05, the picker shows 09:05, and this line makes 09:05
        // the date that is saved.
        model_->setExactDate(toInstant(exactPicker_->dateTime()));
        model_->confirmExact();
    });
    // Keeps the model's date in step while the user edits, so a rebuild() with another cause puts
    // back the edited value and not the one the editor was opened with.
    connect(exactPicker_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& time) {
        if (model_) model_->setExactDate(toInstant(time));
    });
    connect(model, &RemindersSectionModel::changed, this, &RemindersSection::rebuild);
    retranslate();
}

// Builds the row of one reminder. The index must lie within model_->reminders(), and the caller
// must have checked model_, which is dereferenced here. The reminder is copied because the
// switch's handler needs it after this call has returned.
QWidget* RemindersSection::reminderRow(int index) {
    const Reminder reminder = model_->reminders()[size_t(index)];
    auto* row = new QWidget(frame_);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);

    // The trigger with its delete button, then the level switch on a labelled row of its own, at the trailing
    // edge where every switch of the form stands.
    auto* top = new QHBoxLayout;
    QLabel* trigger = PlainText::label(ReminderText::triggerLabel(reminder.trigger), row);
    trigger->setObjectName(QStringLiteral("triggerLabel"));
    top->addWidget(trigger, 1);
    auto* level = new QHBoxLayout;
    auto* important = new QLabel(localized("Важно (звонить будильником)"), row);
    important->setObjectName(QStringLiteral("importantLabel"));
    important->setFont(textStyleFont(TextStyle::caption));
    important->setWordWrap(true);
    colour(important, secondary(this));
    level->addWidget(important, 1);
    auto* toggle = new Toggle(row);
    toggle->setObjectName(QStringLiteral("importantToggle"));
    toggle->setAccessibleName(localized("Важно (звонить будильником)"));
    // Set before toggled is connected. The other way round, building the row of an alarm reminder
    // would emit toggled and write the reminder back to the store.
    toggle->setChecked(reminder.level == ReminderLevel::alarm);
    QPointer<RemindersSectionModel> model = model_;
    connect(toggle, &QCheckBox::toggled, row, [model, reminder](bool on) {
        if (model) model->setImportant(reminder, on);
    });
    important->setBuddy(toggle);
    level->addWidget(toggle, 0, Qt::AlignVCenter);
    auto* remove = borderless(row);
    remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), secondary(this)));
    remove->setToolTip(localized("Удалить"));
    remove->setAccessibleName(localized("Удалить"));
    // The index fits only the list the row was made from. A new list emits changed(), which
    // replaces the rows, so code that alters the list without that signal would make this button
    // delete the wrong reminder.
    connect(remove, &QToolButton::clicked, row, [model, index] {
        if (model) model->deleteAt({index});
    });
    top->addWidget(remove, 0, Qt::AlignVCenter);
    layout->addLayout(top);
    layout->addLayout(level);

    // Without a delivery monitor line() returns nothing and the row has no phone line; a reminder
    // without a status likewise gets no status row below.
    if (const auto line = model_->line(reminder)) layout->addWidget(phoneLine(*line, row));

    if (const auto status = model_->status(reminder.id)) {
        auto* statusRow = new QHBoxLayout;
        QLabel* label = PlainText::label(ReminderText::statusLabel(*status), row);
        label->setObjectName(QStringLiteral("statusLabel"));
        label->setWordWrap(true);
        label->setFont(textStyleFont(TextStyle::footnote));
        // Missing permission, the system limit and a failure get the warning colour, and armed the
        // ok colour. deferred, dayOff and fired reach the default and stay muted, as a newly added
        // state would.
        switch (status->state) {
            case AlertState::noPermission:
            case AlertState::limit:
            case AlertState::failed:
                colour(label, Palette::warn());
                break;
            case AlertState::armed:
                colour(label, Palette::ok());
                break;
            default:
                colour(label, secondary(this));
        }
        statusRow->addWidget(label, 1);
        if (status->state == AlertState::noPermission) {
            auto* button = borderless(row);
            button->setFont(textStyleFont(TextStyle::footnote));
            // While the permission is still undecided the button lets the prompts appear; after a
            // decision it leads to the settings. undecided() is also false when there is no
            // engine, so the settings button is shown then too.
            if (model_->undecided(status)) {
                button->setText(localized("Разрешить"));
                connect(button, &QToolButton::clicked, row, [model] {
                    if (model) model->allowPermissionPrompts();
                });
            } else {
                // This computer's counterpart of the system settings: the application's own notification setting.
                button->setText(localized("Открыть настройки"));
                // The window is looked up at the click and not here, where the row has not yet
                // been placed in the layout.
                connect(button, &QToolButton::clicked, row, [row] { NotificationSetting::open(row->window()); });
            }
            statusRow->addWidget(button);
        }
        layout->addLayout(statusRow);
    }
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, row, [row, model, index](const QPoint& at) {
        QMenu menu(row);
        QAction* action = menu.addAction(localized("Удалить"));
        if (menu.exec(row->mapToGlobal(at)) == action && model) model->deleteAt({index});
    });
    return row;
}

void RemindersSection::rebuild() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!model_) return;
    // Rows are added in the model's order, so a row's place equals the index its handlers pass to
    // deleteAt().
    for (int i = 0; i < int(model_->reminders().size()); ++i) rows_->addWidget(reminderRow(i));
    exact_->setVisible(model_->pickingExact());
    if (model_->pickingExact()) {
        // Both setters below can emit dateTimeChanged, whose handler would send a clamped value
        // back to the model while the model's own date is being shown.
        const QSignalBlocker block(exactPicker_);
        // The minimum moves up to the current time at each rebuild with the editor open; a model
        // date behind it is shown as the minimum.
        exactPicker_->setMinimumDateTime(QDateTime::currentDateTime());
        exactPicker_->setDateTime(toDateTime(model_->exactDate()));
    }
    snooze_->setVisible(model_->canSnoozeAgain());

    // The entries are made here because they depend on the model as well as on the language: when
    // offersOffsets() is false, the exact date is the only choice in this menu.
    QMenu* menu = add_->menu();
    menu->clear();
    QPointer<RemindersSectionModel> model = model_;
    if (model_->offersOffsets()) {
        for (int64_t minutes : ReminderText::offsetPresets) {
            // The count is captured by value and is the same signed number the label is made from:
            // the entry for 15 minutes before the start passes -15 to addOffset().
            menu->addAction(ReminderText::offsetLabel(minutes), this, [model, minutes] {
                if (model) model->addOffset(minutes);
            });
        }
    }
    menu->addAction(localized("Точная дата и время…"), this, [model] {
        if (model) model->openExact();
    });
    QMenu* snoozeMenu = snooze_->menu();
    snoozeMenu->clear();
    for (int64_t minutes : AlertSettings::snoozeMoreChoices) {
        snoozeMenu->addAction(ReminderText::snoozeLabel(minutes), this, [model, minutes] {
            if (model) model->snoozeAgain(minutes);
        });
    }
}

// Sets what stays fixed between rebuilds. Row texts and menu entries get their language in
// rebuild(), hence the call at the end; without it they would stay in the old language.
void RemindersSection::retranslate() {
    header_->setText(localized("Напоминания"));
    footer_->setText(localized(
        "«Важно» на этом компьютере звонит будильником: панель поверх окон и звук, пока вы её не остановите или не отложите."));
    add_->setText(localized("Добавить напоминание"));
    add_->setIcon(SymbolIcons::icon(QStringLiteral("bell.badge.plus"), Palette::accent()));
    snooze_->setText(localized("Отложить ещё…"));
    snooze_->setIcon(SymbolIcons::icon(QStringLiteral("zzz"), Palette::accent()));
    exactCancel_->setText(localized("Отмена"));
    exactAdd_->setText(localized("Добавить"));
    exactPicker_->setAccessibleName(localized("Когда напомнить"));
    FormGroup::localizeDatePicker(exactPicker_);
    rebuild();
}

void RemindersSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace tavlin
