#pragma once
// Stand-in for the sound library the engine's sound manager and movie player
// are written against (the AIL_ calls): one digital driver with 2D sample
// handles, 3D providers with 3D sample handles and a listener, streams for
// music, a master volume, locked memory, and the file queries and
// decompressors. It mixes in software (platform/sound/mixer.h, where the
// gain, pan, distance and loop rules are written) and plays through SDL2
// audio: SDL's audio thread pulls the mix from the device, or, device-less,
// a test advances it by a chosen number of frames (mixSoundFrames), so ends
// of samples and streams come deterministically. Decoded: WAV PCM (8 and 16
// bits) and IMA ADPCM, MPEG audio (platform/sound/decoder.h).
//
// Shaped after what the callers rely on:
// - AIL_quick_startup answers non-zero on success; the allocation calls
//   answer null when no handle is left; the set-file calls and the
//   decompressors answer 0 (and null data) for data they refuse;
//   AIL_open_3D_provider answers 0 on success, else AIL_last_error says why;
// - status SMP_DONE (2) for an idle sample, SMP_PLAYING (4) for one that
//   plays, SMP_STOPPED (8) for a paused one;
// - end-of-sample and end-of-stream callbacks run on the caller's thread
//   only, from pumpSoundCallbacks (the sound manager pumps once a frame),
//   never from inside a call and never from the mixer. A sample that
//   finished reports SMP_PLAYING until its callback has been delivered.
//   Re-initialising, setting a new file, starting, ending or releasing a
//   sample drops a pending callback, so none lands on a voice that plays
//   something else by then. With no callback registered, the end shows at
//   once;
// - user data has 8 slots a handle, each holding a pointer;
// - where the original calls take a file image without its size, these take
//   the size too, and every parse is bounded by it. Images are decoded when
//   they are set: the caller may free them afterwards;
// - volumes (master, sample, stream) are clamped to 0..127, pans to 0..127,
//   loop counts below 0 read as 1;
// - AIL_set_3D_sample_distances takes the smaller of its two values as the
//   minimum distance, whichever order they come in;
// - velocities and auto-update are stored and have no audible effect;
// - AIL_set_redist_directory only stores its argument: no code is loaded.
// Every call that answers a result can be told to fail (failSoundCall), so
// that each failure path of the callers can be reached in a test.
//
// Calls are safe from any thread (one lock guards the library's state and
// the mixer).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct DigitalDriver;
struct Sample2D;
struct Provider3D;
struct Object3D;
struct SoundStream;
class StreamSource;

using HDIGDRIVER = DigitalDriver*;
using HMDIDRIVER = void*;  // no MIDI: always null
using HDLSDEVICE = void*;
using HSAMPLE = Sample2D*;
using HPROVIDER = Provider3D*;
// 3D samples and listeners are both 3D objects: the position and
// orientation calls take either.
using H3DPOBJECT = Object3D*;
using H3DSAMPLE = Object3D*;
using HSTREAM = SoundStream*;
using HPROENUM = uint32_t;
constexpr HPROENUM HPROENUM_FIRST = 0;

// Sample and stream status.
constexpr uint32_t SMP_FREE = 1;
constexpr uint32_t SMP_DONE = 2;
constexpr uint32_t SMP_PLAYING = 4;
constexpr uint32_t SMP_STOPPED = 8;

// AIL_open_3D_provider's answers.
constexpr int32_t M3D_NOERR = 0;
constexpr int32_t M3D_NOTINIT = 1;
constexpr int32_t M3D_INTERNAL_ERR = 2;

constexpr uint32_t AIL_USER_DATA_SLOTS = 8;

using AILSAMPLECB = void (*)(HSAMPLE);
using AIL3DSAMPLECB = void (*)(H3DSAMPLE);
using AILSTREAMCB = void (*)(HSTREAM);
// Progress of a long decompression; the stand-in never calls it.
using AILLENGTHYCB = int32_t (*)(uint32_t state, uintptr_t user);

// What AIL_WAV_info reports of a WAV image.
struct SoundFileInfo {
    int32_t format = 0;           // 1 PCM, 0x11 IMA ADPCM
    const void* data = nullptr;   // the sample data, inside the image
    uint32_t dataLength = 0;      // its bytes
    uint32_t rate = 0;
    int32_t bits = 0;
    int32_t channels = 0;
    uint32_t samples = 0;         // frames
    uint32_t blockSize = 0;       // bytes of one frame (PCM) or one block (ADPCM)
    uint32_t blockFrames = 0;     // frames of a whole ADPCM block
    const void* image = nullptr;  // the start of the image
};

// ---- Driver

// Stores the folder; nothing is ever loaded from it.
void AIL_set_redist_directory(const char* folder);
// Starts the digital driver (MIDI is not offered): 16-bit stereo output at
// 8,000 to 192,000 frames a second. Non-zero on success; 0 when already
// started, asked for another format, or when no audio device opens.
int32_t AIL_quick_startup(int32_t useDigital, int32_t useMidi, uint32_t outputRate, int32_t outputBits,
                          int32_t outputChannels);
