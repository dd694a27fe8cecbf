#pragma once

#include <QAudioFormat>
#include <QString>

#include <memory>

namespace tavlin {

// An AAC file in MPEG-4 (44100 Hz, one channel, 128 kbit/s) encoded from PCM samples as they come, through
// FFmpeg: the voice notes' encoder. Synchronous and not thread-safe: one thread opens, writes and finishes it.
// The file is complete (playable) only once finish() returned true.
class AacFileWriter {
public:
    AacFileWriter();
    // A writer that was not finished closes its file as it stands: incomplete.
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    // Creates `path` for samples in `input` (unsigned 8-bit, signed 16 or 32-bit, or float; any rate and number of
    // channels, mixed down to one). False when the format, the file or the encoder cannot be opened.
    bool open(const QString& path, const QAudioFormat& input);
    // Encodes `bytes` bytes of whole frames of the input format; false once encoding or writing failed.
    bool write(const char* data, qsizetype bytes);
    // Encodes what is left and writes the end of the file; false when that failed. Writes nothing afterwards.
    bool finish();
    // Seconds of input written so far.
    double seconds() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tavlin
