#include "account/account_services.h"
#include "alarms/alarm_delivery_monitor.h"
#include "alarms/alarm_panel.h"
#include "alarms/alarm_ringer.h"
#include "alarms/car_connection.h"
#include "alarms/notification_setting.h"
#include "alarms/theme_ringer_sound.h"
#include "platform/launch_at_login.h"
#include "platform/presence.h"
#include "alerts/reminder_engine.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/foreground_notification_presenter.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/quick_entry_router.h"
#include "app/running_instance.h"
#include "app/screen_registry.h"
#include "app/shell/installed_screens.h"
#include "app/shell/interface_language.h"
#include "app/shell/main_window.h"
#include "app/shell/startup.h"
#include "app/shell/tray_icon.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "db/value_observation.h"
#include "habits/habit_reminders.h"
#include "media/attachment_access.h"
#include "media/media_services.h"
#include "platform/audio_qt_devices.h"
#include "platform/configuration.h"
#include "platform/desktop_notification_centre.h"
#include "platform/launcher_badge.h"
#include "records/freed_memory.h"
#include "store/data_folder.h"
#include "store/shared_container.h"
#include "platform/clock.h"
#include "today/today_status.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimeZone>
#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Whether Qt can show a window: a display server, or a platform plug-in chosen explicitly.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The desktop's notification centre for the life of the process: pending requests beside the database, the
// decision in this device's defaults, the question asked in a dialog of our own.
tavlin::DesktopNotificationCentre* makeNotificationCentre() {
    // One centre for the run, made by whoever needs it first (start-up or a car command).
    static tavlin::DesktopNotificationCentre* made = nullptr;
    if (made) return made;
    static const auto defaults = tavlin::SharedContainer::standardDefaults();
    auto* clock = new tavlin::SystemWallClock(qApp);
    const QString file = QFileInfo(tavlin::defaultDatabasePath()).dir().filePath(QStringLiteral("pending-notifications.json"));
    auto* centre = new tavlin::DesktopNotificationCentre(QDBusConnection::sessionBus(), file, defaults.get(), clock,
                                                         QTimeZone::systemTimeZone(), qApp);
    centre->setPrompt([]() -> QCoro::Task<bool> {
        co_return QMessageBox::question(nullptr, QStringLiteral("Velmora"),
                                        tavlin::localized("Разрешить Velmora показывать уведомления о напоминаниях?")) ==
            QMessageBox::Yes;
    });
    centre->setApplicationActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    tavlin::ForegroundNotificationPresenter::shared().attach(*centre);
    made = centre;
    return centre;
}

// The centre made at start-up, for the services that schedule their own requests.
tavlin::NotificationCentre* notificationCentre = nullptr;
// The alarms that ring on this computer: the panel, the theme's sound, presence from logind and the screensaver,
// and the autostart entry written once.
tavlin::DesktopAlarmRinger* makeAlarmRinger() {
    static const auto defaults = tavlin::SharedContainer::standardDefaults();
    auto* presence = new tavlin::SessionPresence(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), qApp);
    // The sound belongs to the ringer, so it is still there when the ringer stops it on the way out.
    auto* sound = new tavlin::ThemeRingerSound;
    auto* ringer = new tavlin::DesktopAlarmRinger(tavlin::Clock::system(), *presence, sound, [] {
        tavlin::LaunchAtLogin::enable(*defaults, tavlin::LaunchAtLogin::autostartFolder(),
                                      QCoreApplication::applicationFilePath());
    }, qApp);
    sound->setParent(ringer);
    new tavlin::AlarmPanel(*ringer);  // lives for the run, like the ringer
    return ringer;
}

// "Открыть настройки" of the alert banners: the application's own decision whether to notify.
void installNotificationSetting() {
    tavlin::NotificationSetting::setOpener([](QWidget* parent) {
        static const auto defaults = tavlin::SharedContainer::standardDefaults();
        const bool allow = QMessageBox::question(parent, QStringLiteral("Velmora"),
                                                 tavlin::localized("Разрешить Velmora показывать уведомления о напоминаниях?")) ==
                           QMessageBox::Yes;
        defaults->setValue(tavlin::DesktopNotificationCentre::decisionKey,
                           allow ? QStringLiteral("allowed") : QStringLiteral("denied"));
        defaults->sync();
        if (tavlin::AppModel* model = tavlin::AppLauncher::shared().model(); model && model->engine()) {
            model->engine()->reconcile();
        }
    });
}

QCoro::Task<void> carEvent(tavlin::AppLauncher* launcher, QString text, tavlin::CommandRouter::Answer answer) {
    tavlin::AppModel* model = co_await launcher->ready();
    const auto event = tavlin::CarConnection::eventOf(text);
    if (!event) {
        answer({2, QStringLiteral("velmora: car takes connect or disconnect")});
        co_return;
    }
    const tavlin::CommandAnswer result = co_await tavlin::CarConnection::deliver(
        model, model->store() ? makeNotificationCentre() : nullptr, *event, tavlin::TavlinStore::systemClock()());
    answer(result);
}

