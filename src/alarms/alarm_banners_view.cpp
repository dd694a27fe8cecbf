/*
 * Shows two warnings: alarms that did not reach the phone, and reasons why reminders would not
 * show on this computer. Both views build their fixed widgets once in the constructor and then
 * funnel changes into a rebuild method, which reads the current state anew, sets texts and colours
 * and decides visibility. The first view is fed by the delivery monitor and recreates its row
 * buttons on each rebuild. The second combines observed alert statuses with the engine's
 * permissions and only shows or hides its parts. The helpers at the top give both the same tint
 * and readable text colours.
 */
#include "alarms/alarm_banners_view.h"

#include "alarms/alarm_delivery_monitor.h"
#include "alarms/notification_setting.h"
#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

namespace {

// Takes the colour by value, so the caller's palette colour stays opaque; alpha replaces the old
// opacity and is not multiplied with it.
QColor tinted(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The banners lie on the warning colour at 15 % over the window.
QColor bannerGround(const QWidget* widget) {
    // Readability has to be judged against the colour seen on screen, so the translucent tint is
    // blended with the window colour here. The 0.15 must match the alpha used where the banners
    // are painted.
    return ControlColors::over(tinted(Palette::warn(), 0.15), widget->palette().color(QPalette::Window));
}

// A caption in the secondary grey, made to read on the banner's tinted ground.
void secondary(QLabel* label, const QColor& ground) {
    // Reads the PlaceholderText and Text roles but writes only WindowText. Repeated rebuilds
    // therefore start from the same grey and do not shift the colour further each time.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ControlColors::readableOn(colours.color(QPalette::PlaceholderText), ground,
                                                                     colours.color(QPalette::Text)));
    label->setPalette(colours);
}

// A link of a banner (an entry it names, an action): frameless, in the link colour made to read on the tint.
QToolButton* linkButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The ground is given as a function, not a fixed colour, so it can be worked out again from
    // the parent's palette. The parent must outlive the button, which holds because it owns it.
    showAsLink(button, [parent] { return bannerGround(parent); });
    return button;
}

}  // namespace

// --- undelivered alarms --------------------------------------------------------------------------------------