void AIL_quick_handles(HDIGDRIVER* digital, HMDIDRIVER* midi, HDLSDEVICE* dls);
// Closes the device and frees every handle still allocated.
void AIL_quick_shutdown();
const char* AIL_last_error();
void AIL_set_digital_master_volume(HDIGDRIVER driver, int32_t volume);
int32_t AIL_digital_master_volume(HDIGDRIVER driver);

// ---- 2D samples

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver);
void AIL_release_sample_handle(HSAMPLE sample);
// Stops the sample and restores the defaults: no data, volume 127, pan 64,
// loop count 1, no callback (the user data stays).
void AIL_init_sample(HSAMPLE sample);
// Decodes the image by its content (the suffix is only a hint); 0 for data
// the decoders refuse. The sample is stopped and rewound, loop count 1.
int32_t AIL_set_named_sample_file(HSAMPLE sample, const char* suffix, const void* data, uint32_t size,
                                  int32_t block);
// Plays from the first frame (again, if it played).
void AIL_start_sample(HSAMPLE sample);
void AIL_stop_sample(HSAMPLE sample);    // pauses
void AIL_resume_sample(HSAMPLE sample);  // goes on after a pause
// Stops at once, without a callback.
void AIL_end_sample(HSAMPLE sample);
uint32_t AIL_sample_status(HSAMPLE sample);
void AIL_set_sample_volume(HSAMPLE sample, int32_t volume);
int32_t AIL_sample_volume(HSAMPLE sample);
void AIL_set_sample_pan(HSAMPLE sample, int32_t pan);
int32_t AIL_sample_pan(HSAMPLE sample);
void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count);
int32_t AIL_sample_loop_count(HSAMPLE sample);
// Answers the previous callback.
AILSAMPLECB AIL_register_EOS_callback(HSAMPLE sample, AILSAMPLECB callback);
void AIL_set_sample_user_data(HSAMPLE sample, uint32_t index, void* value);
void* AIL_sample_user_data(HSAMPLE sample, uint32_t index);

// ---- 3D providers

// Enumerates the providers: *next starts at HPROENUM_FIRST; each call gives
// the next provider and its name and answers non-zero, or 0 after the last
// (and before start-up).
int32_t AIL_enumerate_3D_providers(HPROENUM* next, HPROVIDER* provider, const char** name);
// M3D_NOERR when it opens; opening is counted and every open needs a close.
int32_t AIL_open_3D_provider(HPROVIDER provider);
// The last close stops the provider's samples (without callbacks).
void AIL_close_3D_provider(HPROVIDER provider);
// The provider's one listener (null while the provider is closed); it keeps
// its position and orientation across closes.
H3DPOBJECT AIL_open_3D_listener(HPROVIDER provider);
void AIL_close_3D_listener(H3DPOBJECT listener);

// ---- 3D samples

// Null when the provider is closed or has no handle left.
H3DSAMPLE AIL_allocate_3D_sample_handle(HPROVIDER provider);
void AIL_release_3D_sample_handle(H3DSAMPLE sample);
// As AIL_set_named_sample_file; the sample is stopped and rewound, loop
// count 1.
int32_t AIL_set_3D_sample_file(H3DSAMPLE sample, const void* data, uint32_t size);
void AIL_start_3D_sample(H3DSAMPLE sample);
void AIL_stop_3D_sample(H3DSAMPLE sample);
void AIL_resume_3D_sample(H3DSAMPLE sample);
void AIL_end_3D_sample(H3DSAMPLE sample);
uint32_t AIL_3D_sample_status(H3DSAMPLE sample);
void AIL_set_3D_sample_volume(H3DSAMPLE sample, int32_t volume);
int32_t AIL_3D_sample_volume(H3DSAMPLE sample);
void AIL_set_3D_sample_loop_count(H3DSAMPLE sample, int32_t count);
int32_t AIL_3D_sample_loop_count(H3DSAMPLE sample);
// The smaller value is the minimum distance, the larger the maximum.
void AIL_set_3D_sample_distances(H3DSAMPLE sample, float first, float second);
void AIL_3D_sample_distances(H3DSAMPLE sample, float* maxDistance, float* minDistance);
AIL3DSAMPLECB AIL_register_3D_EOS_callback(H3DSAMPLE sample, AIL3DSAMPLECB callback);
void AIL_set_3D_user_data(H3DPOBJECT object, uint32_t index, void* value);
void* AIL_3D_user_data(H3DPOBJECT object, uint32_t index);

// ---- 3D objects (samples and listeners)

void AIL_set_3D_position(H3DPOBJECT object, float x, float y, float z);
void AIL_3D_position(H3DPOBJECT object, float* x, float* y, float* z);
void AIL_set_3D_orientation(H3DPOBJECT object, float facingX, float facingY, float facingZ, float upX, float upY,
                            float upZ);
void AIL_3D_orientation(H3DPOBJECT object, float* facingX, float* facingY, float* facingZ, float* upX, float* upY,
                        float* upZ);
