#include "readers/modules/media_decoder_module.h"

#include "core/content_file.h"
#include "readers/modules/container_checksums.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrel {
namespace {

// What one frame may claim before anything is allocated for it: 64 million
// pixels is an 8192 x 8192 picture (8K video fits), four million samples per
// channel and frame is far beyond any real codec's frame, and a packet over
// 64 MiB is no packet of a real stream. Frame threading keeps about one frame
// per thread in flight, so memory stays a few frames' worth.
constexpr std::int64_t MAX_PIXELS = std::int64_t{8192} * 8192;
constexpr std::int64_t MAX_SAMPLES = std::int64_t{1} << 22;
constexpr int MAX_PACKET_BYTES = 64 * 1024 * 1024;
constexpr int IO_BUFFER_BYTES = 64 * 1024;
// Strict detection as `ffmpeg -xerror` with `-err_detect explode` sees it:
// frame CRCs (FLAC, MP3 with CRC, Ogg pages), bitstream and buffer errors,
// and any of them ends decoding instead of being concealed.
constexpr int ERROR_DETECTION = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
// A stream counts as cut short when it ends this much before the length its
// header declares: half a second or 5 %, whichever is more, so rounding in
// headers and encoder padding never count.
constexpr double SHORTFALL_SECONDS = 0.5;
constexpr double SHORTFALL_SHARE = 0.05;
// The largest Ogg page is 65 307 bytes; the last one lies within this tail.
constexpr std::int64_t OGG_TAIL_BYTES = 65536 + 1024;
// Progress is reported each time this much more media has been decoded.
constexpr double PROGRESS_STEP_SECONDS = 0.5;

// The first error message the library logs for one demuxer or decoder. The
// contexts point to it through their `opaque` field, which libavcodec copies
// into the contexts of its frame threads, so messages from those threads
// land here too (hence the lock).
class LogCapture {
public:
    void note(const char* text)
    {
        std::lock_guard lock(mutex_);
        if (!first_.empty())
            return;
        first_ = text;
        while (!first_.empty() && (first_.back() == '\n' || first_.back() == ' ' || first_.back() == '\r'))
            first_.pop_back();
    }
    std::string first() const
    {
        std::lock_guard lock(mutex_);
        return first_;
    }

private:
    mutable std::mutex mutex_;
    std::string first_;
};

// Nothing from the library reaches the console: messages of contexts that
// carry a capture are kept for the verdict, everything else is dropped.
void log_sink(void* object, int level, const char* format, std::va_list arguments)
{
    if (level > AV_LOG_ERROR || object == nullptr)
        return;
    const AVClass* kind = *static_cast<const AVClass**>(object);
    void* capture = nullptr;
    if (kind == avcodec_get_class())
        capture = static_cast<AVCodecContext*>(object)->opaque;
    else if (kind == avformat_get_class())
        capture = static_cast<AVFormatContext*>(object)->opaque;
    if (capture == nullptr)
        return;
    std::array<char, 1024> text{};
    std::vsnprintf(text.data(), text.size(), format, arguments);
    static_cast<LogCapture*>(capture)->note(text.data());
}

void silence_library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(log_sink);
    });
}

// The detection flags one decoder gets. MPEG-1 and MPEG-2 video lose the
// bitstream flag: a constant-bit-rate encoder fills every picture up to its
// share of the rate with zero bytes after the last slice (HDV, XDCAM and IMX
// cameras all do, and so does libavcodec's own encoder), stuffing that the
// standard allows, and with that flag the decoder refuses any such picture.
// Without it a slice that ends early or late, any bit but zero after the
// last slice and every damaged macroblock are still errors.
int error_detection_for(AVCodecID codec)
{
    if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO)
        return ERROR_DETECTION & ~AV_EF_BITSTREAM;
    return ERROR_DETECTION;
}

// Codecs whose every byte value is a valid sample or pixel: PCM in all its
// layouts and raw video. Decoding them proves the layout, not the values.
bool carries_raw_values(AVCodecID codec)
{
    if (codec >= AV_CODEC_ID_PCM_S16LE && codec < AV_CODEC_ID_ADPCM_IMA_QT)
        return true;
    return codec == AV_CODEC_ID_RAWVIDEO || codec == AV_CODEC_ID_V210 || codec == AV_CODEC_ID_V308 ||
           codec == AV_CODEC_ID_V408 || codec == AV_CODEC_ID_V410 || codec == AV_CODEC_ID_BITPACKED;
}

