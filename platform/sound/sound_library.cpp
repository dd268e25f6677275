/*
 * Implements the AIL sound calls on top of a software mixer, with SDL or the caller of
 * mixSoundFrames pulling the output. AIL_quick_startup creates the one driver, which holds the
 * sample and stream handles and the 3D providers; every handle wraps a MixVoice that start puts
 * into the mixer and halt takes out. Voices that end are queued by the mixing side, and
 * pumpSoundCallbacks later runs their callbacks on its caller's thread. Handles are checked
 * against a set of live pointers before use, so stale ones are ignored. Decoding runs outside the
 * lock, and the handle is looked up again afterwards.
 */
#include "platform/sound/sound_library.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/sound/decoder.h"
#include "platform/sound/mixer.h"
#include "platform/sound/mp3.h"

// One lock guards everything below, the mixer included: SDL's audio thread
// takes it for each block it pulls. SDL's own device calls (open, pause,
// close) take SDL's device lock, which the audio thread holds while it waits
// for ours, so they are made only while ours is free.

namespace platform {

// A sample, 3D sample or stream: something whose voice can end and whose
// end callback may wait in the queue.
struct SoundHandle {
    enum class Kind : uint8_t { Sample, Sample3D, Stream };
    // The owner is stored as a SoundHandle pointer, the type mixLocked casts it back to. For a
    // Sample3D that address differs from its Object3D part, so the two must not be mixed up.
    explicit SoundHandle(Kind k) : kind(k) { voice.owner = this; }
    // Needed because destroy deletes samples and streams through this base.
    virtual ~SoundHandle() = default;
    Kind kind;
    MixVoice voice;
};

// The spatial part shared by 3D samples and a provider's listener. It is polymorphic so that as3D
// can tell the two apart with dynamic_cast.
struct Object3D {
    virtual ~Object3D() = default;
    Ear frame;  // position and orientation
    Vector3 velocity;
    bool autoUpdate = false;
    std::array<void*, AIL_USER_DATA_SLOTS> user{};
};

struct Sample2D : SoundHandle {
    Sample2D() : SoundHandle(Kind::Sample) {}
    AILSAMPLECB callback = nullptr;
    std::array<void*, AIL_USER_DATA_SLOTS> user{};
};

// Callers hold the Object3D part of this object as their handle, while the mixer and the pending
// queue hold the SoundHandle part. Converting between them has to go through Sample3D.
struct Sample3D : SoundHandle, Object3D {
    explicit Sample3D(Provider3D* p) : SoundHandle(Kind::Sample3D), provider(p) { voice.positional = true; }
    Provider3D* provider;
    AIL3DSAMPLECB callback = nullptr;
};

struct SoundStream : SoundHandle {
    SoundStream() : SoundHandle(Kind::Stream) {}
    AILSTREAMCB callback = nullptr;
    std::string fileName;
};

// openCount counts nested opens. Samples can be allocated and started only while it is above 0,
// yet their handles outlive the last close and are deleted by release or shutdown.
struct Provider3D {
    explicit Provider3D(const SoundProviderConfig& c) : config(c) {}
    SoundProviderConfig config;
    int32_t openCount = 0;
    Object3D listener;
    std::vector<Sample3D*> samples;
};

// Owns everything in its lists, but samples and streams are raw pointers: they are deleted by the
// release and close calls or by AIL_quick_shutdown, not by a destructor here.
struct DigitalDriver {
    explicit DigitalDriver(uint32_t rate) : mixer(rate) {}
    Mixer mixer;
    int32_t masterVolume = 127;
    int32_t sampleLimit = 32;
    SDL_AudioDeviceID device = 0;
    bool mixing = true;  // false while shutting down
    std::vector<Sample2D*> samples;
    std::vector<SoundStream*> streams;
    std::vector<std::unique_ptr<Provider3D>> providers;
};

namespace {

// An arranged failure of one call: the first skip calls go through, the next times calls fail,
// then the call works again.
struct Fault {
    int skip = 0;
    int times = 0;
};

std::vector<SoundProviderConfig> defaultProviders() {
    SoundProviderConfig fast2d;
    fast2d.name = "miles fast 2d positional audio";
    return {fast2d};
}

// 256 shifted left by 20 is 268435456 bytes, 256 MiB.
constexpr uint64_t defaultMemoryLimit = uint64_t(256) << 20;
constexpr int32_t defaultSampleHandles = 32;

struct LibraryState {
    std::mutex lock;
    DigitalDriver* driver = nullptr;
    std::vector<SoundProviderConfig> providers = defaultProviders();
    int32_t sampleHandles = defaultSampleHandles;
    bool deviceless = false;
    std::string redistDirectory;
    std::string lastError;
    std::array<Fault, size_t(SoundCall::Count)> faults{};
    std::set<const void*> live;           // every handle, provider and listener of the driver
    std::vector<SoundHandle*> pending;    // ended voices whose callbacks wait, in end order
    std::map<void*, uint64_t> blocks;     // locked memory and its sizes
    uint64_t lockedBytes = 0;
    uint64_t memoryLimit = defaultMemoryLimit;
    std::vector<MixVoice*> ended;         // scratch of the mixer
};

// Never destroyed: sounds freed by static destructors at exit still give
// their memory back through it.
LibraryState& state() {
    // Initialization of a local static is thread-safe, so the first callers may come from
    // different threads.
    static LibraryState* s = new LibraryState;
    return *s;
}

using Guard = std::lock_guard<std::mutex>;

// Tells whether this call is to fail, and uses up one step of the plan. With skip 2 and times 1,
// calls one and two return false, the third true and the fourth false. Needs the lock held, and
// must be asked just once per call or the count goes wrong.
bool injected(SoundCall call) {
    Fault& f = state().faults[size_t(call)];
    if (f.times <= 0) return false;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    --f.times;
    return true;
}

// Looks the pointer up by value without touching what it points to, so a released handle is
// harmless to ask about. The set holds the address callers were given, which for a 3D sample is
// its Object3D part.
bool alive(const void* p) { return p && state().live.count(p) != 0; }

// Pan goes through this too, as it shares the range 0 to 127.
int32_t clampVolume(int32_t v) { return std::clamp(v, 0, 127); }
// A negative count becomes 1; 0 is passed on to the mixer as it is.
int32_t loopCountOf(int32_t n) { return n < 0 ? 1 : n; }

// Keeps the queue free of handles that were stopped, restarted or are about to be deleted;
// pumpSoundCallbacks dereferences whatever it finds there.
void dropPending(SoundHandle* h) {
    auto& p = state().pending;
    p.erase(std::remove(p.begin(), p.end(), h), p.end());
}

// Stops a voice where it is: out of the mixer, no pending callback.
void halt(SoundHandle* h) {
    dropPending(h);
    if (state().driver) state().driver->mixer.remove(&h->voice);
    h->voice.state = MixVoice::State::Stopped;
}

// Plays from the beginning. Halting first keeps a playing voice from being added to the mixer
// twice and drops the callback of an earlier end. Without a source the handle just stays stopped.
// The caller must have checked that the handle is alive, which also means there is a driver.
void start(SoundHandle* h) {
    halt(h);
    if (!h->voice.hasSource()) return;
    h->voice.rewind();
    h->voice.state = MixVoice::State::Playing;
    state().driver->mixer.add(&h->voice);
}

// The kind selects the derived type, since each type keeps a callback of its own signature.
bool hasCallback(const SoundHandle* h) {
    switch (h->kind) {
        case SoundHandle::Kind::Sample:
            return static_cast<const Sample2D*>(h)->callback != nullptr;
        case SoundHandle::Kind::Sample3D:
            return static_cast<const Sample3D*>(h)->callback != nullptr;
        case SoundHandle::Kind::Stream:
            return static_cast<const SoundStream*>(h)->callback != nullptr;
    }
    return false;
}

// Runs the mixer for one block and queues the ends it brought.
void mixLocked(int16_t* out, size_t frames) {
    LibraryState& s = state();
    s.ended.clear();
    s.driver->mixer.mix(out, frames, &s.ended);
    for (MixVoice* v : s.ended) {
        auto* h = static_cast<SoundHandle*>(v->owner);
        if (hasCallback(h))
            s.pending.push_back(h);
        else
            v->state = MixVoice::State::Stopped;
    }
}

// SDL expects the whole buffer to be written, so silence is filled in when there is no driver or
// it is shutting down.
void audioCallback(void*, Uint8* stream, int length) {
    LibraryState& s = state();
    Guard g(s.lock);
    if (!s.driver || !s.driver->mixing) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    // A frame is two channels of 16 bits, 4 bytes: a block of 4096 bytes is 1024 frames.
    mixLocked(reinterpret_cast<int16_t*>(stream), size_t(length) / 4);
}

// An ended voice still counts as playing until its callback is taken from the queue, so a caller
// polling the status does not see the sound done before then. A paused one reports SMP_STOPPED, a
// stopped one SMP_DONE.
uint32_t statusOf(const MixVoice& v) {
    switch (v.state) {
        case MixVoice::State::Playing:
        case MixVoice::State::Ended:
            return SMP_PLAYING;
        case MixVoice::State::Paused:
            return SMP_STOPPED;
        case MixVoice::State::Stopped:
            break;
    }
    return SMP_DONE;
}

// Gives the handle the decoded sound (none when decoding failed).
bool setSound(SoundHandle* h, PcmData&& pcm, bool decoded) {
    halt(h);
    h->voice.clearSource();
    h->voice.loopCount = 1;
    if (decoded) h->voice.setSound(std::move(pcm), state().driver->mixer.outputRate());
    if (h->voice.hasSource()) return true;
    state().lastError = "The sound data is not of a kind that can be played";
    return false;
}

// Halting comes first, so neither the mixer nor the pending queue keeps a pointer to the deleted
// object. The caller takes the handle out of its owner's list beforehand.
void destroy(SoundHandle* h) {
    halt(h);
    state().live.erase(h);
    delete h;
}

void closeProviderSamples(Provider3D* p) {
    for (Sample3D* s : p->samples) halt(s);
}

// A 16-bit PCM WAV image of the frames in locked memory.
int32_t pcmImage(const PcmData& pcm, void** outData, uint32_t* outSize) {
    const uint64_t bytes = uint64_t(pcm.samples.size()) * 2;
    // The total has to fit the 32-bit size given to the allocator and the caller, so it is checked
    // in 64 bits before it is narrowed.
    if (bytes + pcmWaveHeaderSize > UINT32_MAX) return 0;
    const uint32_t total = uint32_t(bytes + pcmWaveHeaderSize);
    auto* image = static_cast<uint8_t*>(AIL_mem_alloc_lock(total));
    if (!image) return 0;
    writePcmWaveHeader(image, pcm.channels, pcm.rate, 16, uint32_t(bytes));
    uint8_t* p = image + pcmWaveHeaderSize;
    // Written byte by byte, low byte first, so the image is little-endian on any host: -2 becomes
    // FE FF.
    for (int16_t v : pcm.samples) {
        *p++ = uint8_t(uint16_t(v));
        *p++ = uint8_t(uint16_t(v) >> 8);
    }
    *outData = image;
    if (outSize) *outSize = total;
    return 1;
}

// A new stream of the driver over the source (the lock held); null when the
// mixer cannot play the source's format.
SoundStream* addStream(DigitalDriver* driver, std::unique_ptr<StreamSource> source, const char* name) {
    auto* h = new SoundStream();
    h->fileName = name;
    h->voice.setStream(std::move(source), driver->mixer.outputRate());
    if (!h->voice.hasSource()) {
        // The source was moved into the voice and goes with it; the handle was not listed anywhere
        // yet.
        delete h;
        state().lastError = "The stream's format cannot be played";
        return nullptr;
    }
    driver->streams.push_back(h);
    state().live.insert(h);
    return h;
}

}  // namespace

// ---- Driver

void AIL_set_redist_directory(const char* folder) {
    Guard g(state().lock);
    state().redistDirectory = folder ? folder : "";
}

// Settings are checked under the lock, the device is opened without it, and the driver is then
// published under it. Provider list and handle count are copied into the driver here, so later
// changes to them wait for the next startup.
int32_t AIL_quick_startup(int32_t useDigital, int32_t, uint32_t outputRate, int32_t outputBits,
                          int32_t outputChannels) {
    LibraryState& s = state();
    bool deviceless;
    {
        Guard g(s.lock);
        if (injected(SoundCall::QuickStartup)) {
            s.lastError = "The digital driver could not be started";
            return 0;
        }
        if (s.driver) {
            s.lastError = "The digital driver is already started";
            return 0;
        }
        if (!useDigital || outputBits != 16 || outputChannels != 2 || outputRate < 8000 || outputRate > 192000) {
            s.lastError = "Only 16-bit stereo output at 8000 to 192000 Hz is offered";
            return 0;
        }
        deviceless = s.deviceless;
    }
    SDL_AudioDeviceID device = 0;
    if (!deviceless) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Guard g(s.lock);
            s.lastError = SDL_GetError();
            return 0;
        }
        SDL_AudioSpec want{};
        want.freq = int(outputRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &audioCallback;
        SDL_AudioSpec have{};
        // SDL converts to whatever the device takes.
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            Guard g(s.lock);
            // The text is copied before the subsystem is shut down, as further SDL calls may
            // replace it.
            s.lastError = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
    }
    {
        Guard g(s.lock);
        s.driver = new DigitalDriver(outputRate);
        s.driver->device = device;
        s.driver->sampleLimit = s.sampleHandles;
        for (const SoundProviderConfig& c : s.providers) {
            s.driver->providers.push_back(std::make_unique<Provider3D>(c));
            // The pointers stay valid when the vector grows, because each provider is a separate
            // heap object and its listener is a member of it.
            s.live.insert(s.driver->providers.back().get());
            s.live.insert(&s.driver->providers.back()->listener);
        }
        s.live.insert(s.driver);
    }
    // SDL opens devices paused. Playback begins only now that the driver is in place, and outside
    // the lock.
    if (device) SDL_PauseAudioDevice(device, 0);
    return 1;
}

