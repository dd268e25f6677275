/*
 * Builds whole movie files in memory from pictures and interleaved 16-bit sound, and computes the
 * test pictures with integer arithmetic so that equal arguments give equal pixels. Data runs from
 * a Movie through one encoder per track into a muxer, whose output lands in a byte vector through
 * custom I/O callbacks. The order of calls is fixed: both streams must exist before the header is
 * written, frames follow in time order, then each encoder is drained, and the trailer comes last.
 * A failure at any stage makes the result an empty vector, not a partial file.
 */
#include "tools/movie/movie_fixtures.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace movie_fixtures {

namespace {

// Each channel is cut to its low byte, so a sum that runs past 255 wraps inside its own channel
// and cannot spill into the next one: 30 + 226 gives blue 0.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }

// 0..255 and back down, so that drifting values never jump.
uint32_t triangle(uint32_t v) { return v % 512 < 256 ? v % 256 : 255 - v % 256; }

// The muxer writes into a growing, seekable byte vector.
struct Output {
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    static int write(void* opaque, uint8_t* data, int size) {
        auto* o = static_cast<Output*>(opaque);
        // After a seek back this overwrites bytes in place, which is how a muxer patches sizes it
        // did not know earlier. The vector grows only when the write reaches past its end.
        const size_t end = size_t(o->position) + size_t(size);
        if (o->bytes.size() < end) o->bytes.resize(end);
        std::memcpy(o->bytes.data() + o->position, data, size_t(size));
        o->position = int64_t(end);
        return size;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* o = static_cast<Output*>(opaque);
        // AVSEEK_SIZE is a question, not a move: it answers the length and must leave the position
        // alone.
        if (whence & AVSEEK_SIZE) return int64_t(o->bytes.size());
        switch (whence & ~AVSEEK_FORCE) {
            case SEEK_SET: o->position = offset; break;
            case SEEK_CUR: o->position += offset; break;
            case SEEK_END: o->position = int64_t(o->bytes.size()) + offset; break;
            default: return -1;
        }
        return o->position;
    }
};

// One encoder and its stream.
struct Track {
    // The free functions accept null pointers, so a track that was opened halfway, or not at all,
    // can be destroyed too. The stream is not freed here because it belongs to the format context.
    ~Track() {
        avcodec_free_context(&codec);
        av_frame_free(&frame);
    }
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
};

// Sends a frame (null: the end) and writes every packet that comes out.
bool send(AVFormatContext* out, Track& t, const AVFrame* frame) {
    // One frame may yield no packet or several, so the loop runs until the encoder asks for more
    // input (EAGAIN) or is drained (EOF). Emptying it each time also keeps it ready to take the
    // next frame.
    if (avcodec_send_frame(t.codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(t.codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            ok = false;
            break;
        }
        // The encoder counts in its own time base, but the muxer may have chosen another while
        // writing the header. Matroska counts milliseconds, so picture 3 at 15 per second goes
        // from 3 to 200.
        av_packet_rescale_ts(packet, t.codec->time_base, t.stream->time_base);
        packet->stream_index = t.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round. After a failed write the loop still empties the encoder, and the
        // failure is kept in ok.
        if (av_interleaved_write_frame(out, packet) < 0) ok = false;
    }
    av_packet_free(&packet);
    return ok;
}

bool openTrack(AVFormatContext* out, Track& t, const AVCodec* encoder, bool bitExact) {
    if (!encoder) return false;
    // With one thread, the way the work is split cannot depend on the number of processor cores.
    t.codec->thread_count = 1;
    if (bitExact) t.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // Such containers keep the codec's setup data in their own header. The flag has to be set
    // before avcodec_open2, which produces that data, and the parameters are copied to the stream
    // only afterwards.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(t.codec, encoder, nullptr) < 0) return false;
    t.stream = avformat_new_stream(out, nullptr);
    if (!t.stream || avcodec_parameters_from_context(t.stream->codecpar, t.codec) < 0) return false;
    t.stream->time_base = t.codec->time_base;
    t.frame = av_frame_alloc();
    return t.frame != nullptr;
}

bool encodeInto(const Movie& m, AVFormatContext* out) {
    const bool lossless = m.codec == Codec::lossless;
    const uint32_t w = m.frames[0].width, h = m.frames[0].height;
    Track video;
    const AVCodec* videoEncoder = avcodec_find_encoder(lossless ? AV_CODEC_ID_UTVIDEO : AV_CODEC_ID_MPEG4);
    if (!videoEncoder || !(video.codec = avcodec_alloc_context3(videoEncoder))) return false;
    video.codec->width = int(w);
    video.codec->height = int(h);
    // The time base is the inverse of the frame rate, so one tick is one picture and a picture's
    // index serves as its timestamp.
    video.codec->time_base = AVRational{int(m.rateDiv), int(m.rate)};
    video.codec->framerate = AVRational{int(m.rate), int(m.rateDiv)};
    video.codec->pix_fmt = lossless ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV420P;
    if (!lossless) {
        video.codec->gop_size = 12;
        video.codec->max_b_frames = 0;
        // Fixed quality instead of a target bit rate: global_quality is in lambda units, and
        // FF_QP2LAMBDA * 2 stands for quantiser 2. Without B-frames the packets leave in picture
        // order.
        video.codec->flags |= AV_CODEC_FLAG_QSCALE;
        video.codec->global_quality = FF_QP2LAMBDA * 2;
    }
    if (!openTrack(out, video, videoEncoder, m.bitExact)) return false;

    Track sound;
    const bool hasSound = !m.sound.empty() && m.channels > 0 && m.soundRate > 0;
    if (hasSound) {
        const AVCodec* soundEncoder = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!soundEncoder || !(sound.codec = avcodec_alloc_context3(soundEncoder))) return false;
        sound.codec->sample_rate = int(m.soundRate);
        sound.codec->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&sound.codec->ch_layout, m.channels);
        sound.codec->time_base = AVRational{1, int(m.soundRate)};
        if (!openTrack(out, sound, soundEncoder, m.bitExact)) return false;
    }
    if (avformat_write_header(out, nullptr) < 0) return false;