std::string error_text(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// "00:00:03.20"
std::string clock_text(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const auto centiseconds = static_cast<std::int64_t>(seconds * 100 + 0.5);
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld.%02lld",
                  static_cast<long long>(centiseconds / 360000), static_cast<long long>(centiseconds / 6000 % 60),
                  static_cast<long long>(centiseconds / 100 % 60), static_cast<long long>(centiseconds % 100));
    return text.data();
}

// The file as libavformat reads it: only through this descriptor.
struct Source {
    int descriptor;
    std::int64_t size;
    ContentFile* file;
};

int read_source(void* opaque, std::uint8_t* buffer, int size)
{
    const auto* source = static_cast<const Source*>(opaque);
    try {
        const std::size_t got = source->file->read(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size));
        return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
    } catch (const std::system_error& failure) {
        return AVERROR(failure.code().value());
    }
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence)
{
    const auto* source = static_cast<const Source*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0)
        return source->size;
    const off_t at = ::lseek(source->descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// Demuxers that name other files (HLS, concat, DASH, reference movies) ask
// for them here; none is opened.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

struct IoFree {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatFree {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct Md5Free {
    void operator()(AVMD5* md5) const { av_free(md5); }
};

// FLAC's STREAMINFO ends in the MD5 of the decoded samples, interleaved,
// little-endian, each in as many bytes as its bit depth needs; all zero
// means the encoder left it out.
struct FlacSignature {
    std::array<std::uint8_t, 16> expected{};
    int bits = 0;
    std::unique_ptr<AVMD5, Md5Free> md5;
    std::vector<std::uint8_t> scratch;
};

std::unique_ptr<FlacSignature> flac_signature(const AVCodecParameters& parameters)
{
    if (parameters.codec_id != AV_CODEC_ID_FLAC || parameters.extradata == nullptr)
        return nullptr;
    const std::uint8_t* info = parameters.extradata;
    int size = parameters.extradata_size;
    if (size >= 42 && std::memcmp(info, "fLaC", 4) == 0) {  // whole header, as in Matroska or MP4
        info += 8;
        size -= 8;
    }
    if (size < 34)
        return nullptr;
    auto signature = std::make_unique<FlacSignature>();
    std::copy(info + 18, info + 34, signature->expected.begin());
    if (std::all_of(signature->expected.begin(), signature->expected.end(), [](std::uint8_t b) { return b == 0; }))
        return nullptr;
    signature->bits = (((info[12] & 1) << 4) | (info[13] >> 4)) + 1;
    signature->md5.reset(av_md5_alloc());
    if (!signature->md5)
        throw std::bad_alloc();
    av_md5_init(signature->md5.get());
    return signature;
}

// libavcodec's FLAC decoder hands out 16- or 32-bit samples shifted to the
// top of the word; the signature is over the samples at their own depth.
void add_to_signature(FlacSignature& signature, const AVFrame& frame)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int width = av_get_bytes_per_sample(format);
    if (width != 2 && width != 4)
        throw std::runtime_error("unexpected FLAC sample format");
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    const int shift = width * 8 - signature.bits;
    const int out_width = (signature.bits + 7) / 8;
    signature.scratch.resize(static_cast<std::size_t>(frame.nb_samples) * channels * out_width);
    std::uint8_t* out = signature.scratch.data();
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            std::int32_t value;
            const std::size_t at = planar ? static_cast<std::size_t>(i) : static_cast<std::size_t>(i) * channels + c;
            const std::uint8_t* plane = frame.extended_data[planar ? c : 0];
            if (width == 2)
                value = reinterpret_cast<const std::int16_t*>(plane)[at];
            else
                value = reinterpret_cast<const std::int32_t*>(plane)[at];
            value >>= shift;
            for (int b = 0; b < out_width; ++b)
                *out++ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
        }
    }
    av_md5_update(signature.md5.get(), signature.scratch.data(), signature.scratch.size());
}

struct StreamDecoder {
    int index = 0;
    std::int64_t declared = AV_NOPTS_VALUE;  // the duration the headers give, in time_base
    std::int64_t end = AV_NOPTS_VALUE;       // the latest packet end read, in time_base
    std::string name;  // "Audio stream 1"
    bool audio = false;
    AVRational time_base{};
    std::int64_t start = AV_NOPTS_VALUE;
    std::unique_ptr<LogCapture> log = std::make_unique<LogCapture>();
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<FlacSignature> signature;
    DecodedStream proved;
};

class Decoding {
public:
    Decoding(const std::string& path, const DecodeProgress& progress, ContentTap* tap)
        : file_(path, tap), progress_(progress)
    {
    }