void AIL_quick_handles(HDIGDRIVER* digital, HMDIDRIVER* midi, HDLSDEVICE* dls) {
    Guard g(state().lock);
    if (digital) *digital = state().driver;
    if (midi) *midi = nullptr;
    if (dls) *dls = nullptr;
}

// Runs in three steps: mark the driver as not mixing, close the device without the lock, then free
// everything. SDL_CloseAudioDevice waits for a running callback, so no mixing can touch the voices
// while they are deleted. Blocks from AIL_mem_alloc_lock are not freed here and stay with their
// callers.
void AIL_quick_shutdown() {
    LibraryState& s = state();
    SDL_AudioDeviceID device = 0;
    {
        Guard g(s.lock);
        if (!s.driver) return;
        s.driver->mixing = false;
        device = s.driver->device;
    }
    if (device) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    Guard g(s.lock);
    DigitalDriver* d = s.driver;
    for (Sample2D* h : d->samples) delete h;
    for (SoundStream* h : d->streams) delete h;
    for (auto& p : d->providers)
        for (Sample3D* h : p->samples) delete h;
    delete d;
    s.driver = nullptr;
    // Every handle the callers still hold turns stale at once, so later calls with them do nothing
    // or return their defaults.
    s.live.clear();
    s.pending.clear();
}

