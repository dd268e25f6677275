#include "platform/movie/movie_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/movie/movie_library.h"

namespace platform {

namespace {

// Damaged movies make the libraries log on almost every frame; failures
// reach the caller through our own answers instead.
void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_PANIC); });
}

// The most sound frames one decoded block may turn into (about 95 s): a
// hostile rate cannot make a block of unbounded size.
constexpr int maxConvertedFrames = 1 << 22;

}  // namespace

// A demuxer reading through our own callbacks over a ByteSource.
class MovieInput {
public:
    static std::unique_ptr<MovieInput> open(ByteSource* bytes) {
        quietLibraries();
        if (!bytes) return nullptr;
        std::unique_ptr<MovieInput> in(new MovieInput(bytes));
        constexpr int bufferSize = 32768;
        auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
        if (!buffer) return nullptr;
        in->io_ = avio_alloc_context(buffer, bufferSize, 0, in.get(), &readBytes, nullptr, &seekBytes);
        if (!in->io_) {
            av_free(buffer);
            return nullptr;
        }
        AVFormatContext* f = avformat_alloc_context();
        if (!f) return nullptr;
        f->pb = in->io_;
        f->flags |= AVFMT_FLAG_CUSTOM_IO;
        f->io_open = &refuseOpen;
        // Frees the context itself when it fails.
        if (avformat_open_input(&f, nullptr, nullptr, nullptr) < 0) return nullptr;
        in->format = f;
        if (avformat_find_stream_info(f, nullptr) < 0) return nullptr;
        return in;
    }

    ~MovieInput() {
        if (format) avformat_close_input(&format);
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    // The best stream of the type and its decoder, every other stream
    // discarded; -1 when there is none.
    int pick(AVMediaType type, const AVCodec** decoder) {
        const int s = av_find_best_stream(format, type, -1, -1, decoder, 0);
        if (s < 0 || !*decoder) return -1;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != s) format->streams[i]->discard = AVDISCARD_ALL;
        return s;
    }

    // The next packet of the stream into packet; false at the end or on a
    // read error.
    bool next(int stream, AVPacket* packet) {
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) return true;
            av_packet_unref(packet);
        }
        return false;
    }

    AVFormatContext* format = nullptr;

private:
    explicit MovieInput(ByteSource* bytes) : bytes_(bytes) {}

    static int readBytes(void* opaque, uint8_t* buffer, int size) {
        auto* in = static_cast<MovieInput*>(opaque);
        const uint64_t total = in->bytes_->size();
        if (in->position_ >= total) return AVERROR_EOF;
        const size_t n = size_t(std::min<uint64_t>(uint64_t(std::max(size, 0)), total - in->position_));
        if (n == 0) return AVERROR_EOF;
        if (!in->bytes_->readAt(in->position_, buffer, n)) return AVERROR(EIO);
        in->position_ += n;
        return int(n);
    }

    static int64_t seekBytes(void* opaque, int64_t offset, int whence) {
        auto* in = static_cast<MovieInput*>(opaque);
        const int64_t total = int64_t(in->bytes_->size());
        if (whence & AVSEEK_SIZE) return total;
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: base = 0; break;
            case SEEK_CUR: base = int64_t(in->position_); break;
            case SEEK_END: base = total; break;
            default: return AVERROR(EINVAL);
        }
        if (offset < -base || offset > total - base) return AVERROR(EINVAL);
        in->position_ = uint64_t(base + offset);
        return base + offset;
    }

    // No other file or URL is ever opened on a movie's behalf.
    static int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(EPERM);
    }

    ByteSource* bytes_;
    uint64_t position_ = 0;
    AVIOContext* io_ = nullptr;
};