    DecodedStreams run()
    {
        open_container();
        open_decoders();
        decode_packets();
        for (StreamDecoder& stream : streams_)
            flush(stream);
        for (StreamDecoder& stream : streams_) {
            check_signature(stream);
            check_length(stream);
        }
        check_ogg_ending();
        check_container_checksums();
        if (progress_)
            progress_(std::max(decoded_, total_), total_);
        return what_was_decoded();
    }

private:
    DecodedStreams what_was_decoded() const
    {
        DecodedStreams decoded;
        decoded.undecodable = undecodable_;
        // A length estimated from the bit rate is no length to measure by.
        if (format_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            decoded.duration = total_;
        decoded.container = format_->iformat->name;
        // The Ogg demuxer compares every page's CRC and logs a mismatch at
        // error level, which ends the decoding above like any other error.
        decoded.page_crcs = decoded.container == "ogg";
        decoded.elements = elements_;
        decoded.crc_elements = crc_elements_;
        decoded.data_md5_matched = data_md5_matched_;
        for (const StreamDecoder& stream : streams_) {
            ++(stream.audio ? decoded.audio : decoded.video);
            decoded.streams.push_back(stream.proved);
            decoded.seconds = std::max(decoded.seconds, span_of(stream));
        }
        return decoded;
    }

    // From the stream's first stamp to the end of its last packet.
    static double span_of(const StreamDecoder& stream)
    {
        if (stream.end == AV_NOPTS_VALUE)
            return 0;
        const double unit = av_q2d(stream.time_base);
        const double start = stream.start == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(stream.start) * unit;
        return std::max(0.0, static_cast<double>(stream.end) * unit - start);
    }

    [[noreturn]] void fail(const std::string& where, const std::string& library_text, int code) const
    {
        const std::string what = library_text.empty() ? error_text(code) : library_text;
        throw std::runtime_error(where + ": " + what + " at " + clock_text(decoded_));
    }

    void open_container()
    {
        struct stat status {};
        if (::fstat(file_.descriptor(), &status) != 0 || !S_ISREG(status.st_mode))
            throw std::runtime_error("Not a regular file; its content is not decoded.");
        source_ = {file_.descriptor(), static_cast<std::int64_t>(status.st_size), &file_};

        auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
        if (buffer == nullptr)
            throw std::bad_alloc();
        AVIOContext* io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, &source_, read_source, nullptr, seek_source);
        if (io == nullptr) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        io_.reset(io);

        AVFormatContext* format = avformat_alloc_context();
        if (format == nullptr)
            throw std::bad_alloc();
        format->pb = io_.get();
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->opaque = &container_log_;
        format->io_open = refuse_nested_open;
        format->error_recognition = ERROR_DETECTION;
        AVDictionary* options = nullptr;
        // Names no protocol, so no nested open can use one even if a demuxer
        // went around io_open.
        av_dict_set(&options, "protocol_whitelist", "none-at-all", 0);
        const int opened = avformat_open_input(&format, "", nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)  // the library has freed the context
            fail("Container", container_log_.first(), opened);
        format_.reset(format);
        // Fills in what the headers leave out (the parameters of a transport
        // stream); a failure here is no verdict, as for ffmpeg, unless the
        // demuxer itself reported an error.
        avformat_find_stream_info(format_.get(), nullptr);
        if (!container_log_.first().empty())
            fail("Container", container_log_.first(), AVERROR_INVALIDDATA);
        if (format_->duration > 0)
            total_ = static_cast<double>(format_->duration) / AV_TIME_BASE;
    }