// The text belongs to the library and changes with the next error, so a caller that wants to keep
// it has to copy it.
const char* AIL_last_error() {
    Guard g(state().lock);
    return state().lastError.c_str();
}

void AIL_set_digital_master_volume(HDIGDRIVER driver, int32_t volume) {
    Guard g(state().lock);
    if (!alive(driver) || driver != state().driver) return;
    driver->masterVolume = clampVolume(volume);
    driver->mixer.masterVolume = driver->masterVolume;
}

int32_t AIL_digital_master_volume(HDIGDRIVER driver) {
    Guard g(state().lock);
    return alive(driver) ? driver->masterVolume : 0;
}

// ---- 2D samples

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER driver) {
    LibraryState& s = state();
    Guard g(s.lock);
    if (!alive(driver)) return nullptr;
    // The arranged failure is asked about first, so it is used up even when the limit would have
    // refused the handle anyway.
    if (injected(SoundCall::AllocateSample) || int32_t(driver->samples.size()) >= driver->sampleLimit) {
        s.lastError = "No sample handle is left";
        return nullptr;
    }
    auto* h = new Sample2D();
    driver->samples.push_back(h);
    s.live.insert(h);
    return h;
}

void AIL_release_sample_handle(HSAMPLE sample) {
    Guard g(state().lock);
    if (!alive(sample)) return;
    auto& list = state().driver->samples;
    list.erase(std::remove(list.begin(), list.end(), sample), list.end());
    destroy(sample);
}

