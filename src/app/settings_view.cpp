/*
 * The constructor builds the widgets with most texts still empty, then retranslate fills in the
 * texts and ends in sync, which copies the page model's settings into the fields. What the user
 * picks goes to the page model, whose change signal leads back to sync, so the fields follow the
 * model and not the other way round. A flag marks the time while sync writes, because the time
 * fields report such writes like a user's edit. Observation of the store starts last, once the
 * fields are filled and connected.
 */
#include "app/settings_view.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"
#include "app/view_kit/toggle.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tavlin {

namespace {

QFrame* group(QWidget* parent) {
    return FormGroup::frame(parent);
}
QLabel* header(QWidget* parent) {
    return FormGroup::header(parent);
}

// The order is that of the combo box rows: 0 is system, 1 is ru, 2 is en. The item texts in
// retranslate and the count of 3 in the loops and the bounds check depend on it, so they change
// together.
const AppLanguage languageChoices[] = {AppLanguage::system, AppLanguage::ru, AppLanguage::en};

}  // namespace

SettingsView::SettingsView(AppModel& model, SettingsPageModel::Services services, QWidget* parent)
    : QWidget(parent), page_(model, std::move(services)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(20, 16, 20, 16);
    column_->setSpacing(6);

    // Account: the card comes with the account screens; the footer follows the account's state.
    accountFooter_ = new FormFooterText;
    accountFooter_->setObjectName(QStringLiteral("accountFooter"));
    column_->addWidget(accountFooter_);
    accountProblem_ = new FormFooterText;
    accountProblem_->setObjectName(QStringLiteral("accountProblem"));
    // Plain text keeps Qt from reading tags in a message as markup.
    accountProblem_->setTextFormat(Qt::PlainText);
    QPalette warning = accountProblem_->palette();
    warning.setColor(QPalette::WindowText, Palette::warn());
    accountProblem_->setPalette(warning);
    // The role is set as well, so that the label draws with WindowText, the one colour changed in
    // its palette.
    accountProblem_->setForegroundRole(QPalette::WindowText);
    // Stays hidden until setAccountProblem brings a text.
    accountProblem_->hide();
    column_->addWidget(accountProblem_);
    column_->addSpacing(10);

    // Widgets are appended to the column, so the place of this call puts the data section between
    // the account and the language; with no lines it adds nothing.
    buildData();

    // Language.
    QFrame* languageGroup = group(this);
    auto* languageForm = new QFormLayout(languageGroup);
    languageLabel_ = new QLabel;
    language_ = new QComboBox;
    // Empty items only make the rows: retranslate names them by index, and setItemText needs the
    // row to exist.
    for (int i = 0; i < 3; ++i) language_->addItem(QString());
    languageForm->addRow(languageLabel_, language_);
    column_->addWidget(languageGroup);
    languageFooter_ = new FormFooterText;
    column_->addWidget(languageFooter_);
    column_->addSpacing(10);

    // Reminders.
    remindersHeader_ = header(this);
    column_->addWidget(remindersHeader_);
    QFrame* reminders = group(this);
    auto* remindersForm = new QFormLayout(reminders);
    snoozeLabel_ = new QLabel;
    snooze_ = new QComboBox;
    allDayLabel_ = new QLabel;
    allDay_ = new QTimeEdit;
    remindersForm->addRow(snoozeLabel_, snooze_);
    remindersForm->addRow(allDayLabel_, allDay_);
    column_->addWidget(reminders);
    remindersFooter_ = new FormFooterText;
    column_->addWidget(remindersFooter_);
    column_->addSpacing(10);

    // Evening review.
    QFrame* reviewGroup = group(this);
    auto* reviewForm = new QFormLayout(reviewGroup);
    review_ = new Toggle;
    reviewTimeLabel_ = new QLabel;
    reviewTime_ = new QTimeEdit;
    permission_ = new QPushButton;
    reviewForm->addRow(review_);
    reviewForm->addRow(reviewTimeLabel_, reviewTime_);
    reviewForm->addRow(permission_);
    column_->addWidget(reviewGroup);
    reviewFooter_ = new FormFooterText;
    column_->addWidget(reviewFooter_);
    column_->addStretch();

    // The activated signal comes only from the user's choice, not from setCurrentIndex or clear,
    // so the combo boxes need no syncing_ test.
    connect(language_, &QComboBox::activated, this, [this, &model](int index) {
        if (index >= 0 && index < 3) model.chooseLanguage(languageChoices[index]);
    });
    // The minutes are read from the item's data because row numbers shift when a non-standard
    // stored length is listed among the others.
    connect(snooze_, &QComboBox::activated, this,
            [this](int index) { page_.setSnoozeMinutes(snooze_->itemData(index).toLongLong()); });
    // Unlike activated, timeChanged also fires on setTime, so the flag is what tells a user's edit
    // from a write by sync.
    connect(allDay_, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (!syncing_) page_.setAllDayTime(time.hour(), time.minute());
    });
    connect(reviewTime_, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (!syncing_) page_.setReviewTime(time.hour(), time.minute());
    });
    // The clicked signal is not sent by setChecked, so sync can set the toggle without saving.
    connect(review_, &QCheckBox::clicked, this, [this](bool checked) { page_.setReviewEnabled(checked); });
    connect(permission_, &QPushButton::clicked, this, [this] { page_.allowNotifications(); });
    connect(&page_, &SettingsPageModel::settingsChanged, this, &SettingsView::sync);
    connect(&LanguageState::shared(), &LanguageState::choiceChanged, this, &SettingsView::sync);

    // Every widget above must exist by now. The fields first show the default settings and are
    // synced again when observed values differ from them.
    retranslate();
    page_.start();
}

