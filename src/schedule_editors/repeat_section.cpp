/*
 * Draws the repeat rows and keeps them equal to the repeat model. User input goes to the model
 * through its setters, the model answers with its changed signal, and sync then rewrites the rows
 * from the draft, so the widgets hold no state of their own to trust. Static texts are set in
 * retranslate, which ends in a sync, and the row layouts are rebuilt in followTextSize when the
 * text size crosses the accessibility limit. The weekday buttons paint themselves and take their
 * on state from the model.
 */
#include "schedule_editors/repeat_section.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "schedule_editors/row_layouts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlin {

namespace {

QDate qDate(const LocalDate& day) {
    return QDate(int(day.year), int(day.month), int(day.day));
}

// Shows the combo's entry whose data is `value`.
void select(QComboBox* combo, int value) {
    // A value that is not in the list gives index -1, which leaves the combo without a selection.
    combo->setCurrentIndex(combo->findData(value));
}

}  // namespace

// --- weekday toggles ------------------------------------------------------------------------------------------

WeekdayToggle::WeekdayToggle(bool round, QWidget* parent) : QPushButton(parent), round_(round) {
    // Checkable, so a click flips the button by itself before the model has answered; setOn then
    // puts it in the state the model holds.
    setCheckable(true);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(32);
    if (round_) setFixedSize(34, 34);
    setFont(textStyleFont(TextStyle::subheadline));
}

// Set the text before calling this, because a chip's minimum width is measured from it in the
// weight chosen here.
void WeekdayToggle::setOn(bool on) {
    setChecked(on);
    QFont style = textStyleFont(TextStyle::subheadline);
    style.setWeight(on ? QFont::DemiBold : QFont::Normal);
    setFont(style);
    const QFontMetrics metrics(style);
    if (round_) {
        // 34 pixels across, or more around a larger text.
        const int side = std::max(34, metrics.height() + 12);
        setFixedSize(side, side);
    } else {
        setMinimumWidth(metrics.horizontalAdvance(text()) + 24);
        setMinimumHeight(std::max(32, metrics.height() + 10));
    }
    update();
}

// Paints everything itself without calling the base class, so the style draws no button frame or
// focus mark; focus has to show through the rim.
void WeekdayToggle::paintEvent(QPaintEvent*) {
    // Open: a ring in the outline colour on the field's ground; chosen: filled with the selection colour. Either
    // stands out from the form as the style's check boxes and toggles do.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool on = isChecked();
    // The ring as thick as the style's check boxes draw theirs: never under 1.5 px, which antialiasing would thin.
    const qreal stroke = std::max(1.5, std::min(width(), height()) / 13.0) + (hasFocus() ? 0.5 : 0.0);
    // A pen is centred on its path, so the shape is inset by half the stroke; otherwise the outer
    // half of the ring would be cut off at the widget's edge. At 34 pixels the stroke is 34 / 13,
    // about 2.6, and the 1.5 floor only matters below 19.5 pixels.
    const QRectF area = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Half the shorter side gives a chip fully rounded ends.
    const qreal radius = std::min(area.width(), area.height()) / 2;
    // Keyboard focus gives an open toggle the selection colour on its rim, and the stroke above is
    // half a pixel thicker.
    const QColor rim = hasFocus() || on ? ControlColors::selectedFill(colours) : ControlColors::outline(colours);
    painter.setPen(QPen(rim, stroke));
    painter.setBrush(on ? ControlColors::selectedFill(colours) : colours.color(QPalette::Base));
    if (round_) {
        const qreal side = std::min(area.width(), area.height());
        // Drawn in a centred square, so the shape stays a circle even if the widget is not square.
        painter.drawEllipse(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side));
    } else {
        painter.drawRoundedRect(area, radius, radius);
    }
    painter.setPen(on ? ControlColors::onSelectedFill(colours) : colours.color(QPalette::Text));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// --- the section ------------------------------------------------------------------------------------------------