// Puts the voice settings back to their defaults and drops sound and callback. User data is kept.
void AIL_init_sample(HSAMPLE sample) {
    Guard g(state().lock);
    if (!alive(sample)) return;
    halt(sample);
    sample->voice.clearSource();
    sample->voice.volume = 127;
    sample->voice.pan = 64;
    sample->voice.loopCount = 1;
    sample->callback = nullptr;
}

// The data is decoded into the handle's own buffer, and its first check only avoids needless
// decoding. A failed decode also replaces the old sound: the handle is left empty.
int32_t AIL_set_named_sample_file(HSAMPLE sample, const char*, const void* data, uint32_t size, int32_t) {
    LibraryState& s = state();
    {
        Guard g(s.lock);
        if (!alive(sample)) return 0;
        if (injected(SoundCall::SetNamedSampleFile)) {
            halt(sample);
            sample->voice.clearSource();
            s.lastError = "The sample file could not be set";
            return 0;
        }
    }
    // Decoded without the lock, so the mixer is not held up meanwhile.
    PcmData pcm;
    const bool decoded = decodeSoundImage(data, size, &pcm);
    Guard g(s.lock);
    // The handle may have been released while the lock was free, so it is looked up once more
    // before the sound is given to it.
    return alive(sample) && setSound(sample, std::move(pcm), decoded) ? 1 : 0;
}

void AIL_start_sample(HSAMPLE sample) {
    Guard g(state().lock);
    if (alive(sample)) start(sample);
}

// Pauses in place: the voice is not taken out of the mixer, so resuming needs only the state
// change. A voice that has ended is left alone and its callback is still delivered.
void AIL_stop_sample(HSAMPLE sample) {
    Guard g(state().lock);
    if (alive(sample) && sample->voice.state == MixVoice::State::Playing) sample->voice.state = MixVoice::State::Paused;
}

void AIL_resume_sample(HSAMPLE sample) {
    Guard g(state().lock);
    if (alive(sample) && sample->voice.state == MixVoice::State::Paused) sample->voice.state = MixVoice::State::Playing;
}

// Unlike stopping, this cannot be resumed, and a waiting end callback is dropped without being
// run.
void AIL_end_sample(HSAMPLE sample) {
    Guard g(state().lock);
    if (alive(sample)) halt(sample);
}

uint32_t AIL_sample_status(HSAMPLE sample) {
    Guard g(state().lock);
    return alive(sample) ? statusOf(sample->voice) : SMP_FREE;
}

void AIL_set_sample_volume(HSAMPLE sample, int32_t volume) {
    Guard g(state().lock);
    if (alive(sample)) sample->voice.volume = clampVolume(volume);
}

int32_t AIL_sample_volume(HSAMPLE sample) {
    Guard g(state().lock);
    return alive(sample) ? sample->voice.volume : 0;
}

void AIL_set_sample_pan(HSAMPLE sample, int32_t pan) {
    Guard g(state().lock);
    if (alive(sample)) sample->voice.pan = clampVolume(pan);
}

int32_t AIL_sample_pan(HSAMPLE sample) {
    Guard g(state().lock);
    return alive(sample) ? sample->voice.pan : 64;
}

void AIL_set_sample_loop_count(HSAMPLE sample, int32_t count) {
    Guard g(state().lock);
    if (alive(sample)) sample->voice.loopCount = loopCountOf(count);
}

int32_t AIL_sample_loop_count(HSAMPLE sample) {
    Guard g(state().lock);
    return alive(sample) ? sample->voice.loopCount : 0;
}

// Gives back the previous callback so the caller can restore it. Whether an end is queued depends
// on the callback set when the voice ends; which one runs depends on what is set when the queue is
// pumped.
AILSAMPLECB AIL_register_EOS_callback(HSAMPLE sample, AILSAMPLECB callback) {
    Guard g(state().lock);
    if (!alive(sample)) return nullptr;
    return std::exchange(sample->callback, callback);
}

void AIL_set_sample_user_data(HSAMPLE sample, uint32_t index, void* value) {
    Guard g(state().lock);
    if (alive(sample) && index < AIL_USER_DATA_SLOTS) sample->user[index] = value;
}

void* AIL_sample_user_data(HSAMPLE sample, uint32_t index) {
    Guard g(state().lock);
    return alive(sample) && index < AIL_USER_DATA_SLOTS ? sample->user[index] : nullptr;
}

// ---- 3D providers