void SettingsView::buildData() {
    const QStringList lines = page_.dataLines();
    // data_ then stays null, which is why retranslate tests it before looking for the title.
    if (lines.isEmpty()) return;
    data_ = new QWidget(this);
    auto* layout = new QVBoxLayout(data_);
    layout->setContentsMargins(0, 0, 0, 10);
    QLabel* title = header(data_);
    // retranslate finds the title by this name, so the two strings must stay the same.
    title->setObjectName(QStringLiteral("dataHeader"));
    layout->addWidget(title);
    QFrame* box = group(data_);
    auto* rows = new QVBoxLayout(box);
    for (const QString& line : lines) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel;
        // The pixmap is asked for at the screen's pixel ratio, so that the icon stays sharp on a
        // scaled display.
        icon->setPixmap(
            SymbolIcons::pixmap(QStringLiteral("exclamationmark.triangle"), 16, Palette::warn(), devicePixelRatioF()));
        auto* text = new QLabel;
        // A line can carry a raw error text; set before the text, the plain format shows a "<" in
        // it as it is.
        text->setTextFormat(Qt::PlainText);
        text->setText(line);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The icon stays level with the top of the text when the line wraps, and the text takes
        // the rest of the width.
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    layout->addWidget(box);
    column_->addWidget(data_);
}

void SettingsView::setAccountSignedIn(bool signedIn) {
    accountFooter_->setVisible(!signedIn);
}

// Only nullopt hides the label; a present but empty text leaves it visible.
void SettingsView::setAccountProblem(const std::optional<QString>& text) {
    accountProblem_->setText(text.value_or(QString()));
    accountProblem_->setVisible(text.has_value());
}

void SettingsView::retranslate() {
    FormGroup::localizeDatePicker(allDay_);
    FormGroup::localizeDatePicker(reviewTime_);
    setWindowTitle(localized("Аккаунт"));
    accountFooter_->setText(localized("Вход нужен для синхронизации записей между вашими устройствами."));
    if (data_) data_->findChild<QLabel*>(QStringLiteral("dataHeader"))->setText(localized("Данные"));
    languageLabel_->setText(localized("Язык"));
    language_->setItemText(0, localized("Как в системе"));
    language_->setItemText(1, QStringLiteral("Русский"));
    language_->setItemText(2, QStringLiteral("English"));
    languageFooter_->setText(localized("Сразу меняет язык приложения, виджетов, напоминаний и писем от Velmora."));
    remindersHeader_->setText(localized("Напоминания"));
    snoozeLabel_->setText(localized("Отложить по умолчанию"));
    allDayLabel_->setText(localized("Время для «в течение дня»"));
    // clang-format off
    remindersFooter_->setText(localized("«Отложить» на экране будильника откладывает на это время, другое время можно выбрать в записи. Напоминания у записей без времени приходят во «время для „в течение дня“»."));
    // clang-format on
    review_->setText(localized("Вечерний разбор"));
    reviewTimeLabel_->setText(localized("Время разбора"));
    permission_->setText(localized("Разрешить уведомления"));
    reviewFooter_->setText(localized("Каждый день в это время придёт уведомление «Пора разобрать входящие»."));
    // One label column for the three groups, so that their fields start at one edge down the page.
    QLabel* const labels[] = {languageLabel_, snoozeLabel_, allDayLabel_, reviewTimeLabel_};
    // Measured after the texts are set, since the hints depend on them. Hints of 60, 140, 180 and
    // 100 make all four labels at least 180 wide.
    int labelWidth = 0;
    for (QLabel* label : labels) {
        // The minimum from the last call is dropped first, so that a wider earlier language cannot
        // affect the new measure.
        label->setMinimumWidth(0);
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    for (QLabel* label : labels) label->setMinimumWidth(labelWidth);
    // Runs last because the snooze items are not renamed in place: sync makes them anew with fresh
    // duration texts.
    sync();
}

void SettingsView::sync() {
    // Set before the first field is written and cleared after the last; a return between the two
    // would leave the time fields ignoring the user.
    syncing_ = true;
    const AlertSettings& settings = page_.settings();
    for (int i = 0; i < 3; ++i)
        if (languageChoices[i] == LanguageState::shared().choice()) language_->setCurrentIndex(i);
    // The list is rebuilt each time because a non-standard stored length comes and goes with the
    // settings.
    snooze_->clear();
    for (const int64_t minutes : page_.snoozeOptions()) {
        snooze_->addItem(durationText(minutes), QVariant::fromValue<qlonglong>(minutes));
        // The item just added is the last one, so its index is the count less one: if the match is
        // the second item, the count is 2 and row 1 is selected.
        if (minutes == settings.snoozeMinutes) snooze_->setCurrentIndex(snooze_->count() - 1);
    }
    allDay_->setTime(
        QTime(static_cast<int>(settings.allDayTime.hour()), static_cast<int>(settings.allDayTime.minute())));
    review_->setChecked(settings.reviewEnabled);
    reviewTime_->setTime(
        QTime(static_cast<int>(settings.reviewTime.hour()), static_cast<int>(settings.reviewTime.minute())));
    // The label and its field are hidden one by one, so that no lone label is left in the row
    // while the review is off.
    reviewTimeLabel_->setVisible(settings.reviewEnabled);
    reviewTime_->setVisible(settings.reviewEnabled);
    permission_->setVisible(page_.showsPermissionButton());
    syncing_ = false;
}

void SettingsView::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed, so an open page changes its
    // texts in place; the base class still gets the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace tavlin