RepeatSection::RepeatSection(RepeatSectionModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    // The rows are built once, without texts or layouts for the labelled ones. followTextSize
    // places their widgets, and retranslate fills them at the end.
    setObjectName(QStringLiteral("repeatSection"));
    auto* outer = new QVBoxLayout(this);
    // No section header: the first row is titled "Повтор" already, and a header of the same word right above it
    // reads twice. The gap a header would leave keeps the section apart from the one above.
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(4);
    QFrame* group = FormGroup::frame(this);
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    kindRow_ = new QWidget(group);
    kindTitle_ = new QLabel(kindRow_);
    kind_ = new QComboBox(kindRow_);
    kind_->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // wide enough for its text at every size
    kind_->setObjectName(QStringLiteral("repeatKind"));
    kindTitle_->setBuddy(kind_);
    rows->addWidget(kindRow_);

    intervalRow_ = new QWidget(group);
    intervalTitle_ = new QLabel(intervalRow_);
    intervalTitle_->setObjectName(QStringLiteral("repeatIntervalTitle"));
    intervalPhrase_ = new QLabel(intervalRow_);
    intervalPhrase_->setObjectName(QStringLiteral("repeatIntervalPhrase"));
    intervalUnit_ = new QLabel(intervalRow_);
    intervalUnit_->setObjectName(QStringLiteral("repeatIntervalUnit"));
    interval_ = new QSpinBox(intervalRow_);
    interval_->setObjectName(QStringLiteral("repeatInterval"));
    // The model's limits bound the box, so typed or stepped values reach setInterval already in
    // range.
    interval_->setRange(int(RepeatSectionModel::minInterval), int(RepeatSectionModel::maxInterval));
    intervalTitle_->setBuddy(interval_);
    rows->addWidget(intervalRow_);

    weekdaysRow_ = new QWidget(group);
    auto* weekdaysLayout = new QVBoxLayout(weekdaysRow_);
    weekdaysLayout->setContentsMargins(10, 6, 10, 8);
    weekdaysLayout->setSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    workdays_ = new WeekdayToggle(false, weekdaysRow_);
    workdays_->setObjectName(QStringLiteral("repeatWorkdays"));
    weekend_ = new WeekdayToggle(false, weekdaysRow_);
    weekend_->setObjectName(QStringLiteral("repeatWeekend"));
    chips->addWidget(workdays_);
    chips->addWidget(weekend_);
    chips->addStretch(1);
    weekdaysLayout->addLayout(chips);
    auto* circles = new QHBoxLayout;
    circles->setSpacing(6);
    circles->setContentsMargins(0, 2, 0, 2);
    // A section without a model has no circles, and sync does nothing for it.
    if (model_) {
        for (Weekday weekday : model_->orderedWeekdays()) {
            auto* circle = new WeekdayToggle(true, weekdaysRow_);
            circles->addWidget(circle);
            circles_.push_back(circle);
            // The click uses the weekday captured here, while sync labels the circles by position,
            // so both must go by the same order.
            connect(circle, &QPushButton::clicked, this, [this, weekday] {
                if (model_) model_->tapCircle(weekday);
            });
        }
    }
    circles->addStretch(1);
    weekdaysLayout->addLayout(circles);
    rows->addWidget(weekdaysRow_);

    monthlyRow_ = new QWidget(group);
    monthlyTitle_ = new QLabel(monthlyRow_);
    monthly_ = new QComboBox(monthlyRow_);
    monthly_->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // wide enough for its text at every size
    monthly_->setObjectName(QStringLiteral("repeatMonthly"));
    monthlyTitle_->setBuddy(monthly_);
    rows->addWidget(monthlyRow_);

    endRow_ = new QWidget(group);
    endTitle_ = new QLabel(endRow_);
    end_ = new QComboBox(endRow_);
    end_->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // wide enough for its text at every size
    end_->setObjectName(QStringLiteral("repeatEnd"));
    endTitle_->setBuddy(end_);
    rows->addWidget(endRow_);

    countRow_ = new QWidget(group);
    countLabel_ = new QLabel(countRow_);
    count_ = new QSpinBox(countRow_);
    count_->setObjectName(QStringLiteral("repeatCount"));
    count_->setRange(int(RepeatSectionModel::minCount), int(RepeatSectionModel::maxCount));
    countLabel_->setBuddy(count_);
    rows->addWidget(countRow_);

    untilRow_ = new QWidget(group);
    untilTitle_ = new QLabel(untilRow_);
    until_ = new QDateEdit(untilRow_);
    until_->setObjectName(QStringLiteral("repeatUntil"));
    until_->setCalendarPopup(true);
    untilTitle_->setBuddy(until_);
    rows->addWidget(untilRow_);
    outer->addWidget(group);

    footer_ = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footer_);
    footerLayout->setContentsMargins(4, 0, 4, 0);
    footerLayout->setSpacing(4);
    auto* summaryLine = new QHBoxLayout;
    summaryLine->setSpacing(6);
    summaryIcon_ = new QLabel(footer_);
    summary_ = new QLabel(footer_);
    summary_->setObjectName(QStringLiteral("repeatSummary"));
    summary_->setWordWrap(true);
    summary_->setFont(textStyleFont(TextStyle::footnote));
    summary_->setForegroundRole(QPalette::PlaceholderText);
    summaryLine->addWidget(summaryIcon_, 0, Qt::AlignTop);
    summaryLine->addWidget(summary_, 1);
    footerLayout->addLayout(summaryLine);
    hint_ = new FormFooterText({}, footer_);
    hint_->setObjectName(QStringLiteral("repeatHint"));
    footerLayout->addWidget(hint_);
    outer->addWidget(footer_);
    // Forced, because the stacked state may equal its initial value and the first layout would
    // then be skipped. It has to come after all row widgets exist.
    followTextSize(true);

    using Kind = RepeatDraft::Kind;
    // activated fires only for a choice by the user, so refilling the combo in code does not reach
    // the model.
    connect(kind_, &QComboBox::activated, this, [this](int index) {
        if (model_ && index >= 0) model_->setKind(static_cast<Kind>(kind_->itemData(index).toInt()));
    });
    // Unlike activated, valueChanged also fires when code sets the value, which is why sync blocks
    // the box's signals.
    connect(interval_, &QSpinBox::valueChanged, this, [this](int value) {
        if (model_) model_->setInterval(value);
    });
    connect(workdays_, &QPushButton::clicked, this, [this] {
        if (model_) model_->tapChip(RepeatSectionModel::workdays());
    });
    // Chips go through tapChip with a whole set of weekdays; the circles tap one weekday at a
    // time.
    connect(weekend_, &QPushButton::clicked, this, [this] {
        if (model_) model_->tapChip(RepeatSectionModel::weekend());
    });
    connect(monthly_, &QComboBox::activated, this, [this](int index) {
        if (model_ && index >= 0)
            model_->setMonthlyMode(static_cast<RepeatDraft::MonthlyMode>(monthly_->itemData(index).toInt()));
    });
    connect(end_, &QComboBox::activated, this, [this](int index) {
        if (model_ && index >= 0) model_->setEndMode(static_cast<RepeatDraft::EndMode>(end_->itemData(index).toInt()));
    });
    connect(count_, &QSpinBox::valueChanged, this, [this](int value) {
        if (model_) model_->setCount(value);
    });
    connect(until_, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (!model_ || !date.isValid()) return;
        // The picker knows only a day, so the draft gets the start of that day in the model's
        // calendar, the same calendar sync uses to turn it back into a day.
        const LocalDate day{date.year(), date.month(), date.day()};
        model_->setUntil(day.startOfDay(model_->context().calendar));
    });
    // Connected before retranslate runs below, which relies on this signal when it changes the
    // model's context.
    if (model_) connect(model_, &RepeatSectionModel::changed, this, &RepeatSection::sync);
    // The footer icon is a pixmap with its colour baked in, so a new appearance needs it drawn
    // again.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &RepeatSection::sync);
    retranslate();
}

