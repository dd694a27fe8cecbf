#pragma once

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tavlin {

class AppModel;
class TodayStatus;
class TrayPanel;
class TrayPanelModel;

// The application's place in the desktop's tray for the whole run: the "checklist" symbol with the number of
// today's overdue entries painted into it and named in its tooltip; a click opens the panel; its menu
// (the desktop's counterpart of a dock menu) starts a typed or a voice entry, opens the window or quits,
// and follows the interface language. Where the desktop has no tray nothing is shown; the window then
// stays reachable by running `velmora` again.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `showWindow` brings a main window forward; `status`, when given, feeds the panel's lists.
    TrayIcon(AppModel& model, std::function<void()> showWindow, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Follows today's overdue and still-to-come lists (the status must outlive the icon).
    void follow(TodayStatus& status);

    // The symbol with `overdue` painted into its corner (none below 1), in the tray's usual sizes.
    static QIcon iconFor(int overdue);

    TrayPanelModel& panelModel() { return *panelModel_; }
    TrayPanel& panel() { return *panel_; }
    QSystemTrayIcon& trayIcon() { return *tray_; }
    QMenu& menu() { return *menu_; }

    // Opens the panel at the icon (or at the cursor when the tray gives no place).
    void openPanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    // Paints the icon again only when the badge it shows changed, or with `repaint` (a new scheme): a tray
    // icon set again is sent to the desktop's tray again.
    void syncIcon(bool repaint = false);

    std::unique_ptr<TrayPanelModel> panelModel_;
    std::unique_ptr<TrayPanel> panel_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* tray_;
    QAction* typed_;
    QAction* voice_;
    QAction* open_;
    QAction* quit_;
    std::function<void()> showWindow_;
    std::optional<int> paintedBadge_;  // the overdue count the icon shows, capped as painted
};

}  // namespace tavlin
