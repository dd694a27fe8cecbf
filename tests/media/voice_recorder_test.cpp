/*
 * Runs VoiceRecorder on fake audio devices, from the power scale through start, stop and cancel to
 * a stack that hangs. start() ends in the recording phase, in failed or, when given up, in idle;
 * stop() hands over a file or nothing, and cancel() deletes the file. The tests steer this from
 * two sides: the fake's fields hold back the opening, the first sample or the finish, and the
 * manual clock drives the ticks and the limit called patience. Results are read from the phase,
 * the files on disk, the fake's counters and the timers still armed.
 */
#include "media/voice_recorder.h"
#include "media_fakes.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"
#include "support/wait_until.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::FakeAudioDevices;

// The level rises in a straight line from 0 at a power of -50 to 1 at a power of 0 and is clamped
// at both ends. So -10 gives (-10 + 50) / 50 = 0.8, while -160 stays at 0 and 3 stays at 1.
TEST(VoiceLevel, FollowsTheAveragePower) {
    const std::pair<double, double> cases[] = {
        {-160, 0}, {-50.5, 0}, {-50, 0}, {-25, 0.5}, {-10, 0.8}, {0, 1}, {3, 1},
    };
    for (const auto& [power, level] : cases) EXPECT_NEAR(VoiceRecorder::levelFor(power), level, 1e-6) << power;
}

class VoiceRecorderTest : public ::testing::Test {
protected:
    // The recorder refers to the devices, the clock and the folder's path, so it is declared after
    // them and destroyed before them.
    QTemporaryDir dir_;
    FakeAudioDevices devices_;
    ManualClock clock_{QDateTime(QDate(2026, 3, 6), QTime(9, 0), QTimeZone::utc()), QTimeZone("Europe/Berlin")};
    VoiceRecorder recorder_{devices_, clock_, dir_.path()};

    void startRecording() {
        // This wait needs no clock advance, since the fake has its first sample ready unless a
        // test holds it back. The ASSERT below ends only this helper, not the calling test.
        QCoro::waitFor(recorder_.start());
        ASSERT_EQ(recorder_.phase(), VoiceRecorder::Phase::recording);
    }
};

TEST_F(VoiceRecorderTest, RecordsIntoAFreshFileAndTicksTheLevelAndTime) {
    devices_.power = -25;
    devices_.time = 0;
    startRecording();
    ASSERT_EQ(devices_.paths.size(), 1u);
    const QString name = QFileInfo(devices_.paths[0]).fileName();
    // The length is 6 for "voice-", 36 for a UUID with hyphens but no braces, and 4 for ".m4a", 46
    // in all.
    EXPECT_TRUE(name.startsWith("voice-") && name.endsWith(".m4a") && name.size() == 6 + 36 + 4) << name.toStdString();
    const QString uuid = name.mid(6, 36);
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_EQ(uuid, uuid.toUpper());
    // The level is there as soon as the start has ended, before the clock moves.
    EXPECT_DOUBLE_EQ(recorder_.level(), 0.5);
    devices_.power = 0;
    devices_.time = 1.2;
    // One tick reads both values from the device again. The elapsed time is therefore the device's
    // 1.2 s and not the 100 ms that passed on the clock.
    clock_.advance(std::chrono::milliseconds(100));
    EXPECT_DOUBLE_EQ(recorder_.level(), 1.0);
    EXPECT_DOUBLE_EQ(recorder_.elapsed(), 1.2);

    const auto recording = QCoro::waitFor(recorder_.stop());
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->path, devices_.paths[0]);
    // Measured once the encoder finished: the final file, not the running one.
    EXPECT_DOUBLE_EQ(recording->duration, 2.5);
    EXPECT_TRUE(recording->readable);
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::idle);
    EXPECT_EQ(recorder_.level(), 0.0);
    EXPECT_DOUBLE_EQ(recorder_.elapsed(), 1.2);  // kept until the next start
    // A tick timer left armed would go on updating the level of a recorder that is idle.
    EXPECT_EQ(clock_.armedTimers(), 0);

    devices_.time = 0;
    startRecording();
    ASSERT_EQ(devices_.paths.size(), 2u);
    // Every start takes a new name, so a recording already handed over is not written over.
    EXPECT_NE(devices_.paths[0], devices_.paths[1]);
    EXPECT_EQ(recorder_.elapsed(), 0.0);
}