// Handles language and font changes while the section is open; the event still goes on to the base
// class.
void RepeatSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::FontChange) {
        followTextSize();
        sync();  // the footer's icon follows the text size
    }
    QWidget::changeEvent(event);
}

void RepeatSection::followTextSize(bool force) {
    const bool stacked = isAccessibilityTextSize(font());
    // Rebuilding is needed only when the size crosses the limit; growing within one arrangement
    // leaves the layouts alone.
    if (stacked == stacked_ && !force) return;
    stacked_ = stacked;
    RowLayouts::labelled(kindRow_, kindTitle_, kind_, stacked_);
    QHBoxLayout* interval = RowLayouts::line(intervalRow_);
    // The stepper stands inside its phrase: "Каждые [2] недели".
    interval->setSpacing(6);
    if (stacked_) {
        // The phrase is the stepper's label: on the leading side, in the text colour.
        intervalTitle_->hide();
        for (QLabel* words : {intervalPhrase_, intervalUnit_}) words->setForegroundRole(QPalette::WindowText);
        interval->addWidget(intervalPhrase_);
        interval->addWidget(interval_);
        interval->addWidget(intervalUnit_);
        interval->addStretch(1);
    } else {
        // "Интервал" is the label and the phrase its content, in the secondary colour.
        intervalTitle_->show();
        for (QLabel* words : {intervalPhrase_, intervalUnit_}) words->setForegroundRole(QPalette::PlaceholderText);
        interval->addWidget(intervalTitle_);
        interval->addStretch(1);
        interval->addWidget(intervalPhrase_);
        interval->addWidget(interval_);
        interval->addWidget(intervalUnit_);
    }
    RowLayouts::settle(intervalRow_);
    RowLayouts::labelled(monthlyRow_, monthlyTitle_, monthly_, stacked_);
    RowLayouts::labelled(endRow_, endTitle_, end_, stacked_);
    RowLayouts::labelled(countRow_, countLabel_, count_, stacked_);
    RowLayouts::labelled(untilRow_, untilTitle_, until_, stacked_);
}

