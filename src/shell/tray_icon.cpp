/*
 * Ties a desktop tray icon, its menu and a popup panel to one shared panel model. Counts arrive
 * through follow(), which copies the day's lists into the model; the model's listsChanged then
 * leads back to syncIcon(), which repaints the badge and updates the tooltip. Menu entries hand a
 * quick-entry mode to the router and bring the window forward, while a click on the icon opens the
 * panel. A language switch is caught by an event filter on the application.
 */
#include "shell/tray_icon.h"

#include "app/localized.h"
#include "app/quick_entry_router.h"
#include "app/tray_panel_model.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"
#include "shell/tray_panel.h"
#include "today/today_status.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <algorithm>

namespace tavlin {

// Members initialise in the header's order: the model comes before the panel that refers to it,
// and `showWindow` is moved last, after the model's environment has used it.
TrayIcon::TrayIcon(AppModel& model, std::function<void()> showWindow, QObject* parent)
    : QObject(parent),
      panelModel_(std::make_unique<TrayPanelModel>(model, TrayPanelModel::defaultEnvironment(showWindow))),
      panel_(std::make_unique<TrayPanel>(*panelModel_)),
      menu_(std::make_unique<QMenu>()),
      tray_(new QSystemTrayIcon(this)),
      showWindow_(std::move(showWindow)) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    typed_ = menu_->addAction(QString());
    voice_ = menu_->addAction(QString());
    menu_->addSeparator();
    open_ = menu_->addAction(QString());
    quit_ = menu_->addAction(QString());
    connect(typed_, &QAction::triggered, this, [this] {
        QuickEntryRouter::send(QuickEntryMode::text);
        if (showWindow_) showWindow_();
    });
    connect(voice_, &QAction::triggered, this, [this] {
        QuickEntryRouter::send(QuickEntryMode::voice);
        if (showWindow_) showWindow_();
    });
    connect(open_, &QAction::triggered, this, [this] {
        if (showWindow_) showWindow_();
    });
    // Queued, so the quit runs from the event loop after the menu has finished handling the click.
    connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    tray_->setContextMenu(menu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) openPanel();
    });
    connect(panelModel_.get(), &TrayPanelModel::listsChanged, this, [this] { syncIcon(); });
    // The colours are baked into the pixmaps, so a new scheme needs a repaint even at the same
    // count.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, [this] { syncIcon(true); });
    // The menu has no window of its own to be told of a language switch: the application's event tells it.
    qApp->installEventFilter(this);
    retranslate();
    syncIcon();
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

TrayIcon::~TrayIcon() {
    if (qApp) qApp->removeEventFilter(this);
}

void TrayIcon::follow(TodayStatus& status) {
    // Signals report later changes alone, hence the direct call below for the lists as they stand
    // now.
    auto sync = [this, &status] { panelModel_->setLists(status.overdue(), status.upcoming()); };
    connect(&status, &TodayStatus::overdueChanged, this, sync);
    connect(&status, &TodayStatus::upcomingChanged, this, sync);
    sync();
}

QIcon TrayIcon::iconFor(int overdue) {
    const QColor ink = Palette::accent();
    if (overdue < 1) return SymbolIcons::icon(QStringLiteral("checklist"), ink);
    QIcon result;
    const QString digits = overdue > 99 ? QStringLiteral("99+") : QString::number(overdue);
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap image = SymbolIcons::pixmap(QStringLiteral("checklist"), side, ink);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = QApplication::font();
        font.setBold(true);
        // Two or more characters get a smaller font: at side 64, "5" is 35 pixels high and "12" is
        // 28.
        font.setPixelSize(qMax(7, side * (digits.size() > 1 ? 9 : 11) / 20));
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int height = metrics.height();
        // Never narrower than high, so a single digit sits in a circle and longer text in a pill.
        const int width = qMax(height, metrics.horizontalAdvance(digits) + height / 2);
        const QRectF badge(side - width, side - height, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::warn());
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, digits);
        painter.end();
        result.addPixmap(image);
    }
    return result;
}

void TrayIcon::openPanel() {
    const QRect place = tray_->isVisible() ? tray_->geometry() : QRect();
    panel_->popup(place);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application sees events of other objects too; the first test keeps just its
    // own.
    if (watched == qApp && event->type() == QEvent::LanguageChange) retranslate();
    return QObject::eventFilter(watched, event);
}

void TrayIcon::retranslate() {
    typed_->setText(localized("Записать во Входящие…"));
    voice_->setText(localized("Голосовая запись…"));
    open_->setText(localized("Открыть Velmora"));
    quit_->setText(localized("Завершить Velmora"));
    tray_->setToolTip(panelModel_->toolTip());
}

void TrayIcon::syncIcon(bool repaint) {
    // Counts above 99 look alike: 150 and 240 both become 100, drawn as "99+", and cause no new
    // icon.
    const int badge = std::clamp(panelModel_->overdueCount(), 0, 100);
    // An empty `paintedBadge_` differs from any number, so the first call paints.
    if (repaint || paintedBadge_ != badge) {
        tray_->setIcon(iconFor(badge));
        paintedBadge_ = badge;
    }
    const QString tip = panelModel_->toolTip();
    if (tray_->toolTip() != tip) tray_->setToolTip(tip);
}

}  // namespace tavlin