// The audio stack delivers its first sample a moment after the microphone opened: the recorder says it records
// only from then on, so that nothing said once the person sees the recording is lost. A first sample that never
// comes fails the start after the patience; a start given up meanwhile, or a recorder discarded, lets go of the
// microphone and its file.
TEST_F(VoiceRecorderTest, TheRecordingPhaseBeginsWithTheFirstSample) {
    // What ends the wait for the first sample in each case.
    enum class Then { sample, nothing, cancel, discard };
    struct Case {
        const char* name;
        Then then;
        VoiceRecorder::Phase phase;  // once the start has ended
        bool fileKept;
    };
    const Case cases[] = {
        {"the first sample comes", Then::sample, VoiceRecorder::Phase::recording, true},
        {"no sample within the patience", Then::nothing, VoiceRecorder::Phase::failed, false},
        {"cancelled before the first sample", Then::cancel, VoiceRecorder::Phase::idle, false},
        {"discarded before the first sample", Then::discard, VoiceRecorder::Phase::idle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices_.sampled = false;
        // The fake is shared by all cases and its counter runs on, so each case compares with the
        // count it began with.
        const int stops = devices_.stops;
        // Each case gets a recorder of its own, because one of them destroys it in the middle of
        // its start.
        auto recorder = std::make_unique<VoiceRecorder>(devices_, clock_, dir_.path());
        std::vector<VoiceRecorder::Phase> phases;
        // Logs every change, so that a passing phase shows up even when the final phase is right.
        QObject::connect(recorder.get(), &VoiceRecorder::phaseChanged, [&] { phases.push_back(recorder->phase()); });
        QCoro::Task<void> starting = recorder->start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(devices_.paths.back()); }, 5000));
        // The microphone is open, and nothing is heard yet.
        for (int tick = 0; tick < 6; ++tick) {
            // Six ticks make 600 ms without a sample. That is within the patience, so the start
            // must still be waiting and not have failed.
            clock_.advance(std::chrono::milliseconds(100));
            testsupport::settle();
        }
        EXPECT_TRUE(phases.empty());
        EXPECT_TRUE(recorder->isStarting());
        EXPECT_FALSE(starting.isReady());
        switch (c.then) {
            case Then::sample:
                devices_.sampled = true;
                clock_.advance(std::chrono::milliseconds(100));
                break;
            case Then::nothing:
                // A full patience on top of the 600 ms already gone passes the limit for certain.
                clock_.advance(VoiceRecorder::patience);
                break;
            case Then::cancel:
                // The returned task is dropped on purpose of the case: the cancel carries on by
                // itself, and its effect is awaited through the start's end and the deleted file.
                recorder->cancel();
                break;
            case Then::discard:
                // The start is suspended at this point. Its task must still come to an end,
                // without the recorder it belonged to.
                recorder.reset();
                break;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return starting.isReady(); }, 5000)) << "the start does not end";
        if (recorder) {
            EXPECT_EQ(recorder->phase(), c.phase);
            EXPECT_FALSE(recorder->isStarting());
            // The recorder was idle before the start, so ending idle gives no signal at all; the
            // other outcomes give exactly one.
            EXPECT_EQ(phases, c.phase == VoiceRecorder::Phase::idle ? std::vector<VoiceRecorder::Phase>{}
                                                                    : std::vector<VoiceRecorder::Phase>{c.phase});
        }
        if (c.then == Then::sample) {
            EXPECT_EQ(recorder->elapsed(), 0.0);
            EXPECT_TRUE(QCoro::waitFor(recorder->stop()));
        } else {
            // The file may be deleted a little after the start has ended, so it is polled for.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(devices_.paths.back()); }, 5000));
        }
        EXPECT_EQ(devices_.stops, stops + 1) << "the microphone is let go of once";
        EXPECT_EQ(QFileInfo::exists(devices_.paths.back()), c.fileKept);
        recorder.reset();
        testsupport::settle();
        // The fixture's own recorder is never started here, so a count above 0 could only come
        // from this case's recorder, the discarded one included.
        EXPECT_EQ(clock_.armedTimers(), 0);
    }
}

