#pragma once

#include "app/command_router.h"
#include "shell/startup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace tavlin {

class AccountServices;
class AlarmPanel;
class AppLauncher;
class AppModel;
class AppUpdater;
class ConfiguredPlaces;
class DesktopAlarmRinger;
class DesktopNotificationCentre;
class ForegroundNotificationPresenter;
class HabitReminders;
class InstanceWatch;
class InterfaceLanguage;
class LauncherEntryBadge;
class MainWindow;
class NetworkReachability;
class NotificationQuestion;
class RunEnd;
class RunningInstance;
class SessionEnd;
class SessionPresence;
class SystemWallClock;
class TavlinStore;
class TrayIcon;
class TrayHost;
struct StartDecision;

// The running application: it owns every long-lived service and builds them in dependency order before the
// window asks for any of them. The interface's state (language, look, screens) comes first, then the data
// folder and the store; once the store is open (at once, or after a data-folder move the window shows) the
// notification centre, presence and the alarm ringer, the reminder engine, today's status and the badge,
// account and synchronisation and the habit reminders join the model before the window sees it. The
// instance channel and the window come last; the tray joins once the model exists. GUI thread; one per process,
// made after the QApplication.
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(StartDecision& start);
    ~Application() override;

    // Carries out this start's own command, starts the start-up work and runs the event loop to its end.
    int run();

    AppLauncher& launcher() { return *launcher_; }
    MainWindow& window() { return *window_; }

private:
    // The launcher's model: the store opened in the settled data folder, with every service that needs it.
    std::unique_ptr<AppModel> makeModel();
    void attachServices(AppModel& model);
    StartupServices startupServices();
    QCoro::Task<void> startUp();
    // The store opened: later starts find this instance through the data folder too, the socket is made again
    // when its folder goes, and the run ends when the data folder goes.
    void followProfile();
    // Another instance holds the store and this start could not reach it: a background instance ends at once
    // (the command that started it says why), a window shows why until it is closed and the run ends with it.
    void endBesideTheHolder();
    QCoro::Task<void> carEvent(QString text, CommandRouter::Answer answer);
    void showWindow();
    void askNotificationDecision(QWidget* parent);

    // The store this run opened, closed when the run has gone: declared first, so that it goes after everything
    // else. Whatever may still hold a copy then (a coroutine the finished event loop never resumed, a worker's
    // late call) finds it closed, and the run leaves every change in the database file.
    struct ClosedAtTheEnd {
        std::unique_ptr<TavlinStore> store;
        ~ClosedAtTheEnd();
    } closing_;
    StartDecision& start_;
    std::unique_ptr<InterfaceLanguage> language_;
    // Every end of the run, with its reason; SIGTERM, SIGINT and SIGHUP end it as Quit does.
    std::unique_ptr<RunEnd> end_;
    std::unique_ptr<SessionEnd> sessionEnd_;
    std::unique_ptr<QSettings> defaults_;
    std::unique_ptr<ConfiguredPlaces> places_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<SystemWallClock> wallClock_;
    std::unique_ptr<NetworkReachability> network_;
    std::unique_ptr<ForegroundNotificationPresenter> presenter_;
    std::unique_ptr<LauncherEntryBadge> badge_;
    // Built once the data folder is settled (they keep their files beside the store), before the model is shown.
    std::unique_ptr<DesktopNotificationCentre> centre_;
    std::unique_ptr<NotificationQuestion> question_;
    std::unique_ptr<SessionPresence> presence_;
    std::unique_ptr<DesktopAlarmRinger> ringer_;
    std::unique_ptr<AlarmPanel> panel_;
    // The model (and so the reminder engine and the account services it holds) goes before the services above.
    std::unique_ptr<AppLauncher> launcher_;
    std::unique_ptr<HabitReminders> habits_;  // reads the store: goes before the model
    StartupServices services_;
    std::unique_ptr<RunningInstance> instance_;
    std::unique_ptr<InstanceWatch> watch_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<TrayHost> trayHost_;
    std::unique_ptr<TrayIcon> tray_;
};

}  // namespace tavlin
