/*
 * Encodes raw interleaved audio as mono AAC in an MPEG-4 file through FFmpeg. Samples pass from
 * write() through the converter into a fifo, from there in encoder-sized frames to the encoder,
 * and its packets go to the container. open() comes first, then any number of writes, then one
 * finish(), which pushes out what each stage still holds and completes the file. A failure is
 * remembered and makes later calls of write() and finish() return false.
 */
#include "platform/audio_aac_file.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace tavlin {

namespace {

constexpr int sampleRate = 44100;
constexpr int64_t bitRate = 128000;

// Gives the packed (interleaved) formats, which is why convert() can pass its input as a single
// plane. A format without a counterpart becomes AV_SAMPLE_FMT_NONE, which open() refuses.
AVSampleFormat sampleFormatOf(QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8:
            return AV_SAMPLE_FMT_U8;
        case QAudioFormat::Int16:
            return AV_SAMPLE_FMT_S16;
        case QAudioFormat::Int32:
            return AV_SAMPLE_FMT_S32;
        case QAudioFormat::Float:
            return AV_SAMPLE_FMT_FLT;
        default:
            return AV_SAMPLE_FMT_NONE;
    }
}

}  // namespace

// Owns the FFmpeg objects of one file. The pointers start as null so that the destructor can clean
// up after an open() that stopped at any step.
struct AacFileWriter::Parts {
    AVFormatContext* container = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    SwrContext* converter = nullptr;  // input samples to the encoder's rate, layout and sample format
    AVAudioFifo* fifo = nullptr;      // converted samples waiting for a whole encoder frame
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int bytesPerFrame = 0;
    int inputRate = 0;
    qint64 inputFrames = 0;
    QByteArray partial;  // the start of an input frame split between two writes
    int64_t nextPts = 0;
    bool failed = false;
    bool finished = false;

    // Frees the encoder, whose closing statistics ("Qavg: …") are information, not warnings. FFmpeg has one log
    // level for the whole process, and Qt Multimedia's playback logs through the same FFmpeg: the level is lowered
    // only while the encoder closes, and put back at once.
    void freeEncoder() {
        if (!encoder) return;
        const int level = av_log_get_level();
        // The level is only ever lowered: a process already set to errors alone stays that quiet.
        if (level > AV_LOG_WARNING) av_log_set_level(AV_LOG_WARNING);
        avcodec_free_context(&encoder);
        if (level > AV_LOG_WARNING) av_log_set_level(level);
    }

    ~Parts() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&converter);
        freeEncoder();
        if (container) {
            // Freeing the container does not close its file, so that comes first. After finish()
            // has closed it, `pb` is null and this is skipped.
            if (container->pb) avio_closep(&container->pb);
            avformat_free_context(container);
        }
    }

    bool open(const QString& path, const QAudioFormat& input) {
        const AVSampleFormat inputFormat = sampleFormatOf(input.sampleFormat());
        if (inputFormat == AV_SAMPLE_FMT_NONE || input.sampleRate() <= 0 || input.channelCount() <= 0) return false;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return false;
        const QByteArray file = QFile::encodeName(path);
        // The "ipod" muxer writes MPEG-4 audio files (.m4a).
        if (avformat_alloc_output_context2(&container, nullptr, "ipod", file.constData()) < 0 || !container)
            return false;
        stream = avformat_new_stream(container, nullptr);
        encoder = avcodec_alloc_context3(codec);
        if (!stream || !encoder) return false;
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;  // what FFmpeg's own AAC encoder takes
        encoder->sample_rate = sampleRate;
        av_channel_layout_default(&encoder->ch_layout, 1);
        encoder->bit_rate = bitRate;
        encoder->time_base = AVRational{1, sampleRate};
        // MPEG-4 keeps the encoder's setup data in the file header, not in the packets. The flag
        // must be set before avcodec_open2(), which produces that data; the stream's parameters
        // are copied after it for the same reason.
        if (container->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(encoder, codec, nullptr) < 0) return false;
        if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return false;
        // This is only a proposal: writing the header may change the stream's time base, so
        // encode() rescales each packet.
        stream->time_base = encoder->time_base;

        AVChannelLayout inputLayout{};
        av_channel_layout_default(&inputLayout, input.channelCount());
        const int made = swr_alloc_set_opts2(&converter, &encoder->ch_layout, encoder->sample_fmt, sampleRate,
                                             &inputLayout, inputFormat, input.sampleRate(), 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        if (made < 0 || swr_init(converter) < 0) return false;
        // The size is only a start, since av_audio_fifo_write() enlarges the fifo when needed.
        fifo = av_audio_fifo_alloc(encoder->sample_fmt, 1, std::max(1, encoder->frame_size));
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!fifo || !frame || !packet) return false;

        // The file is created only now, so an unsupported input format or a failed encoder set-up
        // leaves none behind.
        if (avio_open(&container->pb, file.constData(), AVIO_FLAG_WRITE) < 0) return false;
        if (avformat_write_header(container, nullptr) < 0) return false;
        bytesPerFrame = input.bytesPerFrame();
        inputRate = input.sampleRate();
        return true;
    }

    // Sends `input` (null: the end) to the encoder and writes the packets it gives back.
    bool encode(AVFrame* input) {
        if (avcodec_send_frame(encoder, input) < 0) return false;
        // One frame may yield no packet or several. Reading until the encoder asks for more input
        // (EAGAIN) keeps it ready for the next frame; after the null frame the loop ends with
        // AVERROR_EOF.
        for (;;) {
            const int received = avcodec_receive_packet(encoder, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves `packet` blank for the next round.
            if (av_interleaved_write_frame(container, packet) < 0) return false;
        }
    }

    // Converts `count` input frames at `data` (null: what the converter still holds) into the fifo.
    bool convert(const uint8_t* data, int count) {
        // An upper bound that includes samples held back by earlier calls; the real number comes
        // from swr_convert() and may be smaller.
        const int room = swr_get_out_samples(converter, count);
        if (room < 0) return false;
        if (room == 0) return true;
        uint8_t** out = nullptr;
        if (av_samples_alloc_array_and_samples(&out, nullptr, 1, room, encoder->sample_fmt, 0) < 0) return false;
        const uint8_t* in[] = {data};
        const int converted = swr_convert(converter, out, room, data ? in : nullptr, count);
        const bool ok =
            converted >= 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), converted) == converted;
        // The samples and the array of plane pointers are two allocations, both released whether
        // or not the conversion worked.
        av_freep(&out[0]);
        av_freep(&out);
        return ok;
    }

    // Encodes the whole frames waiting in the fifo; with `all`, the last partial frame too.
    bool drain(bool all) {
        const int frameSize = encoder->frame_size;
        // With a frame size of 1024 and 2500 samples waiting, two frames are encoded and 452
        // samples stay for the next write. With `all` these go out as a short frame, which the
        // encoder accepts only as the last one.
        while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(av_audio_fifo_size(fifo), frameSize);
            // The encoder may still refer to the previous buffer, so the frame drops it and gets a
            // new one. This also resets the fields, which are therefore set again each time.
            av_frame_unref(frame);
            frame->nb_samples = count;
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0) return false;
            if (av_frame_get_buffer(frame, 0) < 0) return false;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) < count) return false;
            // Counted in samples, as the encoder's time base is 1/44100: 0, 1024, 2048 and so on.
            frame->pts = nextPts;
            nextPts += count;
            if (!encode(frame)) return false;
        }
        return true;
    }
};

