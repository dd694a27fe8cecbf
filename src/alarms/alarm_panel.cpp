/*
 * Builds one reusable window whose frame stays the same while the lines of the ringing reminders
 * are rebuilt from the ringer's list at each request. Control goes in a circle: the ringer's
 * signals prepare, show or hide the panel, and the two buttons call back into the ringer, which
 * then decides whether the panel goes or is shown again with fewer lines. The panel never hides
 * itself on a click. The ringer is held weakly, so the panel can outlive it and is then merely
 * empty and idle.
 */
#include "alarms/alarm_panel.h"

#include "alarms/alarm_ringer.h"
#include "alarms/all_workspaces.h"
#include "alarms/reminder_text.h"
#include "app/localized.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/symbol_icons.h"
#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tavlin {

AlarmPanel::AlarmPanel(DesktopAlarmRinger& ringer, std::function<TextContext()> context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ringer_(&ringer),
      context_(context ? std::move(context) : std::function<TextContext()>(&TextContext::current)) {
    setObjectName(QStringLiteral("alarmPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setMinimumWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);
    rings_ = new QWidget(this);
    ringsLayout_ = new QVBoxLayout(rings_);
    ringsLayout_->setContentsMargins(0, 0, 0, 0);
    ringsLayout_->setSpacing(4);
    layout->addWidget(rings_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    snooze_ = new QPushButton(this);
    stop_ = new QPushButton(this);
    stop_->setDefault(true);
    stop_->setAutoDefault(true);
    for (QPushButton* button : {snooze_, stop_}) {
        button->setMinimumHeight(32);
        button->setMinimumWidth(110);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    // The connections below belong to the panel, not to the ringer, so they outlast it; a click
    // after the ringer is gone finds the pointer null and does nothing.
    QPointer<DesktopAlarmRinger> weak(&ringer);
    connect(stop_, &QPushButton::clicked, this, [weak] {
        if (weak) weak->stop();
    });
    connect(snooze_, &QPushButton::clicked, this, [weak] {
        if (weak) weak->snoozeAll();
    });
    // Also runs while the panel is already visible, when a ring joins or only some of the rings go
    // away. The lines must be rebuilt before the size is taken, and the size before the centring.
    connect(&ringer, &DesktopAlarmRinger::panelRequested, this, [this] {
        refresh();
        // The size the new lines need, worked out before the window takes it: the rings' own layout first, as the
        // panel's does not reach into a child widget's layout.
        ringsLayout_->activate();
        this->layout()->activate();
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // The area leaves out taskbars and docks. With an area of 1920 by 1040 at the origin
            // and a panel of 340 by 200, the centre (959, 519) less (170, 100) puts the corner at
            // (789, 419).
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        if (!isVisible()) {
            // windowHandle() is null until a native window exists, and winId() forces one into
            // being, so the workspace request can precede the first show.
            winId();
            showOnAllWorkspaces(windowHandle());
        }
        show();
        showOnAllWorkspaces(windowHandle());
        raise();
        activateWindow();
        stop_->setFocus();
    });
    connect(&ringer, &DesktopAlarmRinger::panelPrepareRequested, this, &AlarmPanel::prepare);
    connect(&ringer, &DesktopAlarmRinger::panelDismissed, this, &QWidget::hide);
    retranslate();
}

void AlarmPanel::prepare() {
    // A panel already on screen has made all this by being shown, so the flag stays false in that
    // case.
    if (prepared_ || isVisible()) return;
    prepared_ = true;
    // What the first show would otherwise make while the alarm waits: the native window, the style's polish, the
    // layout, and the title's font with its glyphs, drawn once off screen.
    ensurePolished();
    winId();
    showOnAllWorkspaces(windowHandle());
    // Lives on the stack and outside the layout: its destructor takes it out of `rings_`, so it
    // never turns up in lines().
    QLabel sample(localized("Напоминание"), rings_);
    sample.setFont(titleFont());
    sample.adjustSize();
    sample.grab();
    adjustSize();
    grab();
}

QFont AlarmPanel::titleFont() const {
    QFont font = textStyleFont(TextStyle::title, QApplication::font());
    font.setWeight(QFont::DemiBold);
    return font;
}

// Children are found in the order they were created, which is the display order because refresh()
// makes them from top to bottom.
QStringList AlarmPanel::lines() const {
    QStringList result;
    for (const QLabel* label : rings_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        result << label->text();
    }
    return result;
}

void AlarmPanel::refresh() {
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are freed. The labels go at once rather than through deleteLater(), or the old ones would
    // still count in lines().
    while (QLayoutItem* item = ringsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!ringer_) return;
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (const auto& ring : ringer_->ringing()) {
        QLabel* title = PlainText::label(ring.title.isEmpty() ? localized("Напоминание") : ring.title, rings_);
        title->setFont(titleFont());
        title->setAlignment(Qt::AlignHCenter);
        title->setWordWrap(true);
        ringsLayout_->addWidget(title);
        // Shown now, not when the layout's queued show comes: the panel takes its size from what is shown.
        title->show();
        // A timing without a text gets no second line: two rings of which one has a time make
        // three labels.
        if (const auto when = ReminderText::when(ring.timing, context_())) {
            QLabel* time = PlainText::label(*when, rings_);
            time->setAlignment(Qt::AlignHCenter);
            QPalette colours = time->palette();
            colours.setColor(QPalette::WindowText, secondary);
            time->setPalette(colours);
            ringsLayout_->addWidget(time);
            time->show();
        }
    }
}

// Gives the texts for the first time at the end of the constructor and again at each language
// change. The lines are rebuilt too, since the fallback title and the start times depend on the
// language.
void AlarmPanel::retranslate() {
    snooze_->setText(localized("Отложить"));
    stop_->setText(localized("Стоп"));
    snooze_->setAccessibleName(snooze_->text());
    stop_->setAccessibleName(stop_->text());
    setWindowTitle(localized("Будильник"));
    icon_->setPixmap(SymbolIcons::pixmap(QStringLiteral("alarm.fill"), 44, Palette::alarm(), devicePixelRatioF()));
    icon_->setAccessibleName(QString());
    refresh();
}

void AlarmPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        stop_->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) return;  // only the two buttons close it
    QWidget::keyPressEvent(event);
}

void AlarmPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Refuses a close asked for by the window manager, so the alarm can't vanish unanswered. The
// ringer's dismissal still works, as hide() sends no close event.
void AlarmPanel::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace tavlin
