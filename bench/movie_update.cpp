// The movie player's update of a 640 x 480 movie (MPEG-4 part 2 at 4:2:0)
// into an 800 x 600 screen, at 32 and 16 bits: decoding, conversion, copy and
// changed rectangles, per frame. Baseline: libavcodec decoding the same
// packets alone, already demuxed, with the same single-threaded decoder. The
// ratio shows what the player adds to the decoding.
//
// Two movies: the smooth moving pattern, which costs the decoder next to
// nothing, and the same with film grain on every frame, closer to what the
// decoder does with filmed pictures. Either changes every pixel from frame
// to frame, the worst case for the changed rectangles.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bench/bench_util.h"
#include "morvane/display/display.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/image_16.h"
#include "morvane/image/image_32.h"
#include "morvane/movie/movie_player.h"
#include "morvane/time/time_manager.h"
#include "tests/support/memory_display.h"
#include "tools/movie/movie_fixtures.h"

namespace bench_movie_update {

// Each movie is generated, encoded, written to a temporary folder and also demuxed into packets
// held in memory. The baseline feeds those packets straight to libavcodec, while the update
// benchmarks let the player open the file and step through it on a clock moved by hand. Both
// therefore work on the same encoded bytes, and one iteration of either covers all frames of the
// movie. The report divides the medians by this count and compares them per movie.
constexpr uint32_t frames = 30;

// Takes the rectangles and does nothing with them.
class Sink : public WWindow {
public:
    // The player's update needs a window to report to; swallowing the rectangles here keeps
    // repainting out of the measured time.
    Sink() : WWindow(nullptr, Rect{0, 0, 800, 600}) {}
    void invalidateRects(const RectList&) override {}
};

// The clock the player reads through benchTick. It is not reset between runs, so a later run
// carries on from where the last one stopped.
uint32_t tick = 0;
uint32_t benchTick() { return tick; }

// Owns the folder, the encoded bytes and the packets, so it must outlive every run that plays or
// decodes it.
struct Movie {
    explicit Movie(bool grain) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zem-bench-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, which is why it gets the string's
        // own buffer.
        if (char* made = ::mkdtemp(pattern.data())) folder = made;
        movie_fixtures::Movie m = movie_fixtures::patternMovie(movie_fixtures::Codec::lossy, 640, 480, frames);
        if (grain)
            for (uint32_t i = 0; i < frames; ++i) m.frames[i] = movie_fixtures::withGrain(m.frames[i], i, 12);
        bytes = movie_fixtures::encode(m);
        std::filesystem::create_directories(folder + "/movie");
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before a player opens it.
        std::ofstream(folder + "/movie/bench.bik", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        demux();
    }
    ~Movie() {
        for (AVPacket*& p : packets) av_packet_free(&p);
        // The error_code form reports a failed removal without throwing, which would end the
        // program inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Every video packet of the movie, read once.
    void demux() {
        struct Reader {
            const std::vector<uint8_t>* bytes;
            size_t at = 0;
            static int read(void* o, uint8_t* buffer, int size) {
                auto* r = static_cast<Reader*>(o);
                // With 10000 bytes left, a request for 32768 returns 10000 and the next one finds
                // n = 0. The end has to be told as AVERROR_EOF, since libavformat does not take 0
                // as the end of the data.
                const size_t n = std::min(size_t(size), r->bytes->size() - r->at);
                if (n == 0) return AVERROR_EOF;
                std::memcpy(buffer, r->bytes->data() + r->at, n);
                r->at += n;
                return int(n);
            }
        } reader{&bytes};
        // Allocated with av_malloc because libavformat may replace the buffer while reading. That
        // is also why the cleanup frees io->buffer and not this pointer.
        auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
        // No seek callback is given, so the demuxer has to read from front to back. The context
        // keeps the address of reader, which lives until the context is freed below.
        AVIOContext* io = avio_alloc_context(buffer, 32768, 0, &reader, &Reader::read, nullptr, nullptr);
        AVFormatContext* f = avformat_alloc_context();
        f->pb = io;
        f->flags |= AVFMT_FLAG_CUSTOM_IO;
        // A failed open frees f itself, but io stays with the caller because of the custom I/O
        // flag, so it is freed below on either path.
        if (avformat_open_input(&f, nullptr, nullptr, nullptr) == 0 && avformat_find_stream_info(f, nullptr) >= 0) {
            // Also fills in decoder. Without a video stream the packet list stays empty, which
            // decodeOnly reports as an error.
            const int s = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
            if (s >= 0) {
                parameters = avcodec_parameters_alloc();
                // Copied because the stream's own parameters go away when the input is closed.
                avcodec_parameters_copy(parameters, f->streams[s]->codecpar);
                AVPacket* p = av_packet_alloc();
                while (av_read_frame(f, p) >= 0) {
                    // The clone holds its own reference to the data, so it survives the unref that
                    // readies p for the next read. Packets of other streams are dropped.
                    if (p->stream_index == s) packets.push_back(av_packet_clone(p));
                    av_packet_unref(p);
                }
                av_packet_free(&p);
            }
            avformat_close_input(&f);
        }
        av_freep(&io->buffer);
        avio_context_free(&io);
    }

    std::string folder;
    std::vector<uint8_t> bytes;
    const AVCodec* decoder = nullptr;
    AVCodecParameters* parameters = nullptr;
    std::vector<AVPacket*> packets;
};

Movie& movie(bool grain) {
    // The first call makes both movies, whichever is asked for. Callers fetch theirs before the
    // timed loop, so encoding is never measured.
    static Movie smooth(false), grainy(true);
    return grain ? grainy : smooth;
}

void decodeOnly(benchmark::State& state, bool grain) {
    Movie& m = movie(grain);
    if (m.packets.size() != frames) {
        state.SkipWithError("the movie could not be made");
        return;
    }
    AVCodecContext* c = avcodec_alloc_context3(m.decoder);
    // Parameters and thread count must be set before avcodec_open2, which configures the decoder
    // from them.
    avcodec_parameters_to_context(c, m.parameters);
    c->thread_count = 1;
    avcodec_open2(c, m.decoder, nullptr);
    AVFrame* f = av_frame_alloc();
    for (auto _ : state) {
        // Clears what the previous iteration left in the decoder, so each pass starts afresh at
        // the first packet.
        avcodec_flush_buffers(c);
        uint32_t got = 0;
        for (AVPacket* p : m.packets) {
            avcodec_send_packet(c, p);
            // One packet may yield no frame or several, so frames are taken until the decoder asks
            // for more input.
            while (avcodec_receive_frame(c, f) == 0) {
                ++got;
                av_frame_unref(f);
            }
        }
        // No drain packet follows the last one, so a decoder holding back a single frame would
        // give 29 of 30 and be reported here.
        if (got != frames) state.SkipWithError("a frame did not decode");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    av_frame_free(&f);
    avcodec_free_context(&c);
}

// Takes over the caller's reference to the screen.
void update(benchmark::State& state, Image* screen, bool grain) {
    Movie& m = movie(grain);
    fileManager.setCreated(true);
    // Set on every run because both movies use the same file name and differ only in their folder.
    fileManager.setSearchPath(String(m.folder.c_str()));
    setTickSource(&benchTick);
    // The display holds its own reference; the screen made for this run is
    // given up here.
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen));
    screen->release();
    Sink window;
    MoviePlayer player;
    for (auto _ : state) {
        // Opening the movie is left out of the time; only the updates count, as the baseline also
        // excludes its setup.
        state.PauseTiming();
        if (!player.play(display.get(), {String("movie/bench.bik")})) state.SkipWithError("the movie does not play");
        state.ResumeTiming();
        for (uint32_t i = 0; i < frames; ++i) {
            // A jump of 1000 ticks makes the next frame due at once, so no update waits for real
            // time.
            tick += 1000;
            player.update(&window);
        }
        // The per-frame figures assume that these updates play the whole movie, so one still
        // running is reported as an error.
        if (!player.isDone()) state.SkipWithError("the movie did not play to its end");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    player.close();
}

void decodeSmooth(benchmark::State& state) { decodeOnly(state, false); }
void update32Smooth(benchmark::State& state) { update(state, Image32::create(800, 600), false); }
void update16Smooth(benchmark::State& state) {
    update(state, Image16::create(PixelFormat::format565(), Size{800, 600}), false);
}
void decodeGrainy(benchmark::State& state) { decodeOnly(state, true); }
void update32Grainy(benchmark::State& state) { update(state, Image32::create(800, 600), true); }
void update16Grainy(benchmark::State& state) {
    update(state, Image16::create(PixelFormat::format565(), Size{800, 600}), true);
}

}  // namespace bench_movie_update

ZEM_BENCH_PROGRAM(movie_update)(int argc, char** argv) {
    const std::vector<bench::Member> members = {
        {"update32Smooth", update32Smooth, benchmark::kMillisecond, 1.0},
        {"update16Smooth", update16Smooth, benchmark::kMillisecond, 1.0},
        {"decodeSmooth", decodeSmooth, benchmark::kMillisecond, 1.0},
        {"update32Grainy", update32Grainy, benchmark::kMillisecond, 1.0},
        {"update16Grainy", update16Grainy, benchmark::kMillisecond, 1.0},
        {"decodeGrainy", decodeGrainy, benchmark::kMillisecond, 1.0}};
    // The names put together below must match the member names above; otherwise perFrame answers
    // -1 and the ratio line is missing.
    return bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        auto perFrame = [&](const std::string& name) {
            const auto t = bench::median(times, name);
            // A median is in seconds for a whole movie: 0.06 s is 60 ms, or 2 ms for each of 30
            // frames.
            return t ? *t * 1000.0 / frames : -1.0;
        };
        for (const char* movie : {"Smooth", "Grainy"}) {
            const std::string decode = std::string("decode") + movie;
            std::printf("%s 640 x 480 frame: decoding alone %.3f ms, update at 32 bits %.3f ms, at 16 bits %.3f ms\n",
                        movie, perFrame(decode), perFrame(std::string("update32") + movie),
                        perFrame(std::string("update16") + movie));
            // A ratio of 1.25 prints as 25% added to the decoding.
            for (const char* depth : {"update32", "update16"})
                if (auto r = bench::ratio(times, depth + std::string(movie), decode))
                    std::printf("  %s vs decoding alone = %.3fx (conversion, copy and rectangles add %.0f%%)\n", depth,
                                *r, (*r - 1) * 100);
        }
    });
}
