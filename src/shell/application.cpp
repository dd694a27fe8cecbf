#include "shell/application.h"

#include "account/account_services.h"
#include "alarms/alarm_delivery_monitor.h"
#include "alarms/alarm_panel.h"
#include "alarms/alarm_ringer.h"
#include "alarms/alarms_screens.h"
#include "alarms/car_connection.h"
#include "alarms/notification_setting.h"
#include "alarms/reminder_text.h"
#include "alarms/theme_ringer_sound.h"
#include "alerts/reminder_engine.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/app_updater.h"
#include "app/foreground_notification_presenter.h"
#include "app/instance_watch.h"
#include "app/language_state.h"
#include "app/quick_entry_router.h"
#include "app/running_instance.h"
#include "app/screen_registry.h"
#include "app/view_kit/application_style.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/reduced_motion.h"
#include "db/value_observation.h"
#include "habits/habit_reminders.h"
#include "media/attachment_access.h"
#include "media/media_services.h"
#include "platform/clock.h"
#include "platform/desktop_notification_centre.h"
#include "platform/launch_at_login.h"
#include "platform/launcher_badge.h"
#include "platform/network_reachability.h"
#include "platform/presence.h"
#include "platform/program_log.h"
#include "platform/session_end.h"
#include "platform/tray_host.h"
#include "platform/wall_clock.h"
#include "shell/installed_screens.h"
#include "shell/interface_language.h"
#include "shell/main_window.h"
#include "shell/notification_question.h"
#include "shell/run_end.h"
#include "shell/tray_icon.h"
#include "shell/window_background.h"
#include "store/data_folder.h"
#include "store/shared_container.h"
#include "today/today_page_model.h"
#include "today/today_status.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTextStream>
#include <QTimeZone>

