// The live channel against hostile servers: for each answer to its opening and each frame that breaks the protocol,
// how long the channel took to cut the connection and the process's peak resident memory meanwhile (the peak is
// started over before each row). Rows for scripts/bench-report; a row that ran into the program's own cap of 90 s
// says so in its figure.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "signed_in_client.h"
#include "support/hostile_server.h"
#include "support/wait_until.h"
#include "sync/live_listener.h"

using namespace tavlin;
using Mode = testsupport::HostileServer::Mode;

namespace {

struct Run {
    bool finished = false;
};

QCoro::Task<void> runLive(LiveListener& listener, Run& run) {
    try {
        auto running = listener.run([]() -> QCoro::Task<void> { co_return; },
                                    [](std::optional<int64_t>) -> QCoro::Task<void> { co_return; });
        co_await std::move(running);
    } catch (...) {
    }
    run.finished = true;
}

struct HostileRow {
    const char* name;
    Mode mode;
    QByteArray frames;  // for Mode::liveFrames
};

void measure(const HostileRow& row, bool shown = true) {
    testsupport::HostileServerThread server(row.mode, qint64(1) << 30);
    if (!server.started()) return;
    if (row.mode == Mode::liveFrames) server.setLiveFrames(row.frames, false, false);
    auto client = signedInClient(server.baseUrl());
    LiveListener listener(client.get());
    const bool peakReset = testsupport::resetPeakResident();
    QElapsedTimer took;
    took.start();
    Run run;
    auto driver = runLive(listener, run);
    const bool ended = testsupport::waitUntil([&] { return run.finished; }, 90000);
    const double ms = double(took.elapsed());
    const double peak = peakReset ? testsupport::residentMiB("VmHWM:") : 0;
    if (!ended) {
        listener.cancel();
        testsupport::waitUntil([&] { return run.finished; }, 10000);
    }
    if (!shown) return;
    std::printf("row: %s: time to cut%s | %.0f | - | ms | -\n", row.name, ended ? "" : " (not cut at 90 s)", ms);
    std::printf("row: %s: peak resident | %.1f | - | MiB | -\n", row.name, peak);
    std::fflush(stdout);
}

QByteArray frame(char first, const QByteArray& payload) {
    return QByteArray(1, first) + QByteArray(1, char(payload.size())) + payload;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray changed = R"({"type":"changed","seq":1})";
    const std::vector<HostileRow> rows{
        {"live opening, 200 with a declared 1 GiB body", Mode::declared, {}},
        {"live opening, 200 with a chunked 1 GiB body", Mode::chunked, {}},
        {"live opening, 200 with a 1 GiB body up to the close", Mode::untilClose, {}},
        {"live opening, endless header lines", Mode::headerLines, {}},
        {"live opening, one endless header line", Mode::oneHeaderLine, {}},
        {"live frames, text not UTF-8, the server never hangs up", Mode::liveFrames,
         "\x81\x22" + changed.left(25) + ",\"x\":\"\xff\"}"},
        {"live frames, reserved bits, the server never hangs up", Mode::liveFrames, frame('\xc1', changed)},
        {"live frames, a ping of 200 bytes, the server never hangs up", Mode::liveFrames,
         QByteArray("\x89\x7e\x00\xc8", 4) + QByteArray(200, 'p')},
        {"live frames, a continuation first, the server never hangs up", Mode::liveFrames, frame('\x80', changed)},
    };
    // One opening first, not shown: what the first connection of the process sets up once is not counted in a row.
    measure(rows.front(), false);
    for (const HostileRow& row : rows) measure(row);
    return 0;
}