void RepeatSection::retranslate() {
    kindTitle_->setText(localized("Повтор"));
    intervalTitle_->setText(localized("Интервал"));
    interval_->setAccessibleName(localized("Интервал"));
    workdays_->setText(localized("Будни"));
    weekend_->setText(localized("Выходные"));
    monthlyTitle_->setText(localized("Когда"));
    endTitle_->setText(localized("Окончание"));
    // The end choices are fixed, so they are refilled only here. Clearing drops the selection, and
    // the sync that follows on every path with a model restores it from the draft.
    end_->clear();
    end_->addItem(localized("Без конца"), int(RepeatDraft::EndMode::never));
    end_->addItem(localized("После N раз"), int(RepeatDraft::EndMode::count));
    end_->addItem(localized("До даты"), int(RepeatDraft::EndMode::until));
    untilTitle_->setText(localized("До"));
    FormGroup::localizeDatePicker(until_);
    if (model_) {
        // The texts the model builds follow the chosen language; the calendar stays the model's.
        TextContext context = model_->context();
        // Works on a copy, since the comparison below needs the model's own context unchanged.
        context.locale = LanguageState::shared().locale();
        if (context.locale != model_->context().locale) {
            model_->setContext(context);  // syncs through `changed`
            // The sync has already run through the signal, so a second one here would only repeat
            // it.
            return;
        }
    }
    sync();
}