    SwsContext* toYuv = lossless ? nullptr
                                 : sws_getContext(int(w), int(h), AV_PIX_FMT_BGR0, int(w), int(h), AV_PIX_FMT_YUV420P,
                                                  SWS_BILINEAR | SWS_ACCURATE_RND | (m.bitExact ? SWS_BITEXACT : 0), nullptr, nullptr, nullptr);
    bool ok = lossless || toYuv;
    // Counts whole frames only: 5 samples in 2 channels make 2 frames, and the odd sample is left
    // out.
    const size_t soundFrames = hasSound ? m.sound.size() / m.channels : 0;
    constexpr size_t chunk = 1024;
    size_t nextPicture = 0, nextSound = 0;
    // Pictures and sound go in, in time order.
    while (ok && (nextPicture < m.frames.size() || nextSound < soundFrames)) {
        const double pictureTime = double(nextPicture) * m.rateDiv / m.rate;
        const double soundTime = hasSound ? double(nextSound) / m.soundRate : 1e300;
        // The track that is behind goes next, and a picture wins a tie. At 15 pictures per second
        // and 44100 Hz, picture 0 is followed by the chunks at 0, 1024 and 2048; the chunk at 3072
        // starts at 0.0697 s, so picture 1 at 0.0667 s goes before it.
        if (nextPicture < m.frames.size() && (nextSound >= soundFrames || pictureTime <= soundTime)) {
            const Picture& p = m.frames[nextPicture];
            AVFrame* f = video.frame;
            // The encoder may still hold a reference to the last picture's buffer, so each picture
            // gets a new one instead of writing over it.
            av_frame_unref(f);
            f->format = video.codec->pix_fmt;
            f->width = int(w);
            f->height = int(h);
            if (p.width != w || p.height != h || av_frame_get_buffer(f, 0) < 0) return false;
            if (lossless) {
                // Planes of green, blue and red.
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        // Rows are addressed through linesize, which may be wider than the
                        // picture. The word 0x00123456 puts 0x34 in plane 0, 0x56 in plane 1 and
                        // 0x12 in plane 2.
                        const uint32_t c = p.pixels[size_t(y) * w + x];
                        f->data[0][size_t(y) * size_t(f->linesize[0]) + x] = uint8_t(c >> 8);
                        f->data[1][size_t(y) * size_t(f->linesize[1]) + x] = uint8_t(c);
                        f->data[2][size_t(y) * size_t(f->linesize[2]) + x] = uint8_t(c >> 16);
                    }
            } else {
                const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(p.pixels.data())};
                const int strides[1] = {int(w * 4)};
                sws_scale(toYuv, planes, strides, 0, int(h), f->data, f->linesize);
            }
            f->pts = int64_t(nextPicture++);
            // av_frame_unref has reset this field, so the quality has to be set again for each
            // picture.
            f->quality = video.codec->global_quality;
            ok = send(out, video, f);
        } else {
            // The last chunk may be short: 2500 frames go in as 1024, 1024 and 452.
            const size_t n = std::min(chunk, soundFrames - nextSound);
            AVFrame* f = sound.frame;
            av_frame_unref(f);
            f->format = AV_SAMPLE_FMT_S16;
            f->sample_rate = int(m.soundRate);
            av_channel_layout_default(&f->ch_layout, m.channels);
            f->nb_samples = int(n);
            if (av_frame_get_buffer(f, 0) < 0) return false;
            std::memcpy(f->data[0], &m.sound[nextSound * m.channels], n * m.channels * 2);
            f->pts = int64_t(nextSound);
            nextSound += n;
            ok = send(out, sound, f);
        }
    }
    sws_freeContext(toYuv);
    // Null frames drain what the encoders still hold; this must happen before the trailer.
    ok = ok && send(out, video, nullptr) && (!hasSound || send(out, sound, nullptr));
    // The trailer call comes first in the condition so that it runs even after a failed frame,
    // once the header has been written.
    return av_write_trailer(out) >= 0 && ok;
}

}  // namespace

