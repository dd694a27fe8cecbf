// The media module: the program's audio and speech, with Qt Multimedia and pocketsphinx, come into the process
// only when the module is loaded, and work from there. This test program links none of those libraries itself
// (the application's own start without them is checked by the started-window test).
#include "platform/media_module.h"
#include "platform/audio_devices.h"
#include "platform/ringer_sound.h"
#include "platform/speech_recognizer.h"
#include "private_pulse.h"
#include "support/loaded_libraries.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace tavlin {
namespace {

using testsupport::loadedLibrary;
using testsupport::PrivatePulse;
using testsupport::waitUntil;

// The streams playing on the private server.
int playingStreams() {
    QProcess list;
    list.start(QStringLiteral("pactl"),
               {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!list.waitForFinished(5000)) return -1;
    return int(QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size());
}

TEST(MediaModule, BringsAudioAndSpeechIntoTheProgramOnlyWhenLoadedAndServesThemFromThere) {
    const QString missing = PrivatePulse::missing();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    for (const char* library : {"libQt6Multimedia.so", "libpocketsphinx.so", "libpulse.so"})
        ASSERT_TRUE(loadedLibrary(library).isEmpty()) << library << " is loaded before the module";
    selectAudioBackend();
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.start()) << pulse.log().toStdString();

    MediaBackend* media = MediaModule::load(QStringLiteral(VELMORA_MEDIA_MODULE));
    ASSERT_NE(media, nullptr);
    EXPECT_FALSE(loadedLibrary("libQt6Multimedia.so").isEmpty());
    EXPECT_FALSE(loadedLibrary("libpocketsphinx.so").isEmpty());
    // Loaded once: the same back end again.
    EXPECT_EQ(MediaModule::load(QStringLiteral(VELMORA_MEDIA_MODULE)), media);

    const QString speech = pulse.speak(QStringLiteral("one two three four five"), QStringLiteral("speech.wav"));
    const double seconds = double(QFileInfo(speech).size() - 44) / (22050.0 * 2);
    ASSERT_GT(seconds, 1.0);

    const std::optional<double> duration = QCoro::waitFor(media->devices().duration(speech));
    ASSERT_TRUE(duration.has_value());
    EXPECT_NEAR(*duration, seconds, 0.2);

    EXPECT_FALSE(QCoro::waitFor(media->makeOutput()->open(pulse.folder() + QStringLiteral("/none.wav"))).has_value());
    std::unique_ptr<AudioOutput> output = media->makeOutput();
    ASSERT_TRUE(output);
    const std::optional<double> opened = QCoro::waitFor(output->open(speech));
    ASSERT_TRUE(opened.has_value());
    EXPECT_NEAR(*opened, seconds, 0.2);

    ASSERT_EQ(media->recognizer().support(QStringLiteral("en_US")), SpeechRecognizer::Support::supported)
        << "pocketsphinx-en-us is not installed";
    EXPECT_EQ(media->recognizer().support(QStringLiteral("ru_RU")), SpeechRecognizer::Support::unsupported);
    // The handler may be called from any thread, and more than once: the first call is the answer.
    auto heard = std::make_shared<std::promise<std::optional<QString>>>();
    auto once = std::make_shared<std::once_flag>();
    std::future<std::optional<QString>> answer = heard->get_future();
    media->recognizer().recognize(speech, QStringLiteral("en_US"), [heard, once](std::optional<QString> text) {
        std::call_once(*once, [&] { heard->set_value(std::move(text)); });
    });
    ASSERT_TRUE(
        waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    const std::optional<QString> text = answer.get();
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains(QStringLiteral("three"))) << text->toStdString();

    // The alarm's sound is a stream on the server while it plays.
    ASSERT_EQ(playingStreams(), 0);
    std::unique_ptr<RingerSound> sound = media->loop(speech);
    ASSERT_TRUE(sound);
    sound->play();
    EXPECT_TRUE(waitUntil([] { return playingStreams() == 1; }, 10000));
    sound.reset();
    EXPECT_TRUE(waitUntil([] { return playingStreams() == 0; }, 10000));
}

TEST(MediaModule, IsFoundBesideTheProgramAndRefusedWhenItIsNotOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(MediaModule::find(folder.path()).isEmpty());
    EXPECT_TRUE(MediaModule::find(QString()).isEmpty());
    QFile beside(folder.filePath(QString::fromLatin1(MediaModule::fileName)));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.write("not a library");
    beside.close();
    EXPECT_EQ(MediaModule::find(folder.path()), beside.fileName());

    // A file that is no library, and a library without the module's entry (Qt Core, already loaded), give none.
    EXPECT_EQ(MediaModule::load(beside.fileName()), nullptr);
    const QString core = loadedLibrary("libQt6Core.so");
    ASSERT_FALSE(core.isEmpty());
    EXPECT_EQ(MediaModule::load(core), nullptr);
    EXPECT_EQ(MediaModule::load(folder.filePath(QStringLiteral("missing.so"))), nullptr);
}

}  // namespace
}  // namespace tavlin