namespace tavlin {

namespace {

SyncModel* syncOf(AppModel& model) {
    AccountServices* account = AccountServices::of(model);
    return account ? account->sync() : nullptr;
}

}  // namespace

Application::Application(StartDecision& start) : start_(start) {
    // A run that ended while saving settings (killed, crashed) may have left their lock: as the only instance,
    // this one clears it before its first save, which would otherwise wait 30 s for it.
    if (start_.lock) SharedContainer::removeStaleSettingsLocks();
    // The interface's state: the look, the language and the screens every window is built from.
    QApplication::setStyle(new ApplicationStyle);
    // Each window holds its background colour from the moment it is mapped, never the window manager's white.
    WindowBackground::followWindows();
    AppearanceState::shared().followDesktop();
    ReducedMotion::shared().followDesktop();
    LanguageState::shared();
    language_ = std::make_unique<InterfaceLanguage>();
    // The end of the run stops what rings; the alarms it leaves unanswered are the next start's.
    RunEnd::Environment ending = RunEnd::defaultEnvironment();
    ending.ending = [this] {
        if (ringer_) ringer_->endOfRun();
    };
    // While an end's questions wait, what rings steps back; it comes back when the run goes on.
    ending.asking = [this] { return ringer_ && ringer_->holdForEnd(); };
    ending.calledOff = [this] {
        if (ringer_) ringer_->resumeAfterEnd();
    };
    end_ = std::make_unique<RunEnd>(std::move(ending));
    // This device's settings and the configured place services, then the screens that use them.
    defaults_ = SharedContainer::standardDefaults();
    places_ = std::make_unique<ConfiguredPlaces>(Configuration::main());
    installScreens(ScreenRegistry::shared(), {defaults_.get(), places_->geocoder(), places_->tiles()});
    updater_ = std::make_unique<AppUpdater>(Configuration::main(), AppUpdater::defaultEnvironment(*defaults_));

    // The clocks, the presenter of notifications in front and the launcher badge.
    wallClock_ = std::make_unique<SystemWallClock>();
    network_ = std::make_unique<NetworkReachability>();
    presenter_ = std::make_unique<ForegroundNotificationPresenter>();
    badge_ = std::make_unique<LauncherEntryBadge>(QDBusConnection::sessionBus());

    // The plug-in points of the screen folders, filled before any screen reads them.
    MediaServices::installDefault();
    // Attachment files another device uploaded arrive through the synchronisation model.
    AttachmentAccess::setDownloader([](AppModel& model, QString sha256) -> QCoro::Task<void> {
        if (SyncModel* sync = syncOf(model)) {
            QCoro::Task<void> downloading = sync->download(sha256);
            co_await downloading;
        }
    });
    NotificationSetting::setOpener([this](QWidget* parent) { askNotificationDecision(parent); });

    // The data folder and the store: at once when nothing has to move, otherwise once the move is done (the
    // window shows its progress meanwhile). Either way the model comes with its services.
    AppLauncher::Environment environment = AppLauncher::defaultEnvironment();
    environment.makeModel = [this] { return makeModel(); };
    launcher_ = std::make_unique<AppLauncher>(std::move(environment));
    services_ = startupServices();

    // The instance channel: commands of later starts, links, the car's events.
    instance_ = std::make_unique<RunningInstance>(*launcher_, [this] { showWindow(); });
    instance_->setTelegramNudge(&AccountServices::nudgeTelegram);
    instance_->router().setCarEvent(
        [this](const QString& event, CommandRouter::Answer answer) { carEvent(event, std::move(answer)); });
    // An instance started for another start's command listens once its store is open: one that cannot have it
    // (another instance holds it) ends without taking the command, which then says why.
    if (start_.paths && !start_.background) instance_->serve(*start_.paths);

    // The window last: it shows the model's screens once the model exists.
    window_ = std::make_unique<MainWindow>(*launcher_, updater_->controller(), defaults_.get());
    // The tray stays for the whole run, so closing the window only hides it; "Завершить Velmora" ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
}

Application::ClosedAtTheEnd::~ClosedAtTheEnd() {
    if (store) store->close();
}

Application::~Application() {
    trayHost_.reset();
    tray_.reset();
    window_.reset();
    instance_.reset();
    // The store's observation reads stop before the model and the services they report to go.
    stopObservationWorkers();
}

std::unique_ptr<AppModel> Application::makeModel() {
    auto model = std::make_unique<AppModel>(AppModel::openDefault(), AccountServices::defaultMaker(*defaults_));
    if (const TavlinStore* store = model->store()) closing_.store = std::make_unique<TavlinStore>(*store);
    // The day the window opens on is read while the services and the window are made.
    TodayPageModel::readDayAhead(*model);
    attachServices(*model);
    return model;
}

void Application::attachServices(AppModel& model) {
    // The notification centre keeps its pending requests beside the database; the question is asked in a
    // dialog of our own.
    const QString pending =
        QFileInfo(defaultDatabasePath()).dir().filePath(QStringLiteral("pending-notifications.json"));
    centre_ = std::make_unique<DesktopNotificationCentre>(QDBusConnection::sessionBus(), pending, defaults_.get(),
                                                          wallClock_.get(), QTimeZone::systemTimeZone());
    // Asked over the main window without holding anything; the answer starts a planning run of its own.
    question_ = std::make_unique<NotificationQuestion>([this]() -> QWidget* { return window_.get(); });
    centre_->setPrompt([this](std::function<void(std::optional<bool>)> answer) { question_->ask(std::move(answer)); });
    centre_->setApplicationActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    presenter_->attach(*centre_);
    presenter_->onBringToFront = [this] { showWindow(); };
    QPointer<AppModel> target = &model;
    presenter_->setOnOpenReview([target] {
        if (target) target->setReviewRequested(true);
    });

    // The alarms that ring on this computer: presence from logind and the screensaver, the theme's sound, the
    // panel, and the autostart entry, written when the reminder engine first starts (once per installation).
    presence_ = std::make_unique<SessionPresence>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    auto* sound = new ThemeRingerSound;  // the ringer's: still there when the ringer stops it on the way out
    QSettings* defaults = defaults_.get();
    ringer_ = std::make_unique<DesktopAlarmRinger>(
        Clock::system(), *presence_, sound,
        [defaults] {
            if (const auto refused =
                    LaunchAtLogin::enable(*defaults, LaunchAtLogin::autostartFolder(), Programs::command()))
                qWarning().noquote() << "velmora:" << *refused;
        },
        defaults);
    sound->setParent(ringer_.get());
    panel_ = std::make_unique<AlarmPanel>(*ringer_);

    // The reminder engine with its ringer and the notification bodies' timing text.
    model.attachNotifications(
        *centre_, ringer_.get(), [](const ItemTiming& timing) { return ReminderText::when(timing); }, presenter_.get());
    if (ReminderEngine* engine = model.engine())
        QObject::connect(centre_.get(), &NotificationCentre::authorizationChanged, engine,
                         [engine] { engine->reconcile(); });
    // Waking from sleep replans at once.
    if (ReminderEngine* engine = model.engine()) {
        QObject::connect(presence_.get(), &SessionPresence::resumed, engine, [engine] { engine->reconcile(); });
        // The start is a burst of work like a script's adds: the first planning of thousands of reminders frees
        // as much as it keeps, and what it freed goes back once it is stored, and the run it may have asked for
        // and the reads its statuses woke have ended too.
        auto first = std::make_shared<QMetaObject::Connection>();
        // The pages the start's reads brought into the store's connections go back with it.
        const TavlinStore* store = model.store();
        *first = QObject::connect(engine, &ReminderEngine::runFinished, engine, [first, engine, store] {
            QObject::disconnect(*first);
            QTimer::singleShot(250, engine, [store] { handIdleMemoryBack(store); });
        });
    }
    QuickEntryRouter::installFor(model);

    // Today's status, with the overdue count on the launcher where a dock listens and on the tray icon.
    auto today = std::make_shared<TodayStatus>(Clock::system());
    today->setBadgeSink(badge_.get());
    model.setToday(std::move(today));
    if (const TavlinStore* store = model.store()) {
        auto delivery =
            std::make_shared<AlarmDeliveryMonitor>(TavlinStore::systemClock(), [] { return Calendar::system(); });
        // The engine's week is the one judged: one plan of thousands of reminders is kept, not two.
        if (const ReminderEngine* engine = model.engine())
            delivery->follow(*engine, *store, Clock::system());
        else
            delivery->start(*store, Clock::system());
        model.setDelivery(std::move(delivery));
        habits_ = std::make_unique<HabitReminders>(*centre_, Clock::system());
    }
    // Synchronisation, made with the model, pulls at once when the computer wakes or the network comes back.
    if (SyncModel* sync = syncOf(model)) {
        connect(presence_.get(), &SessionPresence::resumed, sync, &SyncModel::resume);
        connect(network_.get(), &NetworkReachability::cameBack, sync, &SyncModel::resume);
    }
}

StartupServices Application::startupServices() {
    StartupServices services;
    services.hasReminderEngine = [](AppModel& model) { return model.engine() != nullptr; };
    services.startReminderEngine = [](AppModel& model) { model.engine()->start(); };
    services.reconcileReminders = [](AppModel& model) { model.engine()->reconcile(); };
    services.startTodayStatus = [](AppModel& model) {
        if (model.today() && model.store()) model.today()->start(*model.store());
    };
    services.startHabitReminders = [this](AppModel& model) {
        if (habits_ && model.store()) habits_->start(*model.store());
    };
    services.hasSync = [](AppModel& model) { return syncOf(model) != nullptr; };
    // Synchronisation is the network's only listener: the system's network information (a plug-in loaded with
    // its bus calls) is followed from its start on, not in the window's first frames.
    services.startSync = [this](AppModel& model) {
        network_->followSystem();
        AccountServices::of(model)->start();
    };
    services.setSyncActive = [](AppModel& model, bool active) { syncOf(model)->setActive(active); };
    services.telegramNudge = &AccountServices::nudgeTelegram;
    return services;
}

int Application::run() {
    // A log-out, a shut-down or a terminal's Ctrl+C ends the run as Quit does: the window's state is saved and
    // the store closed as when the person quits. Every quit asked of the application goes the same way.
    end_->takeQuits();
    sessionEnd_ = std::make_unique<SessionEnd>();
    connect(sessionEnd_.get(), &SessionEnd::requested, end_.get(), &RunEnd::signal);
    // Started in the background for another start's command, which comes through the channel.
    if (!start_.background) {
        window_->showWhenReady();
        instance_->run(start_.command);
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        onActivation(launcher_->model(), services_, state == Qt::ApplicationActive);
    });
    startUp();
    const int code = QApplication::exec();
    // An end that did not pass through RunEnd (Qt's own, such as a lost display connection) says so too.
    if (!end_->ended()) {
        const QString line = QStringLiteral("ending: the event loop returned %1").arg(code);
        QTextStream(stderr) << "velmora: " << line << Qt::endl;
        ProgramLog::write(line);
    }
    return code;
}

