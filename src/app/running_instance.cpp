/*
 * Commands from this start and from the socket go through one router, whose actions start
 * coroutines that wait for the launcher before they touch the model, so a command may come before
 * the model exists. The callbacks hold the launcher and this object by weak pointers and test them
 * when they are called. A single-shot timer, restarted around each add that comes through the
 * router, runs the idle action. Serving hands the router to the server, so the router is built in
 * the constructor, before serve or run can be called.
 */
#include "app/running_instance.h"

#include "app/add_entry_intent.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/phrase_prompt.h"
#include "platform/private_folder.h"
#include "store/tavlin_store.h"

#include <QFileInfo>

#include <QDebug>
#include <QPointer>

namespace tavlin {

namespace {

// Parameters are taken by value: the coroutine outlives the lambda that starts it, and a reference
// to the url would dangle after the wait.
QCoro::Task<void> openWhenReady(AppLauncher* launcher, QString url,
                                std::shared_ptr<std::function<void(AppModel&)>> telegramNudge) {
    AppModel* model = co_await launcher->ready();
    UrlHandler::Environment environment = UrlHandler::defaultEnvironment();
    // The holder is read only after the wait, so a nudge set while the model was loading is still
    // used.
    if (*telegramNudge) environment.telegramNudge = [model, telegramNudge] { (*telegramNudge)(*model); };
    UrlHandler links(*model, std::move(environment));
    links.handle(url);
}

QCoro::Task<void> addWhenReady(AppLauncher* launcher, QString phrase, QString request, CommandRouter::Answer answer) {
    // The intent waits for the model itself, so that a blank phrase is answered at once.
    const CommandAnswer result =
        co_await AddEntryIntent::perform(launcher, phrase, AddEntryIntent::Environment::system(), request);
    answer(result);
}

}  // namespace

RunningInstance::RunningInstance(AppLauncher& launcher, std::function<void()> showWindow, QObject* parent)
    : QObject(parent), launcher_(launcher) {
    QPointer<AppLauncher> target = &launcher;
    CommandRouter::Actions actions;
    actions.showWindow = std::move(showWindow);
    // The lambda shares the holder, not a copy of the function: setTelegramNudge assigns into the
    // same holder, which is how a nudge set after construction reaches links.
    actions.openUrl = [target, nudge = telegramNudge_](const QString& url) {
        if (target) openWhenReady(target, url, nudge);
    };
    // The quiet spell restarts when an add comes and when it is answered, so it ends after the last answer.
    QPointer<RunningInstance> self = this;
    actions.addPhrase = [target, self](const QString& phrase, const QString& request, CommandRouter::Answer answer) {
        if (self) self->quiet_.start();
        // The wrapper tests self again because this object may be destroyed while the add waits;
        // the answer is delivered either way.
        CommandRouter::Answer answered = [self, answer = std::move(answer)](const CommandAnswer& result) {
            answer(result);
            if (self) self->quiet_.start();
        };
        if (target) addWhenReady(target, phrase, request, std::move(answered));
    };
    actions.askPhrase = [this] { askPhrase(); };
    router_ = std::make_unique<CommandRouter>(std::move(actions));
    // Five seconds: longer than the pause between the commands of a script, short enough that the memory is
    // back before anyone looks.
    setWhenQuiet([target] { handIdleMemoryBack(target && target->model() ? target->model()->store() : nullptr); },
                 5000);
    // With the default 5000 ms, an add that comes at 0 s and is answered at 3 s leads to one run
    // at about 8 s, as start() begins the count again.
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (whenQuiet_) whenQuiet_();
    });
}

void RunningInstance::setWhenQuiet(std::function<void()> action, int quietMs) {
    whenQuiet_ = std::move(action);
    quiet_.setInterval(quietMs);
}

void RunningInstance::askPhrase() {
    if (!prompt_) {
        QPointer<AppLauncher> target = &launcher_;
        prompt_ = new PhrasePrompt([target](QString phrase) -> QCoro::Task<CommandAnswer> {
            if (!target) co_return CommandAnswer{1, QString()};
            QCoro::Task<CommandAnswer> adding =
                AddEntryIntent::perform(target, phrase, AddEntryIntent::Environment::system());
            co_return co_await adding;
        });
        // Closing the window deletes it, which nulls the QPointer, so the next askPhrase builds a
        // new window.
        prompt_->setAttribute(Qt::WA_DeleteOnClose);
    }
    prompt_->show();
    prompt_->raise();
    prompt_->activateWindow();
}

RunningInstance::~RunningInstance() {
    // The prompt is given no parent here, so it is deleted by hand; after a close the pointer is
    // null and delete does nothing.
    delete prompt_.data();
}

bool RunningInstance::serve(const SingleInstance::Paths& paths) {
    QString error;
    server_ = SingleInstance::serve(paths, *router_, InstanceServer::defaultEnvironment(), &error);
    if (!server_) qWarning().noquote() << "velmora: not listening for other starts:" << error;
    return bool(server_);
}

bool RunningInstance::serveAgain(const SingleInstance::Paths& paths) {
    QString error;
    // The path is split into parent and last part: "/a/b" gives "/a" and "b".
    const QFileInfo folder(paths.folder);
    if (!PrivateFolder::ensure(folder.absolutePath(), folder.fileName(), &error)) return false;
    std::unique_ptr<InstanceLock> lock = SingleInstance::elect(paths, &error);
    if (!lock) return false;
    // The old server goes only after the new lock is won, so an earlier failure leaves the current
    // server and lock untouched.
    server_.reset();
    lock_ = std::move(lock);
    return serve(paths);
}

void RunningInstance::run(const AppCommand& command) {
    router_->route(command, [](const CommandAnswer& answer) { printAnswer(answer); });
}

}  // namespace tavlin