// One way only, from model to widgets. It may run at any time and any number of times, since it
// must not change the draft.
void RepeatSection::sync() {
    if (!model_) return;
    using Kind = RepeatDraft::Kind;
    const RepeatDraft& draft = model_->draft();
    // Held until the function returns. Without them, setting a value would call back into the
    // model: a date raised to the minimum for display, for example, would be stored as if the user
    // had picked it, and an untouched rule would count as edited.
    const QSignalBlocker blockKind(kind_), blockInterval(interval_), blockMonthly(monthly_), blockEnd(end_),
        blockCount(count_), blockUntil(until_);

    // Refilled on each sync, because both the offered kinds and their labels come from the model.
    kind_->clear();
    for (Kind kind : model_->kindOptions())
        kind_->addItem(RepeatSectionModel::kindLabel(kind, model_->context()), int(kind));
    select(kind_, int(draft.kind));

    intervalRow_->setVisible(model_->showsInterval());
    // The box limits what it shows to its range; with signals blocked the draft keeps its own
    // value.
    interval_->setValue(int(draft.interval));
    // The phrase comes in two parts, because the number box stands between them; the whole phrase
    // goes to the accessible description below.
    const auto [before, after] = model_->intervalAround();
    intervalPhrase_->setText(before);
    intervalUnit_->setText(after);
    // Some wordings may have nothing after the number; hiding the empty label also removes its
    // spacing.
    intervalUnit_->setVisible(!after.isEmpty());
    interval_->setAccessibleDescription(model_->intervalPhrase());

    weekdaysRow_->setVisible(model_->showsWeekdays());
    workdays_->setOn(model_->chipOn(RepeatSectionModel::workdays()));
    weekend_->setOn(model_->chipOn(RepeatSectionModel::weekend()));
    const std::vector<Weekday> order = model_->orderedWeekdays();
    // Bounded by both lists, so a shorter order leaves the remaining circles as they are.
    for (size_t i = 0; i < circles_.size() && i < order.size(); ++i) {
        circles_[i]->setText(model_->circleText(order[i]));
        circles_[i]->setAccessibleName(model_->circleAccessibleName(order[i]));
        // Comes after setText, because setOn measures and restyles the button.
        circles_[i]->setOn(model_->circleOn(order[i]));
    }

    monthlyRow_->setVisible(model_->showsMonthly());
    monthly_->clear();
    for (RepeatDraft::MonthlyMode mode : model_->monthlyOptions())
        monthly_->addItem(model_->monthlyLabel(mode), int(mode));
    // Selected after the refill, since clearing the list lost the previous choice.
    select(monthly_, int(draft.monthlyMode));

    const bool ends = model_->showsEnd();
    endRow_->setVisible(ends);
    select(end_, int(draft.endMode));
    // The draft keeps its end mode even while no end is shown, so both conditions are needed;
    // otherwise the count row could stand alone without its end row.
    countRow_->setVisible(ends && draft.endMode == RepeatDraft::EndMode::count);
    count_->setValue(int(draft.count));
    countLabel_->setText(model_->countLabel());
    untilRow_->setVisible(ends && draft.endMode == RepeatDraft::EndMode::until);
    const Calendar& calendar = model_->context().calendar;
    // The minimum goes first: if the start moved to an earlier day, the old minimum would still
    // hold back a date that is now allowed.
    until_->setMinimumDate(qDate(model_->start()));
    // An end before the minimum is raised for display only. With a minimum of 20 June and a draft
    // end of 10 June the picker shows 20 June, and the draft still holds the 10th.
    until_->setDate(qDate(LocalDate::fromInstant(std::max(draft.until, model_->untilMinimum()), calendar)));

    const std::optional<QString> summary = model_->summary();
    // The hint lies inside the footer, so without a summary it is hidden too, whatever its own
    // visibility.
    footer_->setVisible(summary.has_value());
    summary_->setText(summary.value_or(QString()));
    // As high as a line of the summary (14 pixels at least).
    const int side = std::max(14, QFontMetrics(summary_->font()).height());
    // Made anew on each sync, since size, colour and pixel ratio are fixed in the pixmap and do
    // not follow the label.
    summaryIcon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("repeat"), side,
                                                palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    const std::optional<QString> hint = model_->hint();
    hint_->setVisible(hint.has_value());
    hint_->setText(hint.value_or(QString()));
}

}  // namespace tavlin