QCoro::Task<void> Application::startUp() {
    AppModel* model = co_await launcher_->ready();
    if (model->storeHeldElsewhere()) {
        endBesideTheHolder();
        co_return;
    }
    if (start_.paths && start_.background) instance_->serve(*start_.paths);
    if (model->store()) followProfile();
    // The tray icon comes once the desktop's tray host has answered: Qt asks it with calls that block the GUI
    // thread, and a host that does not answer must hold neither the window nor an alarm the start finds due.
    const QPointer<AppModel> shown = model;
    trayHost_ = std::make_unique<TrayHost>(QDBusConnection::sessionBus(), [this, shown] {
        if (!shown) return;
        tray_ = std::make_unique<TrayIcon>(*shown, [this] { showWindow(); });
        if (shown->today()) tray_->follow(*shown->today());
    });
    co_await runStartup(*model, services_);
}

void Application::followProfile() {
    watch_ = std::make_unique<InstanceWatch>();
    const QString database = defaultDatabasePath();
    watch_->followStore(database);
    connect(watch_.get(), &InstanceWatch::storeGone, this,
            [this, database] { end_->now(QStringLiteral("the data folder is gone (%1 with it)").arg(database)); });
    if (!start_.paths || !instance_->listening()) return;
    SingleInstance::recordSocket(start_.paths->socket);
    watch_->followSocket(start_.paths->socket);
    connect(watch_.get(), &InstanceWatch::socketGone, this, [this] {
        // Made again as soon as it can be (the runtime folder above may come back later, with a new login).
        const auto again = std::make_shared<QMetaObject::Connection>();
        const auto tryAgain = [this, again] {
            if (!instance_->serveAgain(*start_.paths)) return;
            QObject::disconnect(*again);
            SingleInstance::recordSocket(start_.paths->socket);
            watch_->followSocket(start_.paths->socket);
        };
        *again = connect(watch_.get(), &InstanceWatch::changed, this, tryAgain);
        tryAgain();
    });
}