AacFileWriter::AacFileWriter() = default;

AacFileWriter::~AacFileWriter() = default;

bool AacFileWriter::open(const QString& path, const QAudioFormat& input) {
    // Opening again starts with fresh counters and flags and frees the previous file's objects.
    parts_ = std::make_unique<Parts>();
    parts_->failed = !parts_->open(path, input);
    return !parts_->failed;
}

bool AacFileWriter::write(const char* data, qsizetype bytes) {
    Parts* p = parts_.get();
    if (!p || p->failed || p->finished) return false;
    QByteArray joined;
    if (!p->partial.isEmpty()) {
        // `joined` must live until the end of the method, because `data` points into it from here
        // on.
        joined = p->partial + QByteArray::fromRawData(data, bytes);
        p->partial.clear();
        data = joined.constData();
        bytes = joined.size();
    }
    const qsizetype frames = bytes / p->bytesPerFrame;
    const qsizetype whole = frames * p->bytesPerFrame;
    // With 4 bytes per frame, a write of 10 bytes converts 2 frames and keeps 2 bytes; a following
    // write of 6 then makes 8 bytes, again 2 whole frames.
    if (whole < bytes) p->partial = QByteArray(data + whole, bytes - whole);
    if (frames == 0) return true;
    p->inputFrames += frames;
    if (!p->convert(reinterpret_cast<const uint8_t*>(data), int(frames)) || !p->drain(false)) p->failed = true;
    return !p->failed;
}

bool AacFileWriter::finish() {
    Parts* p = parts_.get();
    if (!p || p->finished) return false;
    // Set before anything can fail, so that a second call returns false and never touches the
    // closed file.
    p->finished = true;
    if (p->failed) return false;
    // The order follows the samples: the converter's rest goes into the fifo, the fifo's rest into
    // the encoder, and the null frame then brings out the encoder's last packets.
    const bool encoded = p->convert(nullptr, 0) && p->drain(true) && p->encode(nullptr);
    const bool ended = encoded && av_write_trailer(p->container) >= 0;
    // Closed even when encoding failed; the result counts because buffered data may be written
    // only now.
    const bool closed = avio_closep(&p->container->pb) >= 0;
    return ended && closed;
}

double AacFileWriter::seconds() const {
    // Measured on the input side: 24000 frames at 48000 Hz give 0.5. Bytes of an incomplete frame
    // do not count, and without a successful open() the result is 0.
    return parts_ && parts_->inputRate > 0 ? double(parts_->inputFrames) / parts_->inputRate : 0.0;
}

}  // namespace tavlin