TEST_F(VoiceRecorderTest, TheShortestKeptLengthIsExclusive) {
    // The content is the length the finished file will be measured at. Exactly 0.3 is still too
    // short, 0.31 is kept, and for a dropped recording the file has to go as well.
    const std::pair<QString, bool> cases[] = {{"0.3", false}, {"0.31", true}, {"0.1", false}, {"12", true}};
    for (const auto& [length, kept] : cases) {
        devices_.finalContent = length;
        startRecording();
        const QString path = devices_.paths.back();
        const auto recording = QCoro::waitFor(recorder_.stop());
        EXPECT_EQ(recording.has_value(), kept) << length.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), kept) << length.toStdString();
    }
}

TEST_F(VoiceRecorderTest, AnUnreadableRecordingFallsBackToTheElapsedTimeAndSaysSo) {
    // Content that is no number cannot be measured. The recorder then falls back on the 4.0 s the
    // device had counted and marks the recording as not readable.
    devices_.finalContent = QStringLiteral("not audio");
    devices_.time = 4.0;
    startRecording();
    const auto recording = QCoro::waitFor(recorder_.stop());
    ASSERT_TRUE(recording);
    EXPECT_DOUBLE_EQ(recording->duration, 4.0);
    EXPECT_FALSE(recording->readable);

    // The shortest length applies to the fallback time too: 0.2 s gives no recording.
    devices_.time = 0.2;
    startRecording();
    EXPECT_FALSE(QCoro::waitFor(recorder_.stop()));
}

TEST_F(VoiceRecorderTest, CancelDeletesTheFinishedFile) {
    startRecording();
    QCoro::waitFor(recorder_.cancel());
    // Cancelling still stops the device, once, before the file is deleted.
    EXPECT_EQ(devices_.stops, 1);
    EXPECT_FALSE(QFileInfo::exists(devices_.paths[0]));
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::idle);
    EXPECT_EQ(recorder_.level(), 0.0);
}

TEST_F(VoiceRecorderTest, WithNothingRecordingStopAndCancelChangeNothing) {
    // Without an input the start fails before anything is opened, which is why no stop is counted
    // later and no file is left. Neither stop() nor cancel() may turn the failed phase back into
    // idle.
    devices_.hasInput = false;
    QCoro::waitFor(recorder_.start());
    ASSERT_EQ(recorder_.phase(), VoiceRecorder::Phase::failed);
    EXPECT_FALSE(QCoro::waitFor(recorder_.stop()));
    QCoro::waitFor(recorder_.cancel());
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::failed);
    EXPECT_EQ(devices_.stops, 0);
    EXPECT_FALSE(QFileInfo::exists(devices_.paths[0]));
    // Not sticky: the next start tries again.
    devices_.hasInput = true;
    startRecording();
}

TEST_F(VoiceRecorderTest, ASecondStartWhileTheFirstIsOpeningTheMicrophoneIsRefused) {
    devices_.gate = std::make_unique<QPromise<void>>();
    devices_.gate->start();
    QCoro::Task<void> first = recorder_.start();
    EXPECT_TRUE(recorder_.isStarting());
    QCoro::waitFor(recorder_.start());  // returns at once
    EXPECT_EQ(devices_.starts, 1);
    // Opening the microphone is no phase of its own: the phase stays idle, and only isStarting()
    // tells the difference.
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::idle);
    devices_.gate->finish();
    // The refused call must have left the first start intact, so this one still ends in recording.
    QCoro::waitFor(first);
    EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::recording);
    QCoro::waitFor(recorder_.start());  // while recording: nothing
    EXPECT_EQ(devices_.starts, 1);
    QCoro::waitFor(recorder_.cancel());
}