int32_t AIL_enumerate_3D_providers(HPROENUM* next, HPROVIDER* provider, const char** name) {
    LibraryState& s = state();
    Guard g(s.lock);
    if (!next || !s.driver || injected(SoundCall::EnumerateProviders)) return 0;
    if (*next >= s.driver->providers.size()) return 0;
    Provider3D* p = s.driver->providers[*next].get();
    ++*next;
    if (provider) *provider = p;
    if (name) *name = p->config.name.c_str();
    return 1;
}

// Opens nest, so each success needs its own close. An arranged failure reports the provider's
// configured error text, like a provider set not to open.
int32_t AIL_open_3D_provider(HPROVIDER provider) {
    LibraryState& s = state();
    Guard g(s.lock);
    if (!alive(provider)) {
        s.lastError = "No such 3D provider";
        return M3D_NOTINIT;
    }
    if (injected(SoundCall::Open3DProvider) || !provider->config.opens) {
        s.lastError = provider->config.error;
        return M3D_INTERNAL_ERR;
    }
    ++provider->openCount;
    return M3D_NOERR;
}

void AIL_close_3D_provider(HPROVIDER provider) {
    Guard g(state().lock);
    if (!alive(provider) || provider->openCount == 0) return;
    // Only the last close silences the samples. They keep their sounds and can be started again
    // after a new open.
    if (--provider->openCount == 0) closeProviderSamples(provider);
}

H3DPOBJECT AIL_open_3D_listener(HPROVIDER provider) {
    Guard g(state().lock);
    if (!alive(provider) || provider->openCount == 0 || injected(SoundCall::Open3DListener)) return nullptr;
    return &provider->listener;
}

// Nothing to free: the listener is part of its provider.
void AIL_close_3D_listener(H3DPOBJECT) {}

// ---- 3D samples

H3DSAMPLE AIL_allocate_3D_sample_handle(HPROVIDER provider) {
    LibraryState& s = state();
    Guard g(s.lock);
    if (!alive(provider) || provider->openCount == 0) return nullptr;
    if (injected(SoundCall::Allocate3DSample) || int32_t(provider->samples.size()) >= provider->config.samples) {
        s.lastError = "No 3D sample handle is left";
        return nullptr;
    }
    auto* h = new Sample3D(provider);
    // The voice refers to the listener's frame instead of copying it, so moving or turning the
    // listener reaches all of the provider's voices without further work.
    h->voice.ear = &provider->listener.frame;
    provider->samples.push_back(h);
    // Registered under the Object3D address, because that is the pointer callers get back and pass
    // in.
    s.live.insert(static_cast<Object3D*>(h));
    return h;
}

namespace {
// The 3D sample a handle names, or null (for a listener or a stale handle).
Sample3D* as3D(H3DSAMPLE handle) { return alive(handle) ? dynamic_cast<Sample3D*>(handle) : nullptr; }
}  // namespace

void AIL_release_3D_sample_handle(H3DSAMPLE handle) {
    LibraryState& s = state();
    Guard g(s.lock);
    Sample3D* sample = as3D(handle);
    if (!sample) return;
    auto& list = sample->provider->samples;
    list.erase(std::remove(list.begin(), list.end(), sample), list.end());
    // Erased here by the handle's own address; destroy erases by the SoundHandle address, which is
    // not the one registered for a 3D sample.
    s.live.erase(handle);
    destroy(sample);
}

// Works like AIL_set_named_sample_file: checked, decoded without the lock, then looked up again.
int32_t AIL_set_3D_sample_file(H3DSAMPLE handle, const void* data, uint32_t size) {
    LibraryState& s = state();
    {
        Guard g(s.lock);
        if (!as3D(handle)) return 0;
        if (injected(SoundCall::Set3DSampleFile)) {
            Sample3D* sample = as3D(handle);
            halt(sample);
            sample->voice.clearSource();
            s.lastError = "The 3D sample file could not be set";
            return 0;
        }
    }
    PcmData pcm;
    const bool decoded = decodeSoundImage(data, size, &pcm);
    Guard g(s.lock);
    Sample3D* sample = as3D(handle);
    return sample && setSound(sample, std::move(pcm), decoded) ? 1 : 0;
}

// With the provider closed the call does nothing, even though the handle is still alive.
void AIL_start_3D_sample(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (sample && sample->provider->openCount > 0) start(sample);
}

void AIL_stop_3D_sample(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (sample && sample->voice.state == MixVoice::State::Playing) sample->voice.state = MixVoice::State::Paused;
}

void AIL_resume_3D_sample(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (sample && sample->voice.state == MixVoice::State::Paused) sample->voice.state = MixVoice::State::Playing;
}

void AIL_end_3D_sample(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (sample) halt(sample);
}

uint32_t AIL_3D_sample_status(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    return sample ? statusOf(sample->voice) : SMP_FREE;
}

void AIL_set_3D_sample_volume(H3DSAMPLE handle, int32_t volume) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (sample) sample->voice.volume = clampVolume(volume);
}

int32_t AIL_3D_sample_volume(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    return sample ? sample->voice.volume : 0;
}

void AIL_set_3D_sample_loop_count(H3DSAMPLE handle, int32_t count) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (sample) sample->voice.loopCount = loopCountOf(count);
}

int32_t AIL_3D_sample_loop_count(H3DSAMPLE handle) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    return sample ? sample->voice.loopCount : 0;
}

void AIL_set_3D_sample_distances(H3DSAMPLE handle, float first, float second) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (!sample) return;
    // Negative or undefined distances count as 0.
    auto clean = [](float d) { return std::isfinite(d) && d > 0 ? d : 0.0f; };
    first = clean(first);
    second = clean(second);
    // The two may come in either order: 200 and 10 give a minimum of 10 and a maximum of 200.
    sample->voice.minDistance = std::min(first, second);
    sample->voice.maxDistance = std::max(first, second);
}

