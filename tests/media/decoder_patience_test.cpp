// A voice note decoded while the process that decodes it is held for longer than the decoder's patience: given no
// processor (a busy computer) or stopped (a suspended session, a stopped job). The decoding runs in a process of
// its own (media_decode_note) that the test holds as a whole, with every thread the media back end made in it.
#include "platform/audio_aac_file.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

// Longer than the media back end's patience (5 s without progress), and than the first look at it after that.
constexpr auto hold = 12s;

// `seconds` of a voice-like sound (a tone whose pitch and loudness change as a voice's do) as a voice note.
bool writeNote(const QString& path, double seconds) {
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    AacFileWriter writer;
    if (!writer.open(path, format)) return false;
    std::vector<int16_t> block(4410);
    double phase = 0;
    for (qint64 at = 0; at < qint64(seconds * 44100); at += qint64(block.size())) {
        for (size_t i = 0; i < block.size(); ++i) {
            const double t = double(at + qint64(i)) / 44100;
            phase += 2 * std::numbers::pi * (180 + 60 * std::sin(2 * std::numbers::pi * 0.7 * t)) / 44100;
            block[i] = int16_t(12000 * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3 * t)) * std::sin(phase));
        }
        if (!writer.write(reinterpret_cast<const char*>(block.data()), qsizetype(block.size() * sizeof(int16_t))))
            return false;
    }
    return writer.finish();
}

// The threads of process `pid` as they are now.
std::vector<pid_t> threadsOf(qint64 pid) {
    std::vector<pid_t> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) threads.push_back(task.toInt());
    return threads;
}

// Gives every thread of `pid` the scheduling `policy` on the processors `allowed`, again and again until a pass
// finds none it had not given them to (a thread made meanwhile takes its maker's); false when one refused. With
// `policyIfAllowed`, a policy the system refuses to give (leaving the idle policy needs a nice limit or a right an
// ordinary user may lack) is no refusal: the threads then keep theirs, on every processor `allowed`.
bool scheduleAll(qint64 pid, int policy, const cpu_set_t& allowed, bool policyIfAllowed = false) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const pid_t thread : threadsOf(pid)) {
            cpu_set_t now;
            const bool placed = ::sched_getaffinity(thread, sizeof(now), &now) == 0 && CPU_EQUAL(&now, &allowed);
            const int current = ::sched_getscheduler(thread);
            if (placed && (current == policy || current < 0)) continue;
            // A thread that ended meanwhile is gone: not a refusal.
            if (!placed) {
                if (::sched_setaffinity(thread, sizeof(allowed), &allowed) != 0 && errno != ESRCH) return false;
                changed = true;
            }
            if (current == policy || current < 0) continue;
            const sched_param none{};
            if (::sched_setscheduler(thread, policy, &none) == 0) {
                changed = true;
            } else if (errno != ESRCH && !(policyIfAllowed && errno == EPERM)) {
                return false;
            }
        }
    }
    return true;
}

// media_decode_note, and what it has said so far.
struct Helper {
    QProcess process;
    QByteArray said;

    // Reads what it says until `line` came, within `bound`; false when it did not come (or the helper ended).
    bool readUntil(const QByteArray& line, std::chrono::milliseconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!said.contains(line)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            if (!process.waitForReadyRead(int(left.count())) && process.state() != QProcess::Running) {
                said += process.readAllStandardOutput();
                return said.contains(line);
            }
            said += process.readAllStandardOutput();
        }
        return true;
    }
};

// How the decoding is held, from the moment its decoder began (a thread of the media back end's appeared): given no
// processor, or stopped as a whole (SIGSTOP, as a job is by the shell or a session frozen), then let go again.
enum class Holding { starved, stopped };
struct Case {
    const char* name;
    Holding holding;
};
const Case cases[] = {{"given no processor", Holding::starved}, {"stopped", Holding::stopped}};

