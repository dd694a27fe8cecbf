// A forwarded command's round trip between a later start and the running instance, process start excluded:
// connect to the socket, send the command, let the running instance route it and answer, read the answer.
#include "app/command_router.h"
#include "app/quick_entry_router.h"
#include "app/single_instance_server.h"
#include "platform/private_folder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

using namespace tavlin;

// The running instance's side on a thread of its own with its event loop, as on the GUI thread of the
// application: a router whose actions only count.
class RunningSide {
public:
    // Builds the router and server on thread_ itself, so that their work runs in that thread's
    // event loop and not in the benchmark's. The constructor returns only once both exist, so a
    // command can be sent straight away. The wait also keeps the local flag alive for the queued
    // lambda, which sets it as its last step.
    RunningSide() {
        folder_ = *PrivateFolder::ensure(root_.path(), QStringLiteral("velmora"));
        paths_ = SingleInstance::Paths::in(folder_);
        lock_ = SingleInstance::elect(paths_);
        context_.moveToThread(&thread_);
        thread_.start();
        std::atomic<bool> ready = false;
        QMetaObject::invokeMethod(
            &context_,
            [this, &ready] {
                // The actions do no real work: the one given a phrase hands it straight back with
                // code 0, so the measured time holds no parsing or storing by them.
                router_ = std::make_unique<CommandRouter>(
                    CommandRouter::Actions{[this] { ++shown_; }, [](const QString&) {},
                                           [](const QString& phrase, const QString&, CommandRouter::Answer answer) {
                                               answer({0, phrase});
                                           },
                                           [](const QString&, CommandRouter::Answer answer) {
                                               answer({0, QString()});
                                           },
                                           [] {}});
                QuickEntryRouter::install([this](const QuickEntryRequest&) { ++requests_; });
                server_ = SingleInstance::serve(paths_, *router_);
                ready = true;
            },
            Qt::QueuedConnection);
        while (!ready) QThread::yieldCurrentThread();
    }
    // The server is destroyed on the thread that made it, and the blocking call needs that
    // thread's event loop still running, so it has to come before quit().
    ~RunningSide() {
        QMetaObject::invokeMethod(
            &context_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        // quit() only asks the loop to end; a QThread must not be destroyed while it still runs.
        thread_.wait();
    }
    const SingleInstance::Paths& paths() const { return paths_; }
    int shown() const { return shown_; }

private:
    // Declared first and so destroyed last: the directory is removed after the lock and the server
    // are gone.
    QTemporaryDir root_;
    QString folder_;
    SingleInstance::Paths paths_;
    std::unique_ptr<InstanceLock> lock_;
    QThread thread_;
    QObject context_;
    // Declared before server_, which is given a reference to it and must not outlive it.
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<InstanceServer> server_;
    std::atomic<int> shown_ = 0;
    std::atomic<int> requests_ = 0;
};

// Built on the first call and shared by both benchmarks. forwardCommand calls it before its loop,
// so election and thread start stay out of the timing.
RunningSide& side() {
    static RunningSide running;
    return running;
}

// One iteration is one complete send and answer. A missing answer or a non-zero exit code ends the
// benchmark with an error, so failed trips don't pass as fast ones.
void forwardCommand(benchmark::State& state, AppCommand command) {
    RunningSide& running = side();
    for (auto _ : state) {
        const SingleInstance::Sent sent = SingleInstance::send(running.paths(), command, 5000);
        if (sent.status != SingleInstance::Sent::Status::answered || sent.answer.exitCode != 0) {
            state.SkipWithError(sent.answer.text.isEmpty() ? "no answer" : sent.answer.text.toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(sent);
    }
}

void BM_ForwardNewVoice(benchmark::State& state) {
    AppCommand command;
    command.kind = AppCommand::Kind::newEntry;
    command.mode = QuickEntryMode::voice;
    forwardCommand(state, command);
}
BENCHMARK(BM_ForwardNewVoice)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ForwardAdd(benchmark::State& state) {
    AppCommand command;
    command.kind = AppCommand::Kind::add;
    command.phrase = QStringLiteral("купить молоко завтра в 9");
    forwardCommand(state, command);
}
BENCHMARK(BM_ForwardAdd)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the first benchmark runs, as that starts the thread with its Qt event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