// An audio stack that never ends what it was asked to do: after the recorder's patience on the clock the person
// sees the recording fail, keeps what a stopped recording wrote, and can record again; the late work, when it
// ends after all, changes nothing.
TEST_F(VoiceRecorderTest, AnAudioStackThatDoesNotFinishEndsTheRecordingAsFailed) {
    // The point at which the audio stack stops answering.
    enum class Hang { opening, stopping, cancelling };
    struct Case {
        const char* name;
        Hang hang;
        double elapsed;
        bool handedOver;  // stop() hands the partial file over
        bool fileKept;
    };
    const Case cases[] = {
        {"opening the microphone", Hang::opening, 0, false, false},
        {"finishing a stopped recording", Hang::stopping, 4.0, true, true},
        {"finishing a stopped recording of 0.3 s", Hang::stopping, 0.3, false, false},
        {"finishing a cancelled recording", Hang::cancelling, 4.0, false, false},
    };
    // Ends on the event loop alone: the clock is advanced by the test.
    const auto ended = [](const auto& task) { return testsupport::waitUntil([&] { return task.isReady(); }, 5000); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gates left from the case before would hold up this one's start or stop.
        devices_.gate.reset();
        devices_.stopGate.reset();
        devices_.time = c.elapsed;
        if (c.hang == Hang::opening) {
            devices_.gate = std::make_unique<QPromise<void>>();
            devices_.gate->start();
            QCoro::Task<void> starting = recorder_.start();
            // The limit is exact: one millisecond short of the patience the start still waits, and
            // with the next it fails.
            clock_.advance(VoiceRecorder::patience - std::chrono::milliseconds(1));
            EXPECT_TRUE(recorder_.isStarting());
            clock_.advance(std::chrono::milliseconds(1));
            ASSERT_TRUE(ended(starting)) << "the start waits for the microphone without end";
            EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::failed);
            EXPECT_FALSE(recorder_.isStarting());
        } else {
            startRecording();
            // Set only after the recording runs, so that the start goes through and just the
            // finish hangs.
            devices_.stopGate = std::make_unique<QPromise<void>>();
            devices_.stopGate->start();
            if (c.hang == Hang::stopping) {
                QCoro::Task<std::optional<VoiceRecorder::Recording>> stopping = recorder_.stop();
                // stop() leaves the recording phase at once, while the encoder is still busy;
                // failed follows only when the patience has run out.
                EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::idle);
                clock_.advance(VoiceRecorder::patience);
                ASSERT_TRUE(ended(stopping)) << "the stop waits for the encoder without end";
                // A task can only be moved, not copied. It is known to be ready here, so this
                // takes the result without waiting.
                const std::optional<VoiceRecorder::Recording> recording = QCoro::waitFor(std::move(stopping));
                ASSERT_EQ(recording.has_value(), c.handedOver);
                if (recording) {
                    EXPECT_EQ(recording->path, devices_.paths.back());
                    // The unfinished file cannot be measured, so the elapsed time stands in for
                    // its length: 4.0 s is handed over as not readable, while 0.3 s falls under
                    // the exclusive limit and its file is deleted.
                    EXPECT_DOUBLE_EQ(recording->duration, c.elapsed);
                    EXPECT_FALSE(recording->readable);
                }
            } else {
                QCoro::Task<void> cancelling = recorder_.cancel();
                clock_.advance(VoiceRecorder::patience);
                ASSERT_TRUE(ended(cancelling)) << "the cancel waits for the encoder without end";
            }
            EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::failed);
            EXPECT_EQ(recorder_.level(), 0.0);
        }
        EXPECT_EQ(QFileInfo::exists(devices_.paths.back()), c.fileKept);
        EXPECT_EQ(clock_.armedTimers(), 0);

        // The stack ends its work after all: a late microphone is let go of and its file deleted.
        const int stops = devices_.stops;
        if (devices_.gate) devices_.gate->finish();
        if (devices_.stopGate) devices_.stopGate->finish();
        // Waits until every stop asked for has also ended. The check for more than 0 matters in
        // the first case, where 0 == 0 would hold before the late microphone is let go of.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return devices_.stopped == devices_.stops && devices_.stops > 0; }, 5000));
        EXPECT_EQ(devices_.stops, c.hang == Hang::opening ? stops + 1 : stops);
        EXPECT_EQ(QFileInfo::exists(devices_.paths.back()), c.fileKept);
        // The late end must not turn the failure into idle or recording.
        EXPECT_EQ(recorder_.phase(), VoiceRecorder::Phase::failed);

        // Not sticky: the next start records.
        devices_.gate.reset();
        devices_.stopGate.reset();
        startRecording();
        QCoro::waitFor(recorder_.cancel());
        // The start just above added a path, so this case's kept file is the last but one: with
        // three paths, index 1.
        if (c.fileKept) QFile::remove(devices_.paths[devices_.paths.size() - 2]);
    }
}

}  // namespace
}  // namespace tavlin