// Two busy threads of normal priority on the one processor the decoding process may use, whose threads run only
// when nothing else wants it: they get next to nothing. Ends the busy threads and gives the process back what it
// had when it goes.
class Starving {
public:
    Starving(qint64 pid, const cpu_set_t& allowed) : pid_(pid), allowed_(allowed) {
        int processor = 0;
        while (!CPU_ISSET(processor, &allowed)) ++processor;
        CPU_ZERO(&one_);
        CPU_SET(processor, &one_);
        for (int loop = 0; loop < 2; ++loop) {
            loops_.emplace_back([this] {
                while (busy_) {
                }
            });
            if (::pthread_setaffinity_np(loops_.back().native_handle(), sizeof(one_), &one_) == 0) ++pinned_;
        }
        scheduled_ = scheduleAll(pid_, SCHED_IDLE, one_);
    }
    ~Starving() { end(); }
    // Whether the busy threads and the process are where they should be.
    bool starving() const { return scheduled_ && pinned_ == 2; }
    // Ends it; false when the process could not be given back its processors (its policy too, where the system lets
    // it be given back).
    bool end() {
        if (loops_.empty()) return true;
        busy_ = false;
        for (std::thread& loop : loops_) loop.join();
        loops_.clear();
        return scheduleAll(pid_, SCHED_OTHER, allowed_, true);
    }

private:
    qint64 pid_;
    cpu_set_t allowed_;
    cpu_set_t one_;
    std::atomic<bool> busy_{true};
    int pinned_ = 0;
    bool scheduled_ = false;
    std::vector<std::thread> loops_;
};

TEST(DecoderPatienceTest, ANoteWhoseDecodingIsHeldLongerThanThePatienceIsDecodedWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr double seconds = 60;
    const QString note = dir.filePath(QStringLiteral("note.m4a"));
    const QString first = dir.filePath(QStringLiteral("first.m4a"));
    ASSERT_TRUE(writeNote(note, seconds));
    ASSERT_TRUE(writeNote(first, 0.5));
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);

    for (const Case& held : cases) {
        SCOPED_TRACE(held.name);
        Helper helper;
        helper.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.process.start(QStringLiteral(DECODE_NOTE_PATH), {note, first});
        ASSERT_TRUE(helper.readUntil("ready\n", 60s)) << helper.said.toStdString();
        const qint64 pid = helper.process.processId();
        const std::vector<pid_t> before = threadsOf(pid);

        // The hold begins once its decoder has begun (a thread of the media back end's appeared): up to then
        // the helper runs as any process does, so however busy the computer is it gets there. The decoding is
        // stopped at once when its decoder is seen, before it could have delivered much, and, to be given no
        // processor, starved while stopped and let go into the starving.
        helper.process.write("go\n");
        ASSERT_TRUE(helper.readUntil("decoding\n", 60s)) << helper.said.toStdString();
        const auto decoderBegan = [&] {
            for (const pid_t thread : threadsOf(pid)) {
                if (std::find(before.begin(), before.end(), thread) == before.end()) return true;
            }
            return false;
        };
        const auto bound = std::chrono::steady_clock::now() + 60s;
        while (!decoderBegan() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
        ASSERT_TRUE(decoderBegan()) << "no decoder began within 60 s: " << helper.said.toStdString();
        const auto began = std::chrono::steady_clock::now();
        std::optional<Starving> starving;
        if (held.holding == Holding::starved) {
            starving.emplace(pid, allowed);
            ASSERT_TRUE(starving->starving());
            ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);
        }
        // The hold lasts its length whatever the decoding does meanwhile.
        std::this_thread::sleep_until(began + hold);
        helper.said += helper.process.readAllStandardOutput();
        const bool stillDecoding = !helper.said.contains("decoded");
        if (held.holding == Holding::stopped) {
            ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);
        } else {
            ASSERT_TRUE(starving->end());
        }

        const bool ended = helper.readUntil("decoded", 120s) && helper.process.waitForFinished(60000);
        std::cout
            << held.name << ": " << helper.said.toStdString() << "(after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count()
            << " ms)" << std::endl;
        ASSERT_TRUE(ended) << helper.said.toStdString();
        const qsizetype at = helper.said.indexOf("decoded ");
        ASSERT_GE(at, 0) << "the note was not decoded: " << helper.said.toStdString();
        const double decoded = helper.said.mid(at + 8).trimmed().toDouble() / 16000;
        EXPECT_NEAR(decoded, seconds, 0.1) << "seconds of the note decoded";
        // Otherwise the case held nothing: the decoding was done before the patience could have run out.
        EXPECT_TRUE(stillDecoding) << "decoded within the hold";
    }
}

}  // namespace
}  // namespace tavlin
