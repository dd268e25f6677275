/*
 * Decodes sound images built by the fixtures or written by the sox tool and compares the samples
 * with a known source or with the tool's own decoding. The same bytes go in through the AIL calls,
 * through decodeSoundImage and in places through a playing sample, and the ways must agree on the
 * samples or on the refusal. The AIL decompressors hand back a new WAV image, which pcmOf turns
 * into samples before the test frees it with AIL_mem_free_lock. The last test damages good headers
 * case by case and ends by checking that no sound memory is still locked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/sound/decoder.h"
#include "platform/sound/sound_library.h"
#include "tests/platform/sound/sound_test_util.h"
#include "platform/sound/wave.h"
#include "support/temp_folder.h"
#include "tools/sound/sound_fixtures.h"

using namespace platform;
using sound_test::channel;
using sound_test::rms;

namespace {

class SoundDecoders : public sound_test::DevicelessDriver {};

// The 16-bit frames of a PCM WAV image the library handed back.
std::vector<int16_t> pcmOf(const void* image, uint32_t size, uint32_t* rate = nullptr, uint16_t* channels = nullptr) {
    WaveInfo info;
    // ASSERT cannot be used in a function that returns a value, so a bad image is reported here
    // and the remaining lines still run.
    EXPECT_TRUE(parseWave(image, size, &info));
    EXPECT_EQ(info.format, WAVE_FORMAT_PCM);
    EXPECT_EQ(info.bits, 16);
    if (rate) *rate = info.rate;
    if (channels) *channels = info.channels;
    // The source reads from the caller's image, but the samples end up in a vector of their own,
    // so the image may be freed once this function returns.
    MemorySource source(image, size);
    std::vector<int16_t> out;
    EXPECT_TRUE(decodeWaveData(source, info, &out));
    return out;
}

TEST_F(SoundDecoders, PcmWavesDecodeToTheirSourceSamples) {
    for (int bits : {8, 16}) {
        for (uint16_t channels : {1, 2}) {
            for (uint32_t rate : {22050u, 44100u}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, " << rate << " Hz");
                const uint32_t frames = 1234;
                std::vector<int16_t> expect;
                std::vector<uint8_t> image;
                if (bits == 8) {
                    const auto raw = sound_fixtures::noise8(frames, channels, 11);
                    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128
                    // becomes 0 and 255 becomes 32512.
                    for (uint8_t v : raw) expect.push_back(int16_t((v - 128) * 256));
                    image = sound_fixtures::wave8(raw, channels, rate);
                } else {
                    expect = sound_fixtures::noise(frames, channels, 11);
                    image = sound_fixtures::wave16(expect, channels, rate);
                }
                EXPECT_EQ(AIL_file_type(image.data(), uint32_t(image.size())), SOUND_FILE_PCM_WAV);
                SoundFileInfo info;
                ASSERT_EQ(AIL_WAV_info(image.data(), uint32_t(image.size()), &info), 1);
                EXPECT_EQ(info.channels, channels);
                EXPECT_EQ(info.rate, rate);
                EXPECT_EQ(info.bits, bits);
                // The count is in frames, so it is 1234 for stereo as well as for mono.
                EXPECT_EQ(info.samples, frames);
                // The info points into the caller's buffer and holds no copy, so the image has to
                // outlive it.
                EXPECT_EQ(info.image, image.data());
                PcmData pcm;
                ASSERT_TRUE(decodeSoundImage(image.data(), image.size(), &pcm));
                EXPECT_EQ(pcm.rate, rate);
                EXPECT_EQ(pcm.channels, channels);
                EXPECT_EQ(pcm.samples, expect);
                // Only 44100 Hz sound passes through the mixer sample for sample; at 22050 Hz
                // resampling would rule out an exact comparison.
                if (rate != 44100) continue;
                // Played at unity gain, the mix is the source.
                HSAMPLE s = sampleOf(image);
                AIL_start_sample(s);
                auto out = mix(frames);
                // The mix is stereo even for a mono sound, so one channel is picked out before
                // comparing.
                if (channels == 1) out = channel(out, 0);
                EXPECT_EQ(out, expect);
                AIL_release_sample_handle(s);
            }
        }
    }
}

// The shell's exit status is 0 only when sox was found and ran; its output is thrown away.
bool haveSox() { return std::system("sox --version > /dev/null 2>&1") == 0; }

TEST_F(SoundDecoders, ImaAdpcmDecodesAsTheStandardToolDecodesIt) {
    ASSERT_TRUE(haveSox()) << "not installed: sox (sox)";
    TempFolder folder;
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint32_t frames;
    } cases[] = {{1, 22050, 2205}, {2, 44100, 5000}, {1, 44100, 505}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate << " Hz");
        // A tone with noise on it moves the step index up and down.
        auto source = sound_fixtures::tone(c.frames, c.channels, c.rate, 660, 12000);
        const auto grain = sound_fixtures::noise(c.frames, c.channels, 4);
        // The noise adds at most 2048 to a tone of 12000, so the sum stays well within 16 bits.
        for (size_t i = 0; i < source.size(); ++i) source[i] = int16_t(source[i] + grain[i] / 16);
        const std::string in = folder.write("in.wav", sound_fixtures::asString(sound_fixtures::wave16(source, c.channels, c.rate)));
        const std::string coded = folder / "ima.wav", back = folder / "back.wav";
        ASSERT_EQ(std::system(("sox " + in + " -e ima-adpcm " + coded).c_str()), 0);
        // The coding is lossy, so the original samples cannot serve as the expected result. The
        // tool decodes its own file, and our decoder has to match that bit for bit.
        ASSERT_EQ(std::system(("sox " + coded + " -e signed-integer -b 16 " + back).c_str()), 0);
        const auto image = sound_fixtures::readFile(coded);
        const auto decodedByTool = sound_fixtures::readFile(back);
        const auto expect = pcmOf(decodedByTool.data(), uint32_t(decodedByTool.size()));

        EXPECT_EQ(AIL_file_type(image.data(), uint32_t(image.size())), SOUND_FILE_ADPCM_WAV);
        SoundFileInfo info;
        ASSERT_EQ(AIL_WAV_info(image.data(), uint32_t(image.size()), &info), 1);
        EXPECT_EQ(info.format, 0x11);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samples, c.frames) << "the \"fact\" count";
        void* out = nullptr;
        uint32_t size = 0;
        // The info still points into image, which supplies the coded blocks, so image must be
        // alive during this call.
        ASSERT_EQ(AIL_decompress_ADPCM(&info, &out, &size), 1);
        uint32_t rate = 0;
        uint16_t channels = 0;
        const auto ours = pcmOf(out, size, &rate, &channels);
        AIL_mem_free_lock(out);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        // The tool decodes the padding of the last block too; we stop at the
        // frame count the file gives.
        ASSERT_EQ(ours.size(), size_t(c.frames) * c.channels);
        // The tool's output may be longer but not shorter; this has to hold before a prefix of our
        // length is taken from it.
        ASSERT_GE(expect.size(), ours.size());
        EXPECT_EQ(ours, std::vector<int16_t>(expect.begin(), expect.begin() + ptrdiff_t(ours.size())));
        PcmData whole;
        ASSERT_TRUE(decodeSoundImage(image.data(), image.size(), &whole));
        EXPECT_EQ(whole.samples, ours);
    }
}

// Frequency from rising zero crossings.
double frequencyOf(const std::vector<int16_t>& s, uint32_t rate) {
    // N crossings enclose N - 1 periods. Crossings at samples 100, 200 and 300 at 44100 Hz give 2
    // * 44100 / 200 = 441 Hz. With fewer than two there is no span to divide by, and the result is
    // 0.
    size_t first = 0, last = 0, count = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (count == 0) first = i;
            last = i;
            ++count;
        }
    }
    return count > 1 ? double(count - 1) * rate / double(last - first) : 0;
}

TEST_F(SoundDecoders, Mp3ToneDecodesToTheTone) {
    struct Case {
        uint16_t channels;
        uint32_t rate;
        double frequency;
        double amplitude;
    } cases[] = {{1, 44100, 440, 10000}, {2, 44100, 1000, 20000}, {1, 22050, 300, 8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.rate << " Hz, " << c.frequency);
        // As many frames as the rate, so each tone lasts one second.
        const auto image = sound_fixtures::mp3(sound_fixtures::tone(c.rate, c.channels, c.rate, c.frequency, c.amplitude),
                                               c.channels, c.rate);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(AIL_file_type(image.data(), uint32_t(image.size())), SOUND_FILE_MP3);
        SoundFileInfo info;
        EXPECT_EQ(AIL_WAV_info(image.data(), uint32_t(image.size()), &info), 0) << "not a WAV";
        void* out = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(AIL_decompress_ASI(image.data(), uint32_t(image.size()), "tone.mp3", &out, &size, nullptr), 1);
        uint32_t rate = 0;
        uint16_t channels = 0;
        const auto pcm = pcmOf(out, size, &rate, &channels);
        AIL_mem_free_lock(out);
        EXPECT_EQ(rate, c.rate);
        // This has to stop the test on a wrong count, because channels is the divisor and the loop
        // step below, and 0 would break both.
        ASSERT_EQ(channels, c.channels);
        // About a second, give or take the codec's padding.
        EXPECT_NEAR(double(pcm.size() / channels), double(c.rate), c.rate * 0.1);
        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(ch);
            std::vector<int16_t> s;
            for (size_t i = size_t(ch); i < pcm.size(); i += channels) s.push_back(pcm[i]);
            // The middle of the sound, away from the encoder's ramps.
            const std::vector<int16_t> middle(s.begin() + ptrdiff_t(s.size() / 4), s.begin() + ptrdiff_t(3 * s.size() / 4));
            // The second channel of the tone carries half the level, 10000 against 20000 in the
            // stereo case, so swapped or blended channels fail the level check. A sine's rms is
            // its amplitude over the square root of 2.
            const double amplitude = ch == 0 ? c.amplitude : c.amplitude / 2;
            EXPECT_NEAR(frequencyOf(middle, c.rate), c.frequency, c.frequency * 0.01);
            // The encoder loses about 5% of a pure tone's level below its
            // highest bit rates; the decoder adds nothing to that.
            EXPECT_NEAR(rms(middle), amplitude / std::sqrt(2.0), amplitude * 0.07);
        }
        PcmData whole;
        ASSERT_TRUE(decodeSoundImage(image.data(), image.size(), &whole));
        EXPECT_EQ(whole.samples, pcm);
    }
}

// Header damage that each check catches, written into good images.
TEST_F(SoundDecoders, DamagedHeadersAreRefused) {
    // 100 stereo frames of 16 bits make 400 data bytes after a 44-byte header, 444 in all. The
    // damage below relies on these sizes.
    const auto pcm = sound_fixtures::wave16(sound_fixtures::noise(100, 2, 1), 2, 44100);
    const auto ima = sound_fixtures::imaAdpcm(sound_fixtures::tone(1000, 1, 22050, 500, 9000), 1, 22050);
    // WAV fields are little-endian, low byte first. put32 writes the low half and then the high
    // half through this.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        put16(b, at, v);
        put16(b, at + 2, v >> 16);
    };
    // In both images "fmt " starts at 12: tag 20, channels 22, rate 24, block
    // align 32, bits 34; the ADPCM frames per block at 38, its "fact" chunk at
    // 40 and "data" at 52; PCM "data" at 36.
    struct Case {
        const char* name;
        bool adpcm;
        // A 256-byte mono ADPCM block holds 1 + 2 * 252 = 505 frames, so 506 is one too many, and
        // 258 leaves 254 bytes after the block header, not a whole number of 4-byte groups. The
        // odd length of 399 leaves 99 whole PCM frames and 3 spare bytes, and still decodes.
        std::function<void(std::vector<uint8_t>&)> damage;
        // The type and the decoding can disagree, since the type does not depend on the coded
        // blocks. Step index 89 lies past the last IMA step, 88, so that image is still typed 2
        // but does not decode.
        int32_t type;   // what AIL_file_type says
        bool decodes;   // whether the image still decodes
    } cases[] = {
        {"untouched PCM", false, [](auto&) {}, 1, true},
        {"untouched ADPCM", true, [](auto&) {}, 2, true},
        {"three channels", false, [&](auto& b) { put16(b, 22, 3); }, 0, false},
        {"no channels", false, [&](auto& b) { put16(b, 22, 0); }, 0, false},
        {"12 bits", false, [&](auto& b) { put16(b, 34, 12); }, 0, false},
        {"block align unlike the frame", false, [&](auto& b) { put16(b, 32, 3); }, 0, false},
        {"rate 0", false, [&](auto& b) { put32(b, 24, 0); }, 0, false},
        {"rate 500000", false, [&](auto& b) { put32(b, 24, 500000); }, 0, false},
        {"unknown format tag", false, [&](auto& b) { put16(b, 20, 0x55); }, 0, false},
        {"data chunk past the end", false, [&](auto& b) { put32(b, 40, uint32_t(b.size())); }, 0, false},
        {"RIFF size past the end", false, [&](auto& b) { put32(b, 4, uint32_t(b.size())); }, 0, false},
        {"no data chunk", false, [&](auto& b) { b[36] = 'x'; }, 0, false},
        {"not WAVE", false, [&](auto& b) { b[8] = 'X'; }, 0, false},
        {"odd data length", false, [&](auto& b) { put32(b, 40, 399); put32(b, 4, 36 + 399); }, 1, true},
        {"ADPCM step index 89", true, [&](auto& b) { b[62] = 89; }, 2, false},
        {"ADPCM frames per block beyond the block", true, [&](auto& b) { put16(b, 38, 506); }, 0, false},
        {"ADPCM block with a part group", true, [&](auto& b) { put16(b, 32, 258); }, 0, false},
        {"ADPCM 8 bits", true, [&](auto& b) { put16(b, 34, 8); }, 0, false},
        {"ADPCM fact count beyond the data", true, [&](auto& b) { put32(b, 48, 1000000); }, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so no damage carries over to the next.
        auto image = c.adpcm ? ima : pcm;
        c.damage(image);
        EXPECT_EQ(AIL_file_type(image.data(), uint32_t(image.size())), c.type);
        PcmData out;
        EXPECT_EQ(decodeSoundImage(image.data(), image.size(), &out), c.decodes);
        HSAMPLE s = AIL_allocate_sample_handle(driver);
        // Loading the image into a sample must accept and refuse exactly what decodeSoundImage
        // does.
        EXPECT_EQ(AIL_set_named_sample_file(s, ".wav", image.data(), uint32_t(image.size()), 0) != 0, c.decodes);
        AIL_release_sample_handle(s);
        SoundFileInfo info;
        // The info is filled only when AIL_WAV_info accepts the header, so the decompressor is
        // tried just for ADPCM images that get that far.
        if (c.adpcm && AIL_WAV_info(image.data(), uint32_t(image.size()), &info)) {
            void* data = nullptr;
            EXPECT_EQ(AIL_decompress_ADPCM(&info, &data, nullptr) != 0, c.decodes);
            // A failed decompression must leave the pointer null, and the free below is then
            // called with null.
            EXPECT_EQ(data != nullptr, c.decodes);
            AIL_mem_free_lock(data);
        }
    }
    // An extensible header naming PCM reads as PCM.
    auto ext = sound_fixtures::wave16(sound_fixtures::noise(10, 1, 2), 1, 44100);
    std::vector<uint8_t> fmt = {0xFE, 0xFF, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 22, 0, 16, 0,
                                4,    0,    0, 0, 1,    0,    0, 0, 0,    0,    0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38,
                                0x9B, 0x71};
    std::vector<uint8_t> rebuilt(ext.begin(), ext.begin() + 12);
    // 40 is the length of the format body above and has to change along with it.
    rebuilt.insert(rebuilt.end(), {'f', 'm', 't', ' ', 40, 0, 0, 0});
    rebuilt.insert(rebuilt.end(), fmt.begin(), fmt.end());
    // Offset 36 skips the 12-byte RIFF header and the old 24-byte format chunk, so only the data
    // chunk is carried over.
    rebuilt.insert(rebuilt.end(), ext.begin() + 36, ext.end());
    // The RIFF size counts everything after its first 8 bytes. The longer format chunk makes the
    // image 88 bytes instead of 64, so the size becomes 80.
    put32(rebuilt, 4, uint32_t(rebuilt.size() - 8));
    PcmData out;
    EXPECT_TRUE(decodeSoundImage(rebuilt.data(), rebuilt.size(), &out));
    EXPECT_EQ(out.frames(), 10u);
    // Every block the decompressors handed out has been freed by now, in the cases that were
    // refused as well.
    EXPECT_EQ(lockedSoundMemory(), 0u);
}

}  // namespace
