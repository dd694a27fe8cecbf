#include "app/running_instance.h"

#include "app/add_entry_intent.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "store/tavlin_store.h"

#include <QPointer>
#include <QTextStream>

namespace tavlin {

namespace {

void print(const CommandAnswer& answer) {
    if (answer.text.isEmpty()) return;
    if (answer.exitCode == 0) QTextStream(stdout) << answer.text << '\n';
    else QTextStream(stderr) << answer.text << '\n';
}

QCoro::Task<void> openWhenReady(AppLauncher* launcher, QString url,
                                std::shared_ptr<std::function<void(AppModel&)>> telegramNudge) {
    AppModel* model = co_await launcher->ready();
    UrlHandler::Environment environment = UrlHandler::defaultEnvironment();
    if (*telegramNudge) environment.telegramNudge = [model, telegramNudge] { (*telegramNudge)(*model); };
    UrlHandler links(*model, std::move(environment));
    links.handle(url);
}

QCoro::Task<void> addWhenReady(AppLauncher* launcher, QString phrase, CommandRouter::Answer answer) {
    // The intent waits for the model itself, so that a blank phrase is answered at once.
    const CommandAnswer result = co_await AddEntryIntent::perform(launcher, phrase, AddEntryIntent::Environment::system());
    answer(result);
}

}  // namespace

StartDecision StartDecision::decide(const QStringList& arguments) {
    StartDecision decision;
    const CommandLine line = CommandLine::parse(arguments);
    decision.configPath = line.configPath;
    if (line.help) {
        QTextStream(stdout) << CommandLine::usage();
        decision.exitCode = 0;
        return decision;
    }
    if (line.version) {
        QTextStream(stdout) << "velmora " << VELMORA_VERSION << '\n';
        decision.exitCode = 0;
        return decision;
    }
    if (const auto* usage = std::get_if<QString>(&line.request)) {
        QTextStream(stderr) << "velmora: " << *usage << '\n' << CommandLine::usage();
        decision.exitCode = 2;
        return decision;
    }
    decision.command = std::get<AppCommand>(line.request);
    QString error;
    decision.paths = SingleInstance::Paths::forUser(&error);
    if (!decision.paths) {
        QTextStream(stderr) << "velmora: no private runtime folder (" << error << "); running without forwarding\n";
        return decision;
    }
    decision.lock = SingleInstance::elect(*decision.paths, &error);
    if (decision.lock) return decision;
    if (!error.isEmpty()) {
        QTextStream(stderr) << "velmora: " << error << '\n';
        decision.exitCode = 1;
        return decision;
    }
    const CommandAnswer answer = SingleInstance::forward(*decision.paths, decision.command);
    print(answer);
    decision.exitCode = answer.exitCode;
    return decision;
}

RunningInstance::RunningInstance(AppLauncher& launcher, std::function<void()> showWindow, QObject* parent)
    : QObject(parent), launcher_(launcher) {
    QPointer<AppLauncher> target = &launcher;
    CommandRouter::Actions actions;
    actions.showWindow = std::move(showWindow);
    actions.openUrl = [target, nudge = telegramNudge_](const QString& url) {
        if (target) openWhenReady(target, url, nudge);
    };
    actions.addPhrase = [target](const QString& phrase, CommandRouter::Answer answer) {
        if (target) addWhenReady(target, phrase, std::move(answer));
    };
    router_ = std::make_unique<CommandRouter>(std::move(actions));
}

RunningInstance::~RunningInstance() = default;

bool RunningInstance::serve(const SingleInstance::Paths& paths) {
    QString error;
    server_ = SingleInstance::serve(paths, *router_, InstanceServer::defaultEnvironment(), &error);
    if (!server_) QTextStream(stderr) << "velmora: not listening for other starts: " << error << '\n';
    return bool(server_);
}

void RunningInstance::run(const AppCommand& command) {
    router_->route(command, [](const CommandAnswer& answer) { print(answer); });
}

}  // namespace tavlin