void AIL_set_3D_velocity_vector(H3DPOBJECT object, float dx, float dy, float dz);
void AIL_3D_auto_update_position(H3DPOBJECT object, int32_t enable);

// ---- Streams

// Opens a WAV (PCM or ADPCM) or MPEG audio file by its native name
// (platform/file_system.h); it is decoded as it plays. Null when the file
// cannot be opened or holds nothing the decoders take.
HSTREAM AIL_open_stream(HDIGDRIVER driver, const char* fileName, int32_t streamMemory);
// Closes it; a pending callback is dropped.
void AIL_close_stream(HSTREAM stream);
// Plays from the beginning.
void AIL_start_stream(HSTREAM stream);
// 1 pauses a playing stream, 0 resumes a paused one.
void AIL_pause_stream(HSTREAM stream, int32_t onOff);
uint32_t AIL_stream_status(HSTREAM stream);
void AIL_set_stream_loop_count(HSTREAM stream, int32_t count);
int32_t AIL_stream_loop_count(HSTREAM stream);
void AIL_set_stream_volume(HSTREAM stream, int32_t volume);
int32_t AIL_stream_volume(HSTREAM stream);
AILSTREAMCB AIL_register_stream_callback(HSTREAM stream, AILSTREAMCB callback);

// ---- Memory and files

// Null when the pool (soundMemoryLimit) cannot hold it.
void* AIL_mem_alloc_lock(uint32_t size);
// Frees what AIL_mem_alloc_lock gave; anything else is ignored.
void AIL_mem_free_lock(void* block);
// SOUND_FILE_PCM_WAV 1, SOUND_FILE_ADPCM_WAV 2, SOUND_FILE_MP3 13, else 0
// (platform/sound/decoder.h).
int32_t AIL_file_type(const void* data, uint32_t size);
// Fills info for a WAV image of either kind; 0 (and info cleared) otherwise.
int32_t AIL_WAV_info(const void* data, uint32_t size, SoundFileInfo* info);
// An IMA ADPCM image described by info, decoded to a 16-bit PCM WAV image in
// locked memory (free it with AIL_mem_free_lock). 0 and null data when
// refused; the size pointer may be null.
int32_t AIL_decompress_ADPCM(const SoundFileInfo* info, void** outData, uint32_t* outSize);
// The same for an MPEG audio image.
int32_t AIL_decompress_ASI(const void* data, uint32_t size, const char* fileName, void** outData,
                           uint32_t* outSize, AILLENGTHYCB callback);

// ---- For the program's event step, tests and tools

// Delivers the end callbacks that are due, in the order the ends came;
// answers how many. Call it from the thread that uses the library.
uint32_t pumpSoundCallbacks();

// A stream over a source that another stand-in decodes (a movie's sound
// track): it plays like one from AIL_open_stream and is closed with
// AIL_close_stream. The source is read on the mixing thread, with the
// library's lock held. Null (the source dropped) when the driver is not
// the started one.
HSTREAM openSoundStream(HDIGDRIVER driver, std::unique_ptr<StreamSource> source, const char* name);

// Device-less mode (set before AIL_quick_startup): no audio device is
// opened, and the mix advances only through mixSoundFrames.
void setSoundDeviceless(bool deviceless);
// Mixes `frames` stereo frames into out (2 × frames samples) and queues the
// ends they bring. False (and nothing mixed) without a started device-less
// driver.
bool mixSoundFrames(int16_t* out, uint32_t frames);

struct SoundProviderConfig {
    std::string name;
    // False: AIL_open_3D_provider refuses it with `error`.
    bool opens = true;
    std::string error = "The 3D provider could not be opened";
    // 3D sample handles it offers.
    int32_t samples = 32;
};
// The providers the next start-up offers, in enumeration order. The
// default is one, "miles fast 2d positional audio".
void setSoundProviders(const std::vector<SoundProviderConfig>& providers);
// 2D sample handles the next start-up's driver offers (default 32).
void setSampleHandleCount(int32_t count);
// Bytes AIL_mem_alloc_lock may have out at once (default 256 MiB).
void setSoundMemoryLimit(uint64_t bytes);
uint64_t lockedSoundMemory();
const std::string& soundRedistDirectory();

enum class SoundCall : uint8_t {
    QuickStartup,
    AllocateSample,
    SetNamedSampleFile,
    EnumerateProviders,
    Open3DProvider,
    Open3DListener,
    Allocate3DSample,
    Set3DSampleFile,
    OpenStream,
    MemAllocLock,
    FileType,
    WavInfo,
    DecompressAdpcm,
    DecompressAsi,
    Count
};
// The next `times` calls of that kind fail, after `skip` that succeed.
void failSoundCall(SoundCall call, int times = 1, int skip = 0);

// Shuts down if started, then: default providers and handle counts, no
// faults, device output, the default memory limit.
void resetSoundLibrary();

// Handles of every kind currently allocated or open (samples, 3D samples,
// streams).
int32_t liveSoundHandles();
// The name a stream was opened with; empty for anything else.
std::string streamFileName(HSTREAM stream);

}  // namespace platform