// The maximum comes first here. A dead handle gives 0 for both, and either pointer may be null.
void AIL_3D_sample_distances(H3DSAMPLE handle, float* maxDistance, float* minDistance) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    const bool ok = sample != nullptr;
    if (maxDistance) *maxDistance = ok ? sample->voice.maxDistance : 0;
    if (minDistance) *minDistance = ok ? sample->voice.minDistance : 0;
}

AIL3DSAMPLECB AIL_register_3D_EOS_callback(H3DSAMPLE handle, AIL3DSAMPLECB callback) {
    Guard g(state().lock);
    Sample3D* sample = as3D(handle);
    if (!sample) return nullptr;
    return std::exchange(sample->callback, callback);
}

void AIL_set_3D_user_data(H3DPOBJECT object, uint32_t index, void* value) {
    Guard g(state().lock);
    if (alive(object) && index < AIL_USER_DATA_SLOTS) object->user[index] = value;
}

void* AIL_3D_user_data(H3DPOBJECT object, uint32_t index) {
    Guard g(state().lock);
    return alive(object) && index < AIL_USER_DATA_SLOTS ? object->user[index] : nullptr;
}

// ---- 3D objects

void AIL_set_3D_position(H3DPOBJECT object, float x, float y, float z) {
    Guard g(state().lock);
    if (!alive(object)) return;
    object->frame.position = Vector3{x, y, z};
    // A sample's voice has its own copy of the position, so both are updated. A listener needs no
    // copy, as voices refer to its frame.
    if (auto* sample = dynamic_cast<Sample3D*>(object)) sample->voice.position = object->frame.position;
}

void AIL_3D_position(H3DPOBJECT object, float* x, float* y, float* z) {
    Guard g(state().lock);
    const Vector3 p = alive(object) ? object->frame.position : Vector3{};
    if (x) *x = p.x;
    if (y) *y = p.y;
    if (z) *z = p.z;
}

void AIL_set_3D_orientation(H3DPOBJECT object, float facingX, float facingY, float facingZ, float upX, float upY,
                            float upZ) {
    Guard g(state().lock);
    if (!alive(object)) return;
    object->frame.facing = Vector3{facingX, facingY, facingZ};
    object->frame.up = Vector3{upX, upY, upZ};
}

void AIL_3D_orientation(H3DPOBJECT object, float* facingX, float* facingY, float* facingZ, float* upX, float* upY,
                        float* upZ) {
    Guard g(state().lock);
    // A dead object reads as a default Ear.
    const Ear e = alive(object) ? object->frame : Ear{};
    if (facingX) *facingX = e.facing.x;
    if (facingY) *facingY = e.facing.y;
    if (facingZ) *facingZ = e.facing.z;
    if (upX) *upX = e.up.x;
    if (upY) *upY = e.up.y;
    if (upZ) *upZ = e.up.z;
}

void AIL_set_3D_velocity_vector(H3DPOBJECT object, float dx, float dy, float dz) {
    Guard g(state().lock);
    if (alive(object)) object->velocity = Vector3{dx, dy, dz};
}

void AIL_3D_auto_update_position(H3DPOBJECT object, int32_t enable) {
    Guard g(state().lock);
    if (alive(object)) object->autoUpdate = enable != 0;
}

// ---- Streams

HSTREAM AIL_open_stream(HDIGDRIVER driver, const char* fileName, int32_t) {
    LibraryState& s = state();
    // The file's header is read before the lock is taken.
    std::unique_ptr<StreamSource> source;
    {
        Guard g(s.lock);
        if (!alive(driver)) return nullptr;
        if (injected(SoundCall::OpenStream)) {
            s.lastError = "The stream could not be opened";
            return nullptr;
        }
    }
    source = openStreamSource(openFileSource(fileName));
    Guard g(s.lock);
    if (!alive(driver)) return nullptr;
    if (!source) {
        s.lastError = "The stream file cannot be opened or decoded";
        return nullptr;
    }
    return addStream(driver, std::move(source), fileName);
}

// Like AIL_open_stream, but for a source the caller has already made. It takes ownership, so on
// failure the source is destroyed.
HSTREAM openSoundStream(HDIGDRIVER driver, std::unique_ptr<StreamSource> source, const char* name) {
    Guard g(state().lock);
    if (!source || !alive(driver) || driver != state().driver) return nullptr;
    // A std::string cannot be built from null, so a missing name becomes an empty one.
    return addStream(driver, std::move(source), name ? name : "");
}

void AIL_close_stream(HSTREAM stream) {
    Guard g(state().lock);
    if (!alive(stream)) return;
    auto& list = state().driver->streams;
    list.erase(std::remove(list.begin(), list.end(), stream), list.end());
    destroy(stream);
}

void AIL_start_stream(HSTREAM stream) {
    Guard g(state().lock);
    if (alive(stream)) start(stream);
}

// Pausing acts only on a playing stream and resuming only on a paused one, so repeated calls
// change nothing and a stopped stream is not started by this.
void AIL_pause_stream(HSTREAM stream, int32_t onOff) {
    Guard g(state().lock);
    if (!alive(stream)) return;
    MixVoice& v = stream->voice;
    if (onOff && v.state == MixVoice::State::Playing)
        v.state = MixVoice::State::Paused;
    else if (!onOff && v.state == MixVoice::State::Paused)
        v.state = MixVoice::State::Playing;
}

