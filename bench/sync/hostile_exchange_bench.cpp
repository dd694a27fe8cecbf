// A push and a pull against hostile servers, under the program's own deadlines: for each hostile answer, how long
// the request took to end and the process's peak resident memory meanwhile (the peak is started over before each
// row). Rows for scripts/bench-report; a row that ran into the program's own cap of 90 s says so in its figure.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <vector>

#include "signed_in_client.h"
#include "support/hostile_server.h"
#include "support/wait_until.h"
#include "sync/push_batching.h"

using namespace tavlin;
using Mode = testsupport::HostileServer::Mode;

namespace {

enum class Call { push, pull };

QCoro::Task<void> request(TavlinClient& client, Call call, bool& finished) {
    try {
        if (call == Call::push) {
            auto pushing = client.push(PushBatching::body({QByteArray("{}")}));
            co_await std::move(pushing);
        } else {
            auto pulling = client.pull(0, std::nullopt);
            co_await std::move(pulling);
        }
    } catch (...) {
    }
    finished = true;
}

struct HostileRow {
    const char* name;
    Mode mode;
    qint64 total = qint64(1) << 30;  // what the server writes, or declares
};

void measure(Call call, const HostileRow& row, bool shown = true) {
    testsupport::HostileServerThread server(row.mode, row.total);
    if (!server.started()) return;
    auto client = signedInClient(server.baseUrl());
    const bool peakReset = testsupport::resetPeakResident();
    QElapsedTimer took;
    took.start();
    bool finished = false;
    auto driver = request(*client, call, finished);
    const bool ended = testsupport::waitUntil([&] { return finished; }, 90000);
    const double ms = double(took.elapsed());
    const double peak = peakReset ? testsupport::residentMiB("VmHWM:") : 0;
    // A request still running ends with its client, and is never resumed.
    if (!ended) client.reset();
    if (!shown) return;
    const char* what = call == Call::push ? "push" : "pull";
    std::printf("row: %s, %s: time to cut%s | %.0f | - | ms | -\n", what, row.name, ended ? "" : " (not cut at 90 s)",
                ms);
    std::printf("row: %s, %s: peak resident | %.1f | - | MiB | -\n", what, row.name, peak);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<HostileRow> rows{
        {"a declared 1 GiB body", Mode::declared},
        {"a chunked 1 GiB body", Mode::chunked},
        {"a 1 GiB body up to the close", Mode::untilClose},
        // A declared length of 1 MiB, within what a push or a pull takes.
        {"a body shorter than its length", Mode::shortBody, qint64(1) << 20},
        {"a chunk size that is no number", Mode::brokenChunks},
        {"endless header lines", Mode::headerLines},
        {"one endless header line", Mode::oneHeaderLine},
        {"a header line every 50 ms", Mode::slowHeaders},
        {"a body that stops after 64 KiB", Mode::stalled, qint64(1) << 20},
        {"never answering", Mode::silent},
    };
    // One request first, not shown: what the first request of the process sets up once is not counted in a row.
    measure(Call::push, rows.front(), false);
    for (const Call call : {Call::push, Call::pull})
        for (const HostileRow& row : rows) measure(call, row);
    return 0;
}
