#include "platform/audio_aac_file.h"

#include <gtest/gtest.h>

#include <QAudioFormat>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace tavlin {
namespace {

// FFmpeg has one log level for the whole process, and Qt Multimedia's playback logs through the same FFmpeg:
// recording a voice note leaves it as it was.
TEST(AacFileWriterTest, RecordingLeavesFfmpegsLogLevelAsItWas) {
    const int before = av_log_get_level();
    ASSERT_GT(before, AV_LOG_WARNING);
    QTemporaryDir temp;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    std::vector<qint16> samples(2 * 48000 / 2);  // half a second of a tone, in both channels
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = qint16(8000 * std::sin(double(i / 2) * 0.05));
    {
        AacFileWriter writer;
        ASSERT_TRUE(writer.open(temp.filePath("note.m4a"), format));
        EXPECT_EQ(av_log_get_level(), before);
        ASSERT_TRUE(writer.write(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2)));
        ASSERT_TRUE(writer.finish());
        EXPECT_NEAR(writer.seconds(), 0.5, 0.01);
    }
    EXPECT_EQ(av_log_get_level(), before);
    EXPECT_GT(QFileInfo(temp.filePath("note.m4a")).size(), 0);
}

}  // namespace
}  // namespace tavlin
