// Recording, playback and recognition through the real audio stack: a private PulseAudio server whose microphone
// is a pipe fed with espeak-ng's speech. Skipped, with the reason, where those programs are missing; failed when
// the server does not start.
#include "media/audio_playback.h"
#include "media/transcript_run.h"
#include "media/voice_recorder.h"
#include "platform/audio_qt_devices.h"
#include "platform/media_module.h"
#include "platform/speech_pocketsphinx.h"
#include "private_pulse.h"
#include "qt_environment.h"
#include "support/event_tick.h"
#include "support/hang_guard.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace tavlin {
namespace {

using testsupport::HangGuard;
using testsupport::PrivatePulse;

// What the audio stack leaves running when the tests are done must not hold the program's end.
const bool endGuarded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::ProgramEndGuard(std::chrono::seconds(60)));
    return true;
}();

// Runs the event loop until `done` holds or `boundMs` passed; never sleeps.
template <class Done>
bool spinUntil(Done done, int boundMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < boundMs) testsupport::waitForEventOrTick();
    return done();
}

// The sample rate and channel count of the first AAC stream of an MPEG-4 file, as its decoder configuration
// (the AudioSpecificConfig in the "esds" box) gives them; none when there is none. (The channel count of the
// sample entry itself is a fixed 2 in MPEG-4 files.)
struct AacConfig {
    int rate = 0;
    int channels = 0;
};
std::optional<AacConfig> aacConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.mid(4, 4) != "ftyp") return std::nullopt;
    const qsizetype entry = bytes.indexOf("mp4a");
    const qsizetype esds = entry < 0 ? -1 : bytes.indexOf("esds", entry);
    if (esds < 0) return std::nullopt;
    // After the box's version and flags: descriptors of a tag and a length (7 bits a byte, high bit: more).
    qsizetype at = esds + 4 + 4;
    const auto descriptor = [&](int tag) {
        if (at >= bytes.size() || uchar(bytes[at]) != tag) return qsizetype(-1);
        ++at;
        qsizetype length = 0;
        for (int i = 0; i < 4 && at < bytes.size(); ++i) {
            const uchar b = uchar(bytes[at++]);
            length = (length << 7) | (b & 0x7f);
            if (!(b & 0x80)) break;
        }
        return length;
    };
    if (descriptor(0x03) < 0) return std::nullopt;  // elementary stream: id (2), flags (1)
    at += 3;
    if (descriptor(0x04) < 0) return std::nullopt;  // decoder configuration: type, stream, buffer, two bit rates
    at += 13;
    if (descriptor(0x05) < 2 || at + 2 > bytes.size()) return std::nullopt;
    // Object type (5 bits), sampling frequency index (4), channel configuration (4).
    const uchar first = uchar(bytes[at]), second = uchar(bytes[at + 1]);
    static constexpr int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};
    const int index = ((first & 0x07) << 1) | (second >> 7);
    if (index >= int(std::size(rates))) return std::nullopt;
    return AacConfig{rates[index], (second >> 3) & 0x0f};
}

// The loudness of 16 kHz samples, 10 ms at a time: decibels of full scale, from -60 (silence) to 0.
std::vector<double> loudness(const std::vector<int16_t>& samples) {
    constexpr size_t frame = 160;
    std::vector<double> profile;
    for (size_t at = 0; at + frame <= samples.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i) sum += double(samples[i]) * samples[i];
        profile.push_back(std::max(-60.0, powerOfSamples(sum, qint64(frame))));
    }
    return profile;
}

// Where the speech of `said` (from its first loud frame to its last) lies in `recorded`, both loudness profiles:
// the frame of `recorded` its start matches best (negative when the recording began after the speech did, what
// came before not being in it) and how far the two lie apart there (the mean difference in decibels).
std::pair<int, double> speechPlace(const std::vector<double>& said, const std::vector<double>& recorded) {
    constexpr double loud = -40;
    const auto first = std::find_if(said.begin(), said.end(), [](double db) { return db > loud; });
    const auto last = std::find_if(said.rbegin(), said.rend(), [](double db) { return db > loud; }).base();
    const std::vector<double> speech(first, last);
    const int length = int(speech.size());
    std::pair<int, double> best{0, 1e9};
    for (int offset = -length / 2; offset < int(recorded.size()); ++offset) {
        double apart = 0;
        for (int i = 0; i < length; ++i) {
            const int at = offset + i;
            apart +=
                std::abs(speech[size_t(i)] - (at >= 0 && at < int(recorded.size()) ? recorded[size_t(at)] : -60.0));
        }
        if (apart / length < best.second) best = {offset, apart / length};
    }
    return best;
}

class VoiceAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reason_ = PrivatePulse::missing();
        if (!reason_.isEmpty()) return;
        selectAudioBackend();
        pulse_ = new PrivatePulse;
        if (!pulse_->start())
            failure_ = QStringLiteral("the private PulseAudio server did not start: ") + pulse_->log();
    }
    static void TearDownTestSuite() {
        delete pulse_;
        pulse_ = nullptr;
    }
    void SetUp() override {
        // Skipped only where the programs are missing; a server that is there but does not start is a failure.
        if (!reason_.isEmpty()) GTEST_SKIP() << reason_.toStdString();
        ASSERT_TRUE(failure_.isEmpty()) << failure_.toStdString();
    }

    static inline PrivatePulse* pulse_ = nullptr;
    static inline QString reason_;
    static inline QString failure_;
    // Above the recorder's patience and every wait below: a test stuck in the audio stack ends the program
    // with its stacks.
    HangGuard guard_{std::chrono::seconds(90)};
    QTemporaryDir dir_;
};

TEST_F(VoiceAudioTest, ARecordingOfTheMicrophoneIsAacInMpeg4OfTheInputsLength) {
    const QString speech = pulse_->speak(QStringLiteral("one two three four five"), "speech.wav");
    QtAudioDevices devices;
    VoiceRecorder recorder(devices, Clock::system(), dir_.path());
    QElapsedTimer open;
    open.start();
    QCoro::waitFor(recorder.start());
    ASSERT_EQ(recorder.phase(), VoiceRecorder::Phase::recording) << pulse_->log().toStdString();
    double loudest = 0;
    QObject::connect(&recorder, &VoiceRecorder::levelChanged, [&] { loudest = std::max(loudest, recorder.level()); });
    QFuture<double> fed = QtConcurrent::run([speech] { return pulse_->feed(speech, 0.5); });
    ASSERT_TRUE(spinUntil([&] { return fed.isFinished(); }, 30000));
    const double input = fed.result();
    ASSERT_GT(input, 1.0);
    EXPECT_GT(loudest, 0.3) << "the meter heard nothing";
    const auto recording = QCoro::waitFor(recorder.stop());
    const double openSeconds = double(open.elapsed()) / 1000;
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording->readable);
    EXPECT_TRUE(QFileInfo(recording->path).fileName().startsWith("voice-"));
    // It holds the whole input, and no more than the time it was open (the test's own delays before the input
    // and after it, long on a busy computer, are recorded too): 0.5 s either way for the audio stack's latency.
    EXPECT_GE(recording->duration, input - 0.5);
    EXPECT_LE(recording->duration, openSeconds + 0.5);
    // AAC in MPEG-4 at 44100 Hz, one channel, whatever the microphone gives (here 22050 Hz).
    const std::optional<AacConfig> config = aacConfig(recording->path);
    ASSERT_TRUE(config.has_value()) << "not AAC in MPEG-4 with its decoder configuration";
    EXPECT_EQ(config->rate, 44100);
    EXPECT_EQ(config->channels, 1);

    // The recording itself is transcribed (the engine decodes the AAC file to 16 kHz).
    PocketsphinxRecognizer recognizer;
    const TranscriptOutcome outcome =
        QCoro::waitFor(recognizeFile(recognizer, recording->path, QStringLiteral("en_US")));
    ASSERT_TRUE(outcome.transcript()) << int(*outcome.issue());
    EXPECT_TRUE(outcome.transcript()->contains("three")) << outcome.transcript()->toStdString();
}

TEST_F(VoiceAudioTest, ACancelledRecordingLeavesNoFile) {
    QtAudioDevices devices;
    VoiceRecorder recorder(devices, Clock::system(), dir_.path());
    QCoro::waitFor(recorder.start());
    ASSERT_EQ(recorder.phase(), VoiceRecorder::Phase::recording);
    const QString speech = pulse_->speak(QStringLiteral("cancel"), "cancel.wav");
    QFuture<double> fed = QtConcurrent::run([speech] { return pulse_->feed(speech, 0.2); });
    ASSERT_TRUE(spinUntil([&] { return fed.isFinished(); }, 30000));
    QCoro::waitFor(recorder.cancel());
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(recorder.phase(), VoiceRecorder::Phase::idle);
}