namespace {

// A decoder for the stream of the input, single-threaded so that a frame
// comes out for each packet that goes in.
AVCodecContext* openDecoder(AVFormatContext* format, int stream, const AVCodec* decoder) {
    AVCodecContext* c = avcodec_alloc_context3(decoder);
    if (!c) return nullptr;
    if (avcodec_parameters_to_context(c, format->streams[stream]->codecpar) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    c->thread_count = 1;
    c->max_pixels = int64_t(maxMovieDimension) * maxMovieDimension;
    if (avcodec_open2(c, decoder, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

}  // namespace

// ---- Pictures

struct MovieVideo::Codec {
    ~Codec() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
    AVCodecContext* context = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
};

MovieVideo::~MovieVideo() {
    codec_.reset();
    input_.reset();
}

std::unique_ptr<MovieVideo> MovieVideo::open(std::unique_ptr<ByteSource> bytes, std::string* error) {
    std::unique_ptr<MovieVideo> v(new MovieVideo);
    v->bytes_ = std::move(bytes);
    v->input_ = MovieInput::open(v->bytes_.get());
    if (!v->input_) {
        *error = "no movie that can be read";
        return nullptr;
    }
    AVFormatContext* f = v->input_->format;
    // Whether there is sound is asked before the picture track is picked,
    // which discards every other stream.
    const AVCodec* soundDecoder = nullptr;
    v->hasSound_ = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, &soundDecoder, 0) >= 0 && soundDecoder;
    const AVCodec* decoder = nullptr;
    v->stream_ = v->input_->pick(AVMEDIA_TYPE_VIDEO, &decoder);
    if (v->stream_ < 0) {
        *error = "no picture track that can be decoded";
        return nullptr;
    }
    AVStream* st = f->streams[v->stream_];
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0 || uint32_t(w) > maxMovieDimension || uint32_t(h) > maxMovieDimension) {
        *error = "picture size out of range";
        return nullptr;
    }
    v->width_ = uint32_t(w);
    v->height_ = uint32_t(h);
    // Between a frame every ten seconds and a thousand a second.
    const AVRational r = av_guess_frame_rate(f, st, nullptr);
    if (r.num > 0 && r.den > 0 && int64_t(r.num) <= int64_t(r.den) * 1000 && int64_t(r.num) * 10 >= r.den) {
        int num = 0, den = 0;
        av_reduce(&num, &den, r.num, r.den, 1000000);
        if (num > 0 && den > 0) {
            v->rate_ = uint32_t(num);
            v->rateDiv_ = uint32_t(den);
        }
    }
    v->codec_ = std::make_unique<Codec>();
    if (!v->codec_->frame || !v->codec_->packet) {
        *error = "out of memory";
        return nullptr;
    }
    v->codec_->context = openDecoder(f, v->stream_, decoder);
    if (!v->codec_->context) {
        *error = "the picture decoder cannot be opened";
        return nullptr;
    }
    return v;
}

uint32_t MovieVideo::countFrames() {
    uint32_t n = 0;
    while (n < UINT32_MAX && input_->next(stream_, codec_->packet)) {
        av_packet_unref(codec_->packet);
        ++n;
    }
    return n;
}

bool MovieVideo::readPacket() { return input_->next(stream_, codec_->packet); }

bool MovieVideo::decodeNext(MoviePicture& out) {
    if (out.width() != width_ || out.height() != height_) return false;
    Codec& c = *codec_;
    for (;;) {
        int r = avcodec_receive_frame(c.context, c.frame);
        if (r == 0) break;
        if (r != AVERROR(EAGAIN) || flushed_) return false;
        if (!readPacket()) {
            // The end: what the decoder still holds comes out now.
            avcodec_send_packet(c.context, nullptr);
            flushed_ = true;
            continue;
        }
        r = avcodec_send_packet(c.context, c.packet);
        av_packet_unref(c.packet);
        if (r < 0) return false;  // this frame is damaged
    }
    AVFrame* f = c.frame;
    bool ok = false;
    bool alpha = false;
    if (f->width > 0 && f->height > 0) {
        // Converted straight into the picture, whose padded, aligned rows
        // take the scaler's vector writes.
        c.scaler = sws_getCachedContext(c.scaler, f->width, f->height, AVPixelFormat(f->format), int(width_),
                                        int(height_), AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_FULL_CHR_H_INT, nullptr,
                                        nullptr, nullptr);
        if (c.scaler) {
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.row(0)), nullptr, nullptr, nullptr};
            const int strides[4] = {int(out.stride() * 4), 0, 0, 0};
            ok = sws_scale(c.scaler, f->data, f->linesize, 0, f->height, planes, strides) > 0;
        }
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
        alpha = !d || (d->flags & AV_PIX_FMT_FLAG_ALPHA);
    }
    av_frame_unref(f);
    if (!ok) return false;
    // A track without alpha converts to opaque pixels; one with alpha is
    // made opaque, as the screen takes no alpha.
    if (alpha)
        for (uint32_t y = 0; y < height_; ++y) {
            uint32_t* row = out.row(y);
            for (uint32_t x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
        }
    return true;
}

// ---- Sound

struct MovieSound::Codec {
    ~Codec() {
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
    AVCodecContext* context = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwrContext* resampler = nullptr;
    // What the resampler was set up for.
    AVChannelLayout inLayout{};
    int inFormat = -1, inRate = 0;
    bool flushed = false, drained = false;
    int errors = 0;  // decoding errors in a row
    std::vector<int16_t> pending;  // converted frames, interleaved stereo
    size_t pendingAt = 0;          // samples of pending handed out
};

MovieSound::~MovieSound() {
    codec_.reset();
    input_.reset();
}

std::unique_ptr<MovieSound> MovieSound::open(std::unique_ptr<ByteSource> bytes) {
    std::unique_ptr<MovieSound> s(new MovieSound);
    s->rate_ = movieSoundRate;
    s->channels_ = 2;
    s->bytes_ = std::move(bytes);
    if (!s->start()) return nullptr;
    return s;
}

bool MovieSound::start() {
    codec_.reset();
    input_.reset();
    touched_ = false;
    ended_ = false;
    input_ = MovieInput::open(bytes_.get());
    if (!input_) return false;
    const AVCodec* decoder = nullptr;
    stream_ = input_->pick(AVMEDIA_TYPE_AUDIO, &decoder);
    if (stream_ < 0) return false;
    codec_ = std::make_unique<Codec>();
    if (!codec_->frame || !codec_->packet) return false;
    codec_->context = openDecoder(input_->format, stream_, decoder);
    return codec_->context != nullptr;
}

bool MovieSound::rewind() { return !touched_ || start(); }

size_t MovieSound::read(int16_t* out, size_t frames) {
    touched_ = true;
    if (!codec_) return 0;
    Codec& c = *codec_;
    size_t got = 0;
    while (got < frames) {
        if (c.pendingAt == c.pending.size()) {
            c.pending.clear();
            c.pendingAt = 0;
            if (ended_ || !refill()) {
                ended_ = true;
                break;
            }
            continue;
        }
        const size_t n = std::min(frames - got, (c.pending.size() - c.pendingAt) / 2);
        std::copy_n(c.pending.begin() + ptrdiff_t(c.pendingAt), n * 2, out + got * 2);
        c.pendingAt += n * 2;
        got += n;
    }
    return got;
}

namespace {

// Appends what the resampler gives for `samples` input frames (null input:
// what it still holds) to the pending frames.
void convertInto(SwrContext* resampler, const uint8_t** input, int samples, std::vector<int16_t>* pending) {
    const int room = swr_get_out_samples(resampler, samples);
    if (room <= 0 || room > maxConvertedFrames) return;
    const size_t at = pending->size();
    pending->resize(at + size_t(room) * 2);
    auto* target = reinterpret_cast<uint8_t*>(pending->data() + at);
    const int n = swr_convert(resampler, &target, room, input, samples);
    pending->resize(at + size_t(std::max(n, 0)) * 2);
}

}  // namespace

bool MovieSound::refill() {
    Codec& c = *codec_;
    for (;;) {
        int r = avcodec_receive_frame(c.context, c.frame);
        if (r == 0) {
            c.errors = 0;
            AVFrame* f = c.frame;
            const int channels = f->ch_layout.nb_channels;
            const bool usable = f->nb_samples > 0 && f->sample_rate >= 1000 && f->sample_rate <= 768000 &&
                                channels >= 1 && channels <= 64 && f->format >= 0 && f->format < AV_SAMPLE_FMT_NB;
            if (usable) {
                AVChannelLayout layout{};
                if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&layout, channels);
                else
                    av_channel_layout_copy(&layout, &f->ch_layout);
                // A track may change its format; the resampler follows.
                if (!c.resampler || c.inFormat != f->format || c.inRate != f->sample_rate ||
                    av_channel_layout_compare(&c.inLayout, &layout) != 0) {
                    swr_free(&c.resampler);
                    AVChannelLayout stereo{};
                    av_channel_layout_default(&stereo, 2);
                    const bool ready = swr_alloc_set_opts2(&c.resampler, &stereo, AV_SAMPLE_FMT_S16,
                                                           int(movieSoundRate), &layout, AVSampleFormat(f->format),
                                                           f->sample_rate, 0, nullptr) >= 0;
                    // Mono goes to both sides at its own level.
                    static const double both[2] = {1.0, 1.0};
                    if (ready && channels == 1) swr_set_matrix(c.resampler, both, 1);
                    if (!ready || swr_init(c.resampler) < 0)
                        swr_free(&c.resampler);
                    av_channel_layout_uninit(&c.inLayout);
                    av_channel_layout_copy(&c.inLayout, &layout);
                    c.inFormat = f->format;
                    c.inRate = f->sample_rate;
                }
                av_channel_layout_uninit(&layout);
                if (c.resampler)
                    convertInto(c.resampler, const_cast<const uint8_t**>(f->extended_data), f->nb_samples,
                                &c.pending);
            }
            av_frame_unref(f);
            if (!c.pending.empty()) return true;
            continue;
        }
        // A decoding error drops what failed; a decoder that keeps failing
        // ends the track.
        const bool damaged = r != AVERROR(EAGAIN) && r != AVERROR_EOF;
        if ((r == AVERROR(EAGAIN) || (damaged && ++c.errors < 64)) && !c.flushed) {
            if (!input_->next(stream_, c.packet)) {
                avcodec_send_packet(c.context, nullptr);
                c.flushed = true;
                continue;
            }
            // A damaged packet is dropped; the track goes on.
            avcodec_send_packet(c.context, c.packet);
            av_packet_unref(c.packet);
            continue;
        }
        // The end of the track: the resampler's tail, once.
        if (c.resampler && !c.drained) convertInto(c.resampler, nullptr, 0, &c.pending);
        c.drained = true;
        return !c.pending.empty();
    }
}

}  // namespace platform