uint32_t AIL_stream_status(HSTREAM stream) {
    Guard g(state().lock);
    return alive(stream) ? statusOf(stream->voice) : SMP_FREE;
}

void AIL_set_stream_loop_count(HSTREAM stream, int32_t count) {
    Guard g(state().lock);
    if (alive(stream)) stream->voice.loopCount = loopCountOf(count);
}

int32_t AIL_stream_loop_count(HSTREAM stream) {
    Guard g(state().lock);
    return alive(stream) ? stream->voice.loopCount : 0;
}

void AIL_set_stream_volume(HSTREAM stream, int32_t volume) {
    Guard g(state().lock);
    if (alive(stream)) stream->voice.volume = clampVolume(volume);
}

int32_t AIL_stream_volume(HSTREAM stream) {
    Guard g(state().lock);
    return alive(stream) ? stream->voice.volume : 0;
}

AILSTREAMCB AIL_register_stream_callback(HSTREAM stream, AILSTREAMCB callback) {
    Guard g(state().lock);
    if (!alive(stream)) return nullptr;
    return std::exchange(stream->callback, callback);
}

// ---- Memory and files

void* AIL_mem_alloc_lock(uint32_t size) {
    LibraryState& s = state();
    Guard g(s.lock);
    // The inner minimum keeps the subtraction from wrapping when the limit was lowered below what
    // is in use: with a limit of 100 and 120 locked, 0 bytes are left and a request for 1 is
    // refused.
    if (injected(SoundCall::MemAllocLock) || size > s.memoryLimit - std::min(s.memoryLimit, s.lockedBytes))
        return nullptr;
    // malloc may return null for size 0, which would look like a failure, so at least 1 byte is
    // asked for. The recorded size stays 0.
    void* block = std::malloc(std::max<uint32_t>(size, 1));
    if (!block) return nullptr;
    s.blocks[block] = size;
    s.lockedBytes += size;
    return block;
}

void AIL_mem_free_lock(void* block) {
    LibraryState& s = state();
    Guard g(s.lock);
    auto it = s.blocks.find(block);
    // Null and pointers that are not recorded, including blocks already freed, are ignored.
    if (it == s.blocks.end()) return;
    s.lockedBytes -= it->second;
    s.blocks.erase(it);
    std::free(block);
}

int32_t AIL_file_type(const void* data, uint32_t size) {
    {
        // The lock covers just the fault plan; the data is the caller's and is examined without
        // it.
        Guard g(state().lock);
        if (injected(SoundCall::FileType)) return SOUND_FILE_UNKNOWN;
    }
    return soundFileType(data, size);
}

// Fills the description without copying sound data: data and image point into the caller's buffer,
// which must live as long as they are used. On failure the description is left in its default
// state.
int32_t AIL_WAV_info(const void* data, uint32_t size, SoundFileInfo* info) {
    if (!info) return 0;
    *info = SoundFileInfo();
    {
        Guard g(state().lock);
        if (injected(SoundCall::WavInfo)) return 0;
    }
    WaveInfo w;
    if (!data || !parseWave(data, size, &w)) return 0;
    info->format = w.format;
    info->data = static_cast<const uint8_t*>(data) + w.dataOffset;
    info->dataLength = w.dataLength;
    info->rate = w.rate;
    info->bits = w.bits;
    info->channels = w.channels;
    info->samples = w.frames;
    info->blockSize = w.blockAlign;
    info->blockFrames = w.samplesPerBlock;
    info->image = data;
    return 1;
}

int32_t AIL_decompress_ADPCM(const SoundFileInfo* info, void** outData, uint32_t* outSize) {
    if (!outData) return 0;
    *outData = nullptr;
    if (outSize) *outSize = 0;
    {
        Guard g(state().lock);
        if (injected(SoundCall::DecompressAdpcm)) return 0;
    }
    if (!info || !info->data || info->format != WAVE_FORMAT_IMA_ADPCM) return 0;
    // The description comes from the caller: it is checked as a header is.
    WaveInfo w;
    w.format = WAVE_FORMAT_IMA_ADPCM;
    // Clamped before narrowing, because 65537 channels would wrap to 1 in 16 bits and look valid;
    // clamped, they become 3.
    w.channels = uint16_t(std::clamp(info->channels, 0, 3));
    w.rate = info->rate;
    w.bits = uint16_t(std::clamp(info->bits, 0, 16));
    w.blockAlign = uint16_t(std::min<uint32_t>(info->blockSize, 0xFFFF));
    w.samplesPerBlock = uint16_t(std::min<uint32_t>(info->blockFrames, 0xFFFF));
    w.dataOffset = 0;
    w.dataLength = info->dataLength;
    // The comparison catches a block size that was cut to fit: 70000 becomes 65535, which no
    // longer matches.
    if (!isDecodableWave(w) || w.blockAlign != info->blockSize) return 0;
    // The caller's frame count can only lower the result, not raise it above what imaFramesIn
    // gives for the data length.
    w.frames = std::min(info->samples, imaFramesIn(w, w.dataLength));
    // Checked before anything is decoded; size_t widens the product so it does not wrap at 32 bits
    // where size_t is 64 bits.
    if (size_t(w.frames) * w.channels > maxDecodedSamples) return 0;
    MemorySource source(info->data, info->dataLength);
    PcmData pcm;
    pcm.rate = w.rate;
    pcm.channels = w.channels;
    if (!decodeWaveData(source, w, &pcm.samples)) return 0;
    return pcmImage(pcm, outData, outSize);
}