// A sound server that answers nothing holds no call of the window's thread: opening the microphone returns at once,
// still under way, and goes on to a recording once the server answers again.
TEST_F(VoiceAudioTest, ASoundServerThatDoesNotAnswerHoldsNoCallOfTheWindow) {
    QtAudioDevices devices;
    const QString path = dir_.path() + "/stalled.m4a";
    pulse_->pause();
    QCoro::Task<std::unique_ptr<AudioRecording>> opening = devices.record(path);
    const bool underWay = !opening.isReady();
    pulse_->resume();
    EXPECT_TRUE(underWay);
    const std::unique_ptr<AudioRecording> recording = QCoro::waitFor(std::move(opening));
    ASSERT_TRUE(recording);
    QCoro::waitFor(recording->stop());
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// The person speaks as soon as the recording shows: the file holds the speech from its first word on. (The audio
// stack delivers its first sample a moment after the microphone opened; a recording shown before then loses what
// is said meanwhile: "go to the doctor" becomes "oh to the doctor".)
TEST_F(VoiceAudioTest, SpeechBegunWhenTheRecordingShowsIsRecordedWhole) {
    const QString speech = pulse_->speak(QStringLiteral("go to the doctor on friday"), "doctor.wav");
    QtAudioDevices devices;
    VoiceRecorder recorder(devices, Clock::system(), dir_.path());
    QFuture<double> fed;
    QObject::connect(&recorder, &VoiceRecorder::phaseChanged, [&] {
        if (recorder.phase() == VoiceRecorder::Phase::recording)
            fed = QtConcurrent::run([speech] { return pulse_->feed(speech, 0.5); });
    });
    QCoro::waitFor(recorder.start());
    ASSERT_EQ(recorder.phase(), VoiceRecorder::Phase::recording) << pulse_->log().toStdString();
    ASSERT_TRUE(spinUntil([&] { return fed.isFinished(); }, 30000));
    ASSERT_GT(fed.result(), 1.0);
    const auto recording = QCoro::waitFor(recorder.stop());
    ASSERT_TRUE(recording);
    ASSERT_TRUE(recording->readable);
    QFuture<std::optional<std::pair<int, double>>> placing = QtConcurrent::run([speech, path = recording->path] {
        const std::optional<std::vector<int16_t>> said = decodeForSpeech(speech);
        const std::optional<std::vector<int16_t>> recorded = decodeForSpeech(path);
        if (!said || !recorded) return std::optional<std::pair<int, double>>();
        return std::optional(speechPlace(loudness(*said), loudness(*recorded)));
    });
    ASSERT_TRUE(spinUntil([&] { return placing.isFinished(); }, 30000));
    const std::optional<std::pair<int, double>> place = placing.result();
    ASSERT_TRUE(place) << "the speech or the recording could not be decoded";
    const auto [start, apart] = *place;
    EXPECT_LT(apart, 8.0) << "the speech is not found in the recording";
    EXPECT_GE(start, 0) << "the recording began " << -start * 10 << " ms into the speech";
}

// A computer so busy that the decoder gets no processor for longer than its patience (its threads, and the one
// waiting for it, run only when nothing else wants the one processor they may use: two busy threads take it for
// 8 s) does not leave a note undecoded: the time the decoder waited for a processor is not held against it.
TEST_F(VoiceAudioTest, ADecoderStarvedOfProcessorsLongerThanItsPatienceStillDecodes) {
    const QString speech = pulse_->speak(QStringLiteral("one two three four five"), "starved.wav");
    const double seconds = double(QFileInfo(speech).size() - 44) / (22050.0 * 2);
    ASSERT_GT(seconds, 1.0);
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed)) ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);

    std::atomic<bool> busy{true};
    std::atomic<int> pinned{0};
    std::vector<std::thread> loops;
    for (int loop = 0; loop < 2; ++loop) {
        loops.emplace_back([&] {
            if (::pthread_setaffinity_np(::pthread_self(), sizeof(one), &one) == 0) ++pinned;
            QElapsedTimer spun;
            spun.start();
            while (busy && spun.elapsed() < 8000) {
            }
        });
    }
    std::optional<std::vector<int16_t>> decoded;
    std::atomic<bool> starved{false};
    QElapsedTimer took;
    took.start();
    std::unique_ptr<QThread> decoding(QThread::create([&] {
        // Its threads (the decoder's are made by it) share that processor, and have the least claim on it.
        const sched_param none{};
        starved = ::pthread_setaffinity_np(::pthread_self(), sizeof(one), &one) == 0 &&
                  ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none) == 0;
        decoded = decodeForSpeech(speech);
    }));
    decoding->start();
    decoding->wait();
    busy = false;
    for (std::thread& loop : loops) loop.join();
    ASSERT_TRUE(starved);
    ASSERT_EQ(pinned, 2);
    std::cout << "decoded " << seconds << " s of speech in " << took.elapsed() << " ms beside the busy threads\n";
    ASSERT_TRUE(decoded.has_value()) << "given up after " << took.elapsed() << " ms";
    EXPECT_NEAR(double(decoded->size()) / 16000, seconds, 0.1);
}