    void open_decoders()
    {
        decoder_of_.assign(format_->nb_streams, -1);
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            AVStream* stream = format_->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
            if ((type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) || codec == nullptr) {
                if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) &&
                    (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
                    ++undecodable_;
                stream->discard = AVDISCARD_ALL;
                continue;
            }
            StreamDecoder& decoder = streams_.emplace_back();
            decoder.index = static_cast<int>(i);
            decoder.name = std::string(type == AVMEDIA_TYPE_AUDIO ? "Audio" : "Video") + " stream " + std::to_string(i);
            decoder.audio = type == AVMEDIA_TYPE_AUDIO;
            decoder.time_base = stream->time_base;
            decoder.start = stream->start_time;
            if (format_->duration_estimation_method == AVFMT_DURATION_FROM_STREAM)
                decoder.declared = stream->duration;
            decoder.codec.reset(avcodec_alloc_context3(codec));
            if (!decoder.codec)
                throw std::bad_alloc();
            AVCodecContext* context = decoder.codec.get();
            int result = avcodec_parameters_to_context(context, stream->codecpar);
            if (result < 0)
                fail(decoder.name, {}, result);
            context->opaque = decoder.log.get();
            context->pkt_timebase = stream->time_base;
            context->err_recognition = error_detection_for(stream->codecpar->codec_id);
            context->thread_count = 0;  // as many as the decoder can use
            context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            context->max_pixels = MAX_PIXELS;
            context->max_samples = MAX_SAMPLES;
            result = avcodec_open2(context, codec, nullptr);
            if (result < 0)
                fail(decoder.name, decoder.log->first(), result);
            decoder.signature = flac_signature(*stream->codecpar);
            decoder.proved.audio = decoder.audio;
            decoder.proved.codec = avcodec_get_name(stream->codecpar->codec_id);
            decoder.proved.raw = carries_raw_values(stream->codecpar->codec_id);
            decoder_of_[i] = static_cast<int>(streams_.size() - 1);
        }
    }

    double seconds_of(const StreamDecoder& stream, const AVPacket& packet) const
    {
        std::int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (stamp == AV_NOPTS_VALUE)
            return decoded_;
        if (stream.start != AV_NOPTS_VALUE)
            stamp -= stream.start;
        return static_cast<double>(stamp) * av_q2d(stream.time_base);
    }

    void decode_packets()
    {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet || !frame_)
            throw std::bad_alloc();
        double reported = -PROGRESS_STEP_SECONDS;
        for (;;) {
            const int read = av_read_frame(format_.get(), packet.get());
            if (read == AVERROR_EOF) {
                check_matroska_ending();
                break;
            }
            if (read < 0)
                fail("Container", container_log_.first(), read);
            if (!container_log_.first().empty())
                fail("Container", container_log_.first(), AVERROR_INVALIDDATA);
            const int which = packet->stream_index < static_cast<int>(decoder_of_.size())
                                  ? decoder_of_[static_cast<std::size_t>(packet->stream_index)]
                                  : -1;
            if (which < 0) {
                av_packet_unref(packet.get());
                continue;
            }
            StreamDecoder& stream = streams_[static_cast<std::size_t>(which)];
            const double at = seconds_of(stream, *packet);
            const std::int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (stamp != AV_NOPTS_VALUE && (stream.end == AV_NOPTS_VALUE || stamp + packet->duration > stream.end))
                stream.end = stamp + packet->duration;
            if (std::isfinite(at) && at > decoded_)
                decoded_ = at;
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0)
                fail(stream.name, "corrupt packet", AVERROR_INVALIDDATA);
            if (packet->size > MAX_PACKET_BYTES)
                fail(stream.name, "packet of " + std::to_string(packet->size) + " bytes exceeds the limit",
                     AVERROR_INVALIDDATA);
            const int sent = avcodec_send_packet(stream.codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                fail(stream.name, stream.log->first(), sent);
            receive(stream);
            if (progress_ && decoded_ - reported >= PROGRESS_STEP_SECONDS) {
                reported = decoded_;
                progress_(decoded_, total_);
            }
        }
    }

    // The Matroska demuxer answers a broken element (a size that overruns
    // its cluster, a byte that starts no element) by logging it and skipping
    // to the next cluster it finds. Before another cluster the next packet
    // brings the message to light; in the last one the demuxer finds none,
    // reports a normal end, and what it logged is all that shows of the
    // damage. Only messages at error level count, the same ones that end
    // the decoding anywhere earlier in the file.
    void check_matroska_ending() const
    {
        if (std::strcmp(format_->iformat->name, "matroska,webm") == 0 && !container_log_.first().empty())
            fail("Container", container_log_.first(), AVERROR_INVALIDDATA);
    }

    void receive(StreamDecoder& stream)
    {
        for (;;) {
            const int got = avcodec_receive_frame(stream.codec.get(), frame_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                break;
            if (got < 0)
                fail(stream.name, stream.log->first(), got);
            const bool damaged = frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0;
            if (!damaged)
                ++stream.proved.frames;
            if (!damaged && stream.signature)
                add_to_signature(*stream.signature, *frame_);
            av_frame_unref(frame_.get());
            if (damaged)
                fail(stream.name, stream.log->first().empty() ? "corrupt decoded frame" : stream.log->first(),
                     AVERROR_INVALIDDATA);
        }
        if (!stream.log->first().empty())
            fail(stream.name, stream.log->first(), AVERROR_INVALIDDATA);
    }

    void flush(StreamDecoder& stream)
    {
        const int sent = avcodec_send_packet(stream.codec.get(), nullptr);
        if (sent < 0 && sent != AVERROR_EOF)
            fail(stream.name, stream.log->first(), sent);
        receive(stream);
    }

    void check_signature(StreamDecoder& stream) const
    {
        if (!stream.signature)
            return;
        std::array<std::uint8_t, 16> actual{};
        av_md5_final(stream.signature->md5.get(), actual.data());
        if (actual != stream.signature->expected)
            fail(stream.name, "decoded samples do not match the MD5 signature in STREAMINFO", AVERROR_INVALIDDATA);
        stream.proved.md5_matched = true;
    }

    // A stream whose header states its length (an MP3's Xing or Info frame,
    // FLAC's sample count, an MP4 track's duration) and that ends well
    // before it was cut short: every frame read may be sound, the rest is
    // missing. Lengths only estimated from the bit rate are not compared.
    void check_length(const StreamDecoder& stream) const
    {
        if (stream.declared == AV_NOPTS_VALUE || stream.declared <= 0 || stream.end == AV_NOPTS_VALUE)
            return;
        const double unit = av_q2d(stream.time_base);
        const double declared = static_cast<double>(stream.declared) * unit;
        const double start = stream.start == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(stream.start) * unit;
        const double ended = static_cast<double>(stream.end) * unit - start;
        if (ended < declared - std::max(SHORTFALL_SECONDS, declared * SHORTFALL_SHARE))
            throw std::runtime_error(stream.name + ": the stream ends at " + clock_text(ended) +
                                     " but its header declares " + clock_text(declared));
    }

    // An Ogg stream ends with a page marked end-of-stream; a file cut short
    // ends inside a page or on one without the mark. The demuxer takes
    // either as a normal end, so the last page is looked at here.
    void check_ogg_ending() const
    {
        if (std::strcmp(format_->iformat->name, "ogg") != 0 || source_.size < 27)
            return;
        const std::int64_t tail = std::min<std::int64_t>(source_.size, OGG_TAIL_BYTES);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
        if (::pread(source_.descriptor, bytes.data(), bytes.size(), source_.size - tail) != static_cast<ssize_t>(tail))
            return;
        // The last page that begins in the tail and is whole decides.
        for (std::size_t at = bytes.size() - 27 + 1; at-- > 0;) {
            if (std::memcmp(&bytes[at], "OggS", 4) != 0 || bytes[at + 4] != 0)
                continue;
            const std::size_t segments = bytes[at + 26];
            if (at + 27 + segments > bytes.size())
                continue;
            std::size_t length = 27 + segments;
            for (std::size_t i = 0; i < segments; ++i)
                length += bytes[at + 27 + i];
            if (at + length != bytes.size())
                break;  // not the page that ends the file
            if ((bytes[at + 5] & 0x04) != 0)
                return;  // end of stream
            throw std::runtime_error("Container: the last Ogg page carries no end-of-stream mark; the file is cut short at " +
                                     clock_text(decoded_));
        }
        throw std::runtime_error("Container: the file ends inside an Ogg page; it is cut short at " +
                                 clock_text(decoded_));
    }

    // The checksums the demuxers leave unread, compared once the streams
    // decoded cleanly.
    void check_container_checksums()
    {
        if (std::strcmp(format_->iformat->name, "matroska,webm") == 0) {
            const MatroskaCrcs crcs = check_matroska_crcs(source_.descriptor, source_.size);
            elements_ = crcs.elements;
            crc_elements_ = crcs.crc_elements;
        }
        if (std::strcmp(format_->iformat->name, "wav") == 0)
            data_md5_matched_ = check_wav_md5(source_.descriptor, source_.size);
    }

    ContentFile file_;
    const DecodeProgress& progress_;
    Source source_{};
    LogCapture container_log_;
    std::unique_ptr<AVIOContext, IoFree> io_;
    std::unique_ptr<AVFormatContext, FormatFree> format_;
    std::vector<StreamDecoder> streams_;
    std::vector<int> decoder_of_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    unsigned undecodable_ = 0;
    std::uint64_t elements_ = 0;
    std::uint64_t crc_elements_ = 0;
    bool data_md5_matched_ = false;
    double decoded_ = 0;
    double total_ = 0;
};

DecodedStreams decode_with_libav(const std::string& path, const DecodeProgress& progress, ContentTap* tap)
{
    silence_library();
    return Decoding(path, progress, tap).run();
}

}  // namespace
}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) const tavrel::MediaDecoderModule* tavrel_media_decoder_module()
{
    static constexpr tavrel::MediaDecoderModule module{tavrel::decode_with_libav};
    return &module;
}