UndeliveredAlarmsBannerView::UndeliveredAlarmsBannerView(AppModel* model, UndeliveredAlarmsBanner::Style style,
                                                         QWidget* parent)
    : QFrame(parent), model_(model), style_(style) {
    setObjectName(QStringLiteral("undeliveredAlarmsBanner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(style == UndeliveredAlarmsBanner::Style::bar ? 16 : 12, 8, 12, 8);
    layout->setSpacing(10);
    icon_ = new QLabel(this);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    heading_ = new QLabel(this);
    heading_->setFont(textStyleFont(TextStyle::headline));
    heading_->setWordWrap(true);
    column->addWidget(heading_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
    footnote_ = new QLabel(this);
    footnote_->setWordWrap(true);
    footnote_->setFont(textStyleFont(TextStyle::footnote));
    column->addWidget(footnote_);
    layout->addLayout(column, 1);
    // The monitor can be replaced during the model's life, so the view follows the model and
    // attaches anew each time.
    if (model) connect(model, &AppModel::deliveryChanged, this, &UndeliveredAlarmsBannerView::attach);
    attach();
}

void UndeliveredAlarmsBannerView::attach() {
    // Dropping the old connections first keeps a repeated attach to the same monitor from running
    // rebuild twice per signal. On the first call both handles are empty and disconnecting them
    // does nothing.
    disconnect(problemsConnection_);
    disconnect(itemsConnection_);
    if (model_ && model_->delivery()) {
        // Both signals are needed: the problems decide which entries are listed, the items supply
        // their titles.
        problemsConnection_ = connect(model_->delivery(), &AlarmDeliveryMonitor::problemsChanged, this,
                                      &UndeliveredAlarmsBannerView::rebuild);
        itemsConnection_ = connect(model_->delivery(), &AlarmDeliveryMonitor::itemsChanged, this,
                                   &UndeliveredAlarmsBannerView::rebuild);
    }
    // Runs without a monitor too, which clears the rows of the previous one and hides the banner.
    rebuild();
}

QString UndeliveredAlarmsBannerView::headingText() const {
    return heading_->text();
}

QList<QToolButton*> UndeliveredAlarmsBannerView::rowButtons() const {
    QList<QToolButton*> buttons;
    for (int i = 0; i < rows_->count(); ++i) {
        if (auto* button = qobject_cast<QToolButton*>(rows_->itemAt(i)->widget())) buttons << button;
    }
    return buttons;
}

void UndeliveredAlarmsBannerView::rebuild() {
    // Taking an item out of the layout does not remove its button, which is a child of this frame
    // and would stay on screen. The button is deleted before the layout item because it is reached
    // through that item.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AlarmDeliveryMonitor* monitor = model_ ? model_->delivery() : nullptr;
    // Without a monitor the list is empty and the method returns below, so the later uses of
    // monitor need no check of their own.
    const auto ids = monitor ? UndeliveredAlarmsBanner::itemIds(monitor->problems()) : std::vector<EntityID>{};
    setVisible(!ids.empty());
    if (ids.empty()) return;
    const QString code = LanguageState::shared().code();
    icon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("iphone.slash"), 20, Palette::warn(), devicePixelRatioF()));
    heading_->setText(UndeliveredAlarmsBanner::heading(ids.size(), code));
    footnote_->setText(UndeliveredAlarmsBanner::footnote(code));
    secondary(footnote_, bannerGround(this));
    // The click handler holds a guarded pointer and its own copy of the item, so it relies neither
    // on the model still being there nor on the monitor's items staying as they are now.
    QPointer<AppModel> model = model_;
    for (const auto& row : UndeliveredAlarmsBanner::rows(ids, monitor->items())) {
        auto* button = linkButton(this);
        button->setText(PlainText::actionText(row.title));
        button->setAccessibleName(row.title);
        const Item item = monitor->items().value(row.itemId);
        connect(button, &QToolButton::clicked, this, [model, item] {
            if (model) model->setPresented(Presented::item(Occurrence(item)));
        });
        rows_->addWidget(button, 0, Qt::AlignLeft);
    }
}

void UndeliveredAlarmsBannerView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A translucent brush over the window background gives the tint that bannerGround computes for
    // the text colours.
    painter.setBrush(tinted(Palette::warn(), 0.15));
    if (style_ == UndeliveredAlarmsBanner::Style::bar) {
        painter.drawRect(rect());
    } else {
        // The half-pixel inset keeps the antialiased edge inside the widget: a 300 by 60 frame is
        // filled from 0.5 to 299.5 across and from 0.5 to 59.5 down.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    QFrame::paintEvent(event);
}

void UndeliveredAlarmsBannerView::changeEvent(QEvent* event) {
    // The icon and the footnote colour are fixed at rebuild time, so a palette change needs a
    // rebuild just as a new language does. Rebuild sets palettes on child widgets only, so it does
    // not trigger this event again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) rebuild();
    QFrame::changeEvent(event);
}

// --- alert problems ------------------------------------------------------------------------------------------

AlertProblemsBannerView::AlertProblemsBannerView(AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      observation_(model, this, [this](const std::vector<ReminderAlertStatus>& list) { apply(list); }) {
    setObjectName(QStringLiteral("alertProblemsBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    request_ = new QFrame(this);
    request_->setFrameShape(QFrame::StyledPanel);
    auto* requestLayout = new QVBoxLayout(request_);
    requestLayout->setSpacing(6);
    requestText_ = new QLabel(request_);
    requestText_->setWordWrap(true);
    requestLayout->addWidget(requestText_);
    allow_ = linkButton(request_);
    requestLayout->addWidget(allow_, 0, Qt::AlignLeft);
    layout->addWidget(request_);

    problemsBox_ = new QFrame(this);
    // Makes the box paint its own Window colour; without it the tint that rebuild puts into the
    // palette would not show.
    problemsBox_->setAutoFillBackground(true);
    auto* problemsLayout = new QVBoxLayout(problemsBox_);
    problemsLayout->setSpacing(6);
    problemLines_ = new QLabel(problemsBox_);
    problemLines_->setWordWrap(true);
    problemsLayout->addWidget(problemLines_);
    footnote_ = new QLabel(problemsBox_);
    footnote_->setWordWrap(true);
    footnote_->setFont(textStyleFont(TextStyle::footnote));
    problemsLayout->addWidget(footnote_);
    settings_ = linkButton(problemsBox_);
    problemsLayout->addWidget(settings_, 0, Qt::AlignLeft);
    layout->addWidget(problemsBox_);

    connect(allow_, &QToolButton::clicked, this, [this] {
        // Model and engine are looked up at the click, not captured when the view is built, so a
        // click after either is gone does nothing.
        if (model_ && model_->engine()) model_->engine()->allowPermissionPrompts();
    });
    connect(settings_, &QToolButton::clicked, this, [this] { NotificationSetting::open(window()); });
    if (model && model->engine()) {
        // The handler ignores what changed and lets rebuild ask the engine for both permissions
        // again.
        connect(model->engine(), &ReminderEngine::notificationPermissionChanged, this,
                &AlertProblemsBannerView::rebuild);
        connect(model->engine(), &ReminderEngine::alarmPermissionChanged, this, &AlertProblemsBannerView::rebuild);
    }
    // Observing starts only after the widgets exist, because each delivered list ends in rebuild,
    // which writes to them. The rebuild that follows gives the view a defined state before the
    // first list arrives.
    observation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeAlertProblems(std::move(executor), std::move(onValue), std::move(onError));
        });
    rebuild();
}

void AlertProblemsBannerView::apply(const std::vector<ReminderAlertStatus>& problems) {
    problems_ = problems;
    rebuild();
}

void AlertProblemsBannerView::rebuild() {
    const ReminderEngine* engine = model_ ? model_->engine() : nullptr;
    // Without an engine the permissions are passed as absent, not as refused, so AlertProblems can
    // tell unknown from denied.
    state_ = AlertProblems::of(problems_, engine ? std::optional(engine->notificationPermission()) : std::nullopt,
                               engine ? std::optional(engine->alarmPermission()) : std::nullopt,
                               LanguageState::shared().code());
    // The view as a whole, its two sections and the parts inside the problems section each follow
    // their own flag of state_. Texts are set even on hidden parts, so they are already in the
    // current language when shown.
    setVisible(state_.visible());
    request_->setVisible(state_.permissionRequest);
    problemsBox_->setVisible(state_.problemsSection);
    requestText_->setText(localized("Разрешите уведомления, чтобы напоминания приходили вовремя."));
    allow_->setText(localized("Разрешить"));
    // One label holds all the problems, one per line: two entries become a two-line text, and an
    // empty list becomes an empty one.
    problemLines_->setText(state_.lines.join(u'\n'));
    // The path of the footnote names where this application keeps its own decision.
    footnote_->setText(localized("Уведомления можно снова включить кнопкой «Открыть настройки»."));
    footnote_->setVisible(state_.settingsFootnote);
    secondary(footnote_, bannerGround(this));
    settings_->setText(localized("Открыть настройки"));
    settings_->setVisible(state_.openSettings);
    QPalette colours = problemsBox_->palette();
    colours.setColor(QPalette::Window, tinted(Palette::warn(), 0.15));
    problemsBox_->setPalette(colours);
}

void AlertProblemsBannerView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

}  // namespace tavlin