// Accepts what decodeMp3 takes and returns it as a WAV image. The name and progress callback
// parameters are ignored, and the outputs stay null and 0 on failure.
int32_t AIL_decompress_ASI(const void* data, uint32_t size, const char*, void** outData, uint32_t* outSize,
                           AILLENGTHYCB) {
    if (!outData) return 0;
    *outData = nullptr;
    if (outSize) *outSize = 0;
    {
        Guard g(state().lock);
        if (injected(SoundCall::DecompressAsi)) return 0;
    }
    PcmData pcm;
    if (!data || !decodeMp3(data, size, &pcm)) return 0;
    return pcmImage(pcm, outData, outSize);
}

// ---- For the event step, tests and tools

uint32_t pumpSoundCallbacks() {
    LibraryState& s = state();
    uint32_t delivered = 0;
    // One at a time: a callback may end, restart or release any handle, and
    // whatever it drops leaves the queue before the next is taken.
    for (;;) {
        SoundHandle* h = nullptr;
        AILSAMPLECB sampleCallback = nullptr;
        AIL3DSAMPLECB sample3DCallback = nullptr;
        AILSTREAMCB streamCallback = nullptr;
        {
            Guard g(s.lock);
            if (s.pending.empty()) break;
            h = s.pending.front();
            s.pending.erase(s.pending.begin());
            // Set before the callback runs, so the callback sees the sound as done and may start
            // it again without the new state being overwritten.
            h->voice.state = MixVoice::State::Stopped;
            switch (h->kind) {
                case SoundHandle::Kind::Sample:
                    sampleCallback = static_cast<Sample2D*>(h)->callback;
                    break;
                case SoundHandle::Kind::Sample3D:
                    sample3DCallback = static_cast<Sample3D*>(h)->callback;
                    break;
                case SoundHandle::Kind::Stream:
                    streamCallback = static_cast<SoundStream*>(h)->callback;
                    break;
            }
        }
        if (sampleCallback) sampleCallback(static_cast<Sample2D*>(h));
        // Converts by way of Sample3D to reach the Object3D address, the handle the caller knows
        // this sample by.
        if (sample3DCallback) sample3DCallback(static_cast<Object3D*>(static_cast<Sample3D*>(h)));
        if (streamCallback) streamCallback(static_cast<SoundStream*>(h));
        ++delivered;
    }
    return delivered;
}

// Read by AIL_quick_startup, so a driver that is already running keeps its device or stays without
// one.
void setSoundDeviceless(bool deviceless) {
    Guard g(state().lock);
    state().deviceless = deviceless;
}

// Lets the caller take the place of the audio thread. It is refused when a device is open, as both
// would then advance the same voices. The buffer must hold two samples per frame.
bool mixSoundFrames(int16_t* out, uint32_t frames) {
    LibraryState& s = state();
    Guard g(s.lock);
    if (!out || !s.driver || s.driver->device != 0) return false;
    mixLocked(out, frames);
    return true;
}

// Used at the next startup; the providers of a running driver are not changed.
void setSoundProviders(const std::vector<SoundProviderConfig>& providers) {
    Guard g(state().lock);
    state().providers = providers;
}


void setSampleHandleCount(int32_t count) {
    Guard g(state().lock);
    // A negative count becomes 0, which leaves no 2D sample handle to allocate after the next
    // startup.
    state().sampleHandles = std::max(count, 0);
}

// Blocks already handed out stay valid when the limit drops below them; only new requests are
// refused until enough is freed.
void setSoundMemoryLimit(uint64_t bytes) {
    Guard g(state().lock);
    state().memoryLimit = bytes;
}

uint64_t lockedSoundMemory() {
    Guard g(state().lock);
    return state().lockedBytes;
}

const std::string& soundRedistDirectory() { return state().redistDirectory; }

// Replaces the plan the call had before, so passing 0 times cancels it. The parameters come in the
// opposite order to the fields of Fault.
void failSoundCall(SoundCall call, int times, int skip) {
    if (call >= SoundCall::Count) return;
    Guard g(state().lock);
    state().faults[size_t(call)] = Fault{skip, times};
}

void resetSoundLibrary() {
    // Comes before the guard, because the shutdown takes the same lock itself.
    AIL_quick_shutdown();
    LibraryState& s = state();
    Guard g(s.lock);
    s.providers = defaultProviders();
    s.sampleHandles = defaultSampleHandles;
    s.deviceless = false;
    s.memoryLimit = defaultMemoryLimit;
    s.faults.fill(Fault());
    s.lastError.clear();
}

// Counts 2D samples, streams and 3D samples. Driver, providers and listeners are in the live set
// too but are left out, so 0 means that callers have released every sound handle.
int32_t liveSoundHandles() {
    Guard g(state().lock);
    const DigitalDriver* d = state().driver;
    if (!d) return 0;
    size_t n = d->samples.size() + d->streams.size();
    for (const auto& p : d->providers) n += p->samples.size();
    return int32_t(n);
}

// Returns a copy, so the result stays valid after the stream is closed.
std::string streamFileName(HSTREAM stream) {
    Guard g(state().lock);
    return alive(stream) ? stream->fileName : std::string();
}

}  // namespace platform