TEST_F(VoiceAudioTest, TheEngineTellsSpeechSilenceAndNonAudioApart) {
    PocketsphinxRecognizer recognizer;
    ASSERT_EQ(recognizer.support(QStringLiteral("en_US")), SpeechRecognizer::Support::supported)
        << "pocketsphinx-en-us is not installed";
    EXPECT_EQ(recognizer.support(QStringLiteral("ru_RU")), SpeechRecognizer::Support::unsupported);
    EXPECT_EQ(recognizer.support(QStringLiteral("../../etc")), SpeechRecognizer::Support::unsupported);

    // Nothing is loaded until asked; prepare() loads off the calling thread and returns at once.
    EXPECT_FALSE(recognizer.isLoaded(QStringLiteral("en_US")));
    recognizer.prepare(QStringLiteral("en_US"));
    recognizer.prepare(QStringLiteral("en_US"));
    recognizer.prepare(QStringLiteral("ru_RU"));
    ASSERT_TRUE(spinUntil([&] { return recognizer.isLoaded(QStringLiteral("en_US")); }, 30000));
    EXPECT_FALSE(recognizer.isLoaded(QStringLiteral("ru_RU")));

    const QString speech = pulse_->speak(QStringLiteral("one two three four five"), "en.wav");
    TranscriptOutcome outcome = QCoro::waitFor(recognizeFile(recognizer, speech, QStringLiteral("en_US")));
    ASSERT_TRUE(outcome.transcript());
    EXPECT_TRUE(outcome.transcript()->contains("three")) << outcome.transcript()->toStdString();

    // Silence: a WAV of zeros.
    QFile wav(speech);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    QByteArray silence = wav.read(44);
    silence.append(QByteArray(22050 * 2 * 2, '\0'));
    QFile quiet(dir_.path() + "/silence.wav");
    ASSERT_TRUE(quiet.open(QIODevice::WriteOnly));
    quiet.write(silence);
    quiet.close();
    outcome = QCoro::waitFor(recognizeFile(recognizer, quiet.fileName(), QStringLiteral("en_US")));
    EXPECT_EQ(outcome, TranscriptOutcome::missing(TranscriptIssue::noSpeech));

    QFile text(dir_.path() + "/notes.m4a");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio at all");
    text.close();
    outcome = QCoro::waitFor(recognizeFile(recognizer, text.fileName(), QStringLiteral("en_US")));
    EXPECT_EQ(outcome, TranscriptOutcome::missing(TranscriptIssue::failed));

    // Russian is never decoded with the English model.
    outcome = QCoro::waitFor(recognizeFile(recognizer, speech, QStringLiteral("ru_RU")));
    EXPECT_EQ(outcome, TranscriptOutcome::missing(TranscriptIssue::languageUnsupported));
}

TEST_F(VoiceAudioTest, AShortFilePlaysToItsEndAndPauseKeepsThePosition) {
    const QString speech = pulse_->speak(QStringLiteral("one two three four five six"), "short.wav");
    AudioPlayback playback(std::make_unique<QtAudioOutput>(), Clock::system());
    QCoro::waitFor(playback.load(speech));
    ASSERT_FALSE(playback.failed());
    ASSERT_GT(playback.duration(), 1.0);

    playback.toggle();
    ASSERT_TRUE(spinUntil([&] { return playback.currentTime() > 0.4; }, 10000))
        << "still playing: " << playback.isPlaying() << ", failed: " << playback.failed() << "\n"
        << pulse_->log().toStdString();
    playback.toggle();
    const double paused = playback.currentTime();
    EXPECT_FALSE(playback.isPlaying());
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(playback.currentTime(), paused);

    playback.toggle();
    ASSERT_TRUE(spinUntil([&] { return !playback.isPlaying(); }, 15000));
    EXPECT_EQ(playback.currentTime(), 0.0);

    AudioPlayback broken(std::make_unique<QtAudioOutput>(), Clock::system());
    QFile junk(dir_.path() + "/junk.m4a");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    QCoro::waitFor(broken.load(junk.fileName()));
    EXPECT_TRUE(broken.failed());
    broken.toggle();
    EXPECT_FALSE(broken.isPlaying());
}

// The guards above: a test, or the program's end, stuck where no wait of its own reaches (here a thread blocked for
// good) ends the program with a failure and the stacks of its threads.
TEST(HangGuardDeathTest, EndsAStuckTestOrProgramEndWithTheStacksOfItsThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string stacks = QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty() ? "" : "Thread 1 ";
    const auto block = [] {
        std::promise<void> never;
        never.get_future().wait();
    };
    EXPECT_EXIT(
        {
            HangGuard guard(std::chrono::seconds(1));
            block();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "HangGuardDeathTest.EndsAStuckTestOrProgramEndWithTheStacksOfItsThreads did not finish within 1 s; "
        "the stacks of its threads:.*" +
            stacks);
    EXPECT_EXIT(
        {
            testsupport::ProgramEndGuard end(std::chrono::seconds(1));
            end.OnTestProgramEnd(*::testing::UnitTest::GetInstance());
            block();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "the program's end did not finish within 1 s;.*" + stacks);
}

}  // namespace
}  // namespace tavlin