void Application::endBesideTheHolder() {
    const int code = StartDecision::storeHeldElsewhereExitCode;
    const QString reason = QStringLiteral("another Velmora holds the store %1").arg(defaultDatabasePath());
    if (start_.background) {
        QTimer::singleShot(0, end_.get(), [this, reason, code] { end_->now(reason, code); });
        return;
    }
    QApplication::setQuitOnLastWindowClosed(true);
    connect(qApp, &QGuiApplication::lastWindowClosed, end_.get(),
            [this, reason, code] { end_->now(reason + QStringLiteral(", and its window was closed"), code); });
}

void Application::showWindow() {
    // The start's own window waits for its first content (the start's command asks for it too): it shows then.
    if (window_->isShowHeld()) return;
    // Out of the minimised state; a maximised window stays maximised.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Application::askNotificationDecision(QWidget* parent) {
    // "Открыть настройки" of the alert banners: the application's own decision whether to notify, asked again over
    // the window it was opened from without holding the program. Only an answer changes it; the centre keeps it and
    // reports it, which replans the reminders.
    if (!centre_ || !question_) return;
    const QPointer<DesktopNotificationCentre> centre = centre_.get();
    question_->ask(
        [centre](std::optional<bool> allowed) {
            if (centre && allowed) centre->decide(*allowed);
        },
        parent);
}

QCoro::Task<void> Application::carEvent(QString text, CommandRouter::Answer answer) {
    AppModel* model = co_await launcher_->ready();
    const auto event = CarConnection::eventOf(text);
    if (!event) {
        answer({2, QStringLiteral("velmora: car takes connect or disconnect")});
        co_return;
    }
    const CommandAnswer result = co_await CarConnection::deliver(model, model->store() ? centre_.get() : nullptr,
                                                                 *event, TavlinStore::systemClock()());
    answer(result);
}

}  // namespace tavlin