Picture movingPattern(uint32_t width, uint32_t height, uint32_t index) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    // A quarter of the shorter edge, rounded down to even and at least 2: a shorter edge of 46
    // gives 11, then 10.
    const uint32_t side = std::max(2u, std::min(width, height) / 4 & ~1u);
    // Even positions keep the block on the grid of 4:2:0 colour samples.
    const uint32_t bx = (index * 6) % std::max(1u, width - side + 1) & ~1u;
    // The modulus keeps the whole block inside the picture. With height 48 and side 12 it is 37,
    // so index 19 gives 38 % 37 = 1, rounded down to 0, and the block starts again at the top.
    const uint32_t by = (index * 2) % std::max(1u, height - side + 1) & ~1u;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The gradient spans the full range over the width, and max avoids a division by zero
            // for a picture one pixel wide.
            uint32_t c = rgb(triangle(x * 255 / std::max(1u, width - 1) + index * 4),
                             triangle(y * 255 / std::max(1u, height - 1) + index),
                             triangle(128 + (x + y) / 4 + index * 2));
            if (x >= bx && x < bx + side && y >= by && y < by + side) c = rgb(250, 240 - (x - bx) * 4, 30 + index);
            p.pixels[size_t(y) * width + x] = c;
        }
    return p;
}

Picture withGrain(const Picture& picture, uint32_t seed, uint32_t amplitude) {
    Picture p = picture;
    // Multiplying by an odd number modulo 2^32 maps different seeds to different values, so no two
    // seeds share a starting state.
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t& c : p.pixels) {
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // With amplitude 3 the remainder is 0..6 and the offset -3..3. The sum is signed so
            // that it can drop below 0 before the clamp.
            const int32_t v = int32_t((c >> shift) & 0xFF) + int32_t(state % (2 * amplitude + 1)) - int32_t(amplitude);
            out |= uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        c = out;
    }
    return p;
}

Picture changingBox(uint32_t width, uint32_t height, uint32_t index, uint32_t x0, uint32_t y0, uint32_t boxWidth,
                    uint32_t boxHeight) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The background depends on the position alone, so it is the same for every index. In
            // the box, blue runs 7, 60, 113, 166, 219 and then 272, which wraps to 16; as 53 is
            // odd, it repeats only after 256 frames.
            uint32_t c = rgb(x * 3, y * 5, 90);
            // The blue channel alone differs in every frame.
            if (x >= x0 && x < x0 + boxWidth && y >= y0 && y < y0 + boxHeight)
                c = rgb((x - x0) * 20, (y - y0) * 20, index * 53 + 7);
            p.pixels[size_t(y) * width + x] = c;
        }
    return p;
}

std::vector<uint8_t> encode(const Movie& m) {
    // Both rate fields serve as denominators later, and encodeInto takes the movie's size from the
    // first frame.
    if (m.frames.empty() || m.rate == 0 || m.rateDiv == 0) return {};
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, m.codec == Codec::lossless ? "matroska" : "avi", nullptr) < 0)
        return {};
    Output bytes;
    constexpr int bufferSize = 65536;
    // The buffer must come from av_malloc because the I/O context may free or replace it.
    auto* buffer = static_cast<uint8_t*>(av_malloc(bufferSize));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, bufferSize, 1, &bytes, nullptr, &Output::write, &Output::seek)
                             : nullptr;
    bool ok = false;
    if (io) {
        out->pb = io;
        out->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (m.bitExact) out->flags |= AVFMT_FLAG_BITEXACT;
        ok = encodeInto(m, out);
        // Bytes still in the I/O buffer reach the vector only through this flush, so it has to
        // come before the context is freed.
        avio_flush(io);
        // Freed through the context, not through the local pointer, since the library may have
        // swapped the buffer in the meantime.
        av_freep(&io->buffer);
        avio_context_free(&io);
    } else {
        av_free(buffer);
    }
    avformat_free_context(out);
    return ok ? bytes.bytes : std::vector<uint8_t>();
}

// Rate, sound and bitExact keep their defaults, so the movie is silent at 15 pictures per second.
// A count of 0 leaves no frames, for which encode answers an empty vector.
Movie patternMovie(Codec codec, uint32_t width, uint32_t height, uint32_t count) {
    Movie m;
    m.codec = codec;
    for (uint32_t i = 0; i < count; ++i) m.frames.push_back(movingPattern(width, height, i));
    return m;
}

std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace movie_fixtures