// The services this build has; the others stay empty hooks.
tavlin::StartupServices installedServices() {
    tavlin::StartupServices services;
    services.hasReminderEngine = [](tavlin::AppModel& model) { return model.engine() != nullptr; };
    services.startReminderEngine = [](tavlin::AppModel& model) { model.engine()->start(); };
    services.reconcileReminders = [](tavlin::AppModel& model) { model.engine()->reconcile(); };
    services.startTodayStatus = [](tavlin::AppModel& model) {
        if (model.today() && model.store()) model.today()->start(*model.store());
    };
    services.startHabitReminders = [](tavlin::AppModel& model) {
        if (!notificationCentre || !model.store()) return;
        static auto* reminders = new tavlin::HabitReminders(*notificationCentre, tavlin::Clock::system(), qApp);
        reminders->start(*model.store());
    };
    services.hasSync = [](tavlin::AppModel& model) { return tavlin::AccountServices::of(model) != nullptr; };
    services.startSync = [](tavlin::AppModel& model) { tavlin::AccountServices::of(model)->start(); };
    services.setSyncActive = [](tavlin::AppModel& model, bool active) {
        tavlin::AccountServices::of(model)->sync().setActive(active);
    };
    services.telegramNudge = &tavlin::AccountServices::nudgeTelegram;
    return services;
}

QCoro::Task<void> startUp(tavlin::AppLauncher& launcher, const tavlin::StartupServices& services,
                          std::unique_ptr<tavlin::TrayIcon>& tray, std::function<void()> showWindow) {
    tavlin::AppModel* model = co_await launcher.ready();
    // Today's status, with the overdue count on the launcher where a dock listens and on the tray icon.
    static tavlin::LauncherEntryBadge badge(QDBusConnection::sessionBus());
    auto today = std::make_shared<tavlin::TodayStatus>(tavlin::Clock::system());
    today->setBadgeSink(&badge);
    model->setToday(std::move(today));
    tray = std::make_unique<tavlin::TrayIcon>(*model, std::move(showWindow));
    tray->follow(*model->today());
    tavlin::QuickEntryRouter::installFor(*model);
    notificationCentre = makeNotificationCentre();
    model->attachNotifications(*notificationCentre);
    model->attachNotifications(*makeNotificationCentre(), makeAlarmRinger());
    if (const tavlin::TavlinStore* store = model->store()) {
        auto delivery = std::make_shared<tavlin::AlarmDeliveryMonitor>(tavlin::TavlinStore::systemClock(),
                                                                       [] { return tavlin::Calendar::system(); });
        delivery->start(*store, tavlin::Clock::system());
        model->setDelivery(std::move(delivery));
    }
    tavlin::AccountServices::attachDefault(*model);
    tavlin::MediaServices::installDefault();
    // Attachment files another device uploaded arrive through the synchronisation model.
    tavlin::AttachmentAccess::setDownloader([](tavlin::AppModel& app, QString sha256) -> QCoro::Task<void> {
        if (tavlin::AccountServices* account = tavlin::AccountServices::of(app)) {
            QCoro::Task<void> downloading = account->sync().download(sha256);
            co_await downloading;
        }
    });
    tavlin::ForegroundNotificationPresenter::shared().setOnOpenReview([model] { model->setReviewRequested(true); });
    co_await tavlin::runStartup(*model, services);
}

}  // namespace

int main(int argc, char** argv) {
    // Views build large lists read after read: their freed memory stays for the next (bounded there).
    tavlin::keepFreedMemoryForReuse();
    // A later start hands its command to the running instance and ends here, before any window exists.
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    tavlin::StartDecision start = tavlin::StartDecision::decide(given);
    if (start.exitCode) return *start.exitCode;

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << "velmora " << VELMORA_VERSION << '\n';
            return 0;
        }
    }
    if (!hasDisplay()) {
        QTextStream(stderr) << "velmora: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set; "
                               "QT_QPA_PLATFORM=offscreen runs without one)\n";
        return 0;
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    tavlin::Configuration::setMain(tavlin::Configuration::fromFile(tavlin::Configuration::path(arguments)));
    tavlin::AppBundle bundle;
    bundle.info = tavlin::Configuration::main().values();
    tavlin::AppBundle::setMain(bundle);

    tavlin::selectAudioBackend();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));

    QApplication::setStyle(new tavlin::ApplicationStyle);
    tavlin::AppearanceState::shared().followDesktop();
    tavlin::LanguageState::shared();
    tavlin::InterfaceLanguage language;
    tavlin::installScreens(tavlin::ScreenRegistry::shared());
    tavlin::AppLauncher& launcher = tavlin::AppLauncher::shared();
    tavlin::MainWindow window(launcher);
    window.show();
    const auto showWindow = [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    };
    tavlin::RunningInstance instance(launcher, showWindow);
    instance.setTelegramNudge(&tavlin::AccountServices::nudgeTelegram);
    instance.router().setCarEvent([&launcher](const QString& event, tavlin::CommandRouter::Answer answer) {
        carEvent(&launcher, event, std::move(answer));
    });
    installNotificationSetting();
    // The tray stays for the whole run, so closing the window only hides it; "Завершить Velmora" ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<tavlin::TrayIcon> tray;
    if (start.paths) instance.serve(*start.paths);
    instance.run(start.command);
    static const tavlin::StartupServices services = installedServices();
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [&launcher](Qt::ApplicationState state) {
        tavlin::onActivation(launcher.model(), services, state == Qt::ApplicationActive);
    });
    // The first window's start-up work; it runs on by itself.
    startUp(launcher, services, tray, showWindow);
    const int status = app.exec();
    tray.reset();
    // The store lives until the process ends: its observation reads stop here, before exit destroys what
    // they use.
    tavlin::stopObservationWorkers();
    return status;
}
