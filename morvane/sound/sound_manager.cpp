/*
 * Plays sounds on a pool of 2D voices and a pool of 3D voices, and music on one stream. A sound
 * with a key other than 0 also has a record, which can outlive its voice, so a loop may fall
 * silent and start again later; halt and onSampleDone untie the two. Nothing plays until init has
 * obtained a driver. Moving the listener halts, restarts and rebalances the recorded sounds. A
 * random piece of music that ends only sets a flag, and processEvents then starts the next one.
 */
#include "morvane/sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_cache.h"
#include "morvane/time/profile.h"
#include "platform/sound/decoder.h"

using namespace platform;

SoundManager soundManager;
SoundManager* SoundManager::active = nullptr;
SoundManager::PlayObserver SoundManager::playObserver;

namespace {

// The 3D distances each sound type gives a voice, in the order they are
// passed to the library.
struct DistancePair {
    float first, second;
};
// Indexed by sound type. startVoice3D reads entries 1 to 8 only, and for type 5, whose entry is
// zero, it goes on to the sound's own distances.
constexpr DistancePair distanceTable[9] = {{0, 0},  {7, 20}, {10, 70}, {7, 50}, {7, 50},
                                           {0, 0},  {7, 20}, {12, 40}, {5, 20}};

int64_t systemCalendar() { return int64_t(std::time(nullptr)); }
// The clock behind the random music pick; replacing it through setCalendarSource makes the pick
// repeatable.
SoundManager::CalendarSource calendar = &systemCalendar;

// The direction of the right ear for the 2D fallback's pan.
const Vec3& earDirection() {
    static const Vec3 ear = [] {
        // Three components of this size give a vector of length 1, so its dot product with another
        // unit vector stays between -1 and 1.
        const float root = std::sqrt(3.0f);
        return Vec3(1.0f / root, -1.0f / root, -1.0f / root);
    }();
    return ear;
}

}  // namespace

// ---- SampleVoice

SampleVoice* SampleVoice::create2D(int32_t index, HDIGDRIVER driver) {
    HSAMPLE handle = AIL_allocate_sample_handle(driver);
    // Null tells the caller that the library has no handle left, which ends the filling of the
    // pool.
    if (!handle) return nullptr;
    auto* v = new SampleVoice();
    v->index = index;
    v->sample2D = handle;
    AIL_init_sample(handle);
    // The end callback gets only the library's handle and finds its voice again through this slot.
    AIL_set_sample_user_data(handle, 0, v);
    return v;
}

SampleVoice* SampleVoice::create3D(int32_t index, HPROVIDER provider) {
    H3DSAMPLE handle = AIL_allocate_3D_sample_handle(provider);
    if (!handle) return nullptr;
    auto* v = new SampleVoice();
    v->index = index;
    v->sample3D = handle;
    AIL_set_3D_user_data(handle, 0, v);
    return v;
}

// A voice has one handle, the one its create function set, so a single branch runs; a released
// voice has none and does nothing.
void SampleVoice::start() {
    if (sample3D) {
        AIL_start_3D_sample(sample3D);
        AIL_register_3D_EOS_callback(sample3D, &SampleVoice::onEnd3D);
    } else if (sample2D) {
        AIL_register_EOS_callback(sample2D, &SampleVoice::onEnd2D);
        AIL_start_sample(sample2D);
    }
}

void SampleVoice::stop() {
    hold(nullptr);
    if (sample2D) AIL_end_sample(sample2D);
    if (sample3D) {
        AIL_end_3D_sample(sample3D);
        AIL_3D_auto_update_position(sample3D, 0);
    }
}

// Gives the handle back to the library but leaves the object itself, which releaseVoices deletes.
void SampleVoice::release() {
    hold(nullptr);
    if (sample2D) AIL_release_sample_handle(sample2D);
    if (sample3D) AIL_release_3D_sample_handle(sample3D);
    sample2D = nullptr;
    sample3D = nullptr;
}

void SampleVoice::hold(Sound* s) {
    // The new reference is taken before the old one is dropped, so holding the same sound again
    // cannot destroy it in between.
    if (s) s->addRef();
    if (sound) sound->release();
    sound = s;
}

void SampleVoice::setVolume(int32_t v) {
    volume = v;
    if (sample3D) AIL_set_3D_sample_volume(sample3D, v);
    if (sample2D) AIL_set_sample_volume(sample2D, v);
}

// Only a 2D voice takes a pan; a 3D voice is placed by its position, and the call does nothing for
// it.
void SampleVoice::setPan(int32_t p) {
    if (sample2D) AIL_set_sample_pan(sample2D, p);
}

void SampleVoice::setPosition(const Vec3& p, const Vec3&) {
    // Kept because startVoice3D compares it with the listener to find the farthest voice. The
    // velocity argument is not used.
    position = p;
    if (sample3D) AIL_set_3D_position(sample3D, p.x, p.y, p.z);
}

uint32_t SampleVoice::status() const {
    if (sample3D) return AIL_3D_sample_status(sample3D);
    if (sample2D) return AIL_sample_status(sample2D);
    return 0;
}

void SampleVoice::onEnd2D(HSAMPLE sample) {
    auto* v = static_cast<SampleVoice*>(AIL_sample_user_data(sample, 0));
    if (!v) return;
    // With type -1 the voice no longer counts towards its sound type's limit; the record is untied
    // by the manager's onSampleDone.
    v->type = -1;
    if (SoundManager::active) SoundManager::active->onSampleDone(v->index, true);
}

void SampleVoice::onEnd3D(H3DSAMPLE sample) {
    auto* v = static_cast<SampleVoice*>(AIL_3D_user_data(sample, 0));
    if (v) {
        v->type = -1;
        if (SoundManager::active) SoundManager::active->onSampleDone(v->index, false);
    }
    AIL_3D_auto_update_position(sample, 0);
}

// ---- Start-up and shut-down

SoundManager::SoundManager() : EventDevice(2), musicFolder("sound/music") {}

SoundManager::~SoundManager() {
    // Without touching the event manager, which may be gone at exit.
    if (!driver) return;
    if (stream) AIL_close_stream(stream);
    stream = nullptr;
    // Handles go before what they were taken from: the voices, then the provider, then the library
    // itself.
    releaseVoices(voices3D);
    releaseVoices(voices2D);
    if (provider) AIL_close_3D_provider(provider);
    AIL_quick_shutdown();
    if (active == this) active = nullptr;
}

bool SoundManager::init() {
    if (driver) return true;
    provider = nullptr;
    listener = Vec3();
    AIL_set_redist_directory("miles");
    // On failure the driver stays null, so the playing calls keep returning early and init can be
    // tried again.
    if (!AIL_quick_startup(1, 0, 44100, 16, 2)) {
        MV_WARNING("Sound Init Failed");
        return false;
    }
    AIL_quick_handles(&driver, nullptr, nullptr);
    // A master volume set before the driver existed.
    if (driver) AIL_set_digital_master_volume(driver, masterVolume);
    // The library's callbacks are static functions and reach the manager through this pointer, so
    // it is set before the first voice exists.
    active = this;
    for (int32_t i = 0; i < voiceCount; ++i) {
        SampleVoice* v = SampleVoice::create2D(i, driver);
        // A smaller pool is accepted: the manager works with as many voices as the library gives.
        if (!v) break;
        voices2D.push_back(v);
    }
    enumerateProviders();
    // Failing here is only worth a warning, since 3D sounds fall back to 2D voices without a
    // provider.
    if (!openProvider(findProvider(String(defaultProvider)))) MV_WARNING("Could not find miles on startup");
    eventManager.addDevice(this);
    return true;
}

void SoundManager::shutdown() {
    if (!driver) return;
    eventManager.removeDevice(this);
    if (stream) AIL_close_stream(stream);
    stream = nullptr;
    // Must run while the driver is still set, as stopAll does nothing without one. It also clears
    // the records, so closeProvider finds none to halt.
    stopAll();
    closeProvider();
    releaseVoices(voices2D);
    AIL_quick_shutdown();
    driver = nullptr;
    if (active == this) active = nullptr;
}

void SoundManager::releaseVoices(std::vector<SampleVoice*>& pool) {
    for (SampleVoice* v : pool) {
        v->release();
        delete v;
    }
    pool.clear();
}

// ---- Keyed sounds

SampleRecord* SoundManager::find(int32_t key) {
    // Key 0 stands for a sound without a record and so matches nothing. A pointer returned from
    // here is good only until records are added, erased or sorted.
    if (key == 0) return nullptr;
    for (SampleRecord& r : records)
        if (r.key == key) return &r;
    return nullptr;
}

const SampleRecord* SoundManager::find(int32_t key) const { return const_cast<SoundManager*>(this)->find(key); }

SampleRecord SoundManager::newRecord(int32_t key, const String& name, bool loop, int32_t type) const {
    SampleRecord r;
    r.key = key;
    r.type = type;
    r.volume = typeVolume(type);
    // A sound without a key cannot loop: no later call could name it to stop it.
    r.loop = key != 0 && loop ? 1 : 0;
    r.name = name;
    return r;
}

void SoundManager::store(const SampleRecord& record) {
    if (SampleRecord* existing = find(record.key)) {
        // The old sound is halted first; once its record is overwritten, nothing would lead from
        // the key to the voice still playing it.
        if (existing->playing) stopSample(record.key);
        // Stopping cannot move the records: nothing is erased.
        *find(record.key) = record;
    } else if (record.key != 0) {
        records.push_back(record);
    }
}

void SoundManager::playSample(int32_t key, const String& name, bool loop, int32_t type) {
    // The observer is told of the request even when there is no driver or the file cannot be
    // loaded.
    if (playObserver) playObserver(key, name, loop, type);
    if (!driver) return;
    SampleRecord record = newRecord(key, name, loop, type);
    record.on2DVoice = 1;
    Sound* sound = soundCache.get(name);
    if (!sound) return;
    record.stereo = sound->stereo;
    // The record must be in place before the start, because startVoice2D reads its volume and
    // marks it as playing. It stays there even if no voice is found.
    store(record);
    startVoice2D(key, sound, record.loop != 0, type);
    // Returns the reference the cache gave this call; a voice that plays the sound holds its own.
    sound->release();
}

void SoundManager::playSample3D(int32_t key, const String& name, const Vec3& position, const Vec3& velocity,
                                float minDistance, float maxDistance, bool loop, int32_t type) {
    if (!driver) return;
    SampleRecord record = newRecord(key, name, loop, type);
    record.is3D = 1;
    record.position = position;
    record.velocity = velocity;
    record.minDistance = minDistance;
    record.maxDistance = maxDistance;
    Sound* sound = soundCache.get(name);
    if (!sound) return;
    record.stereo = sound->stereo;
    store(record);
    // A stereo sound goes to a 2D voice. Its record is still marked as 3D, so updateRecords works
    // out its volume and pan from the distance.
    if (record.stereo)
        startVoice2D(key, sound, record.loop != 0, type);
    else
        startVoice3D(key, sound, position, velocity, minDistance, maxDistance, record.loop != 0, type);
    sound->release();
}

void SoundManager::steal(SampleVoice* voice, bool is2D) {
    voice->stop();
    // Unties the record of the sound that lost its voice, so it does not point at a voice about to
    // play something else. If that sound neither loops nor is of type 5, its record is erased.
    onSampleDone(voice->index, is2D);
}

void SoundManager::startVoice2D(int32_t key, Sound* sound, bool loop, int32_t type) {
    if (!driver) return;
    int32_t sampleVolume = 127;
    if (key == 0) {
        loop = false;
    } else {
        const SampleRecord* r = find(key);
        // A record that already has a voice is left alone, so a repeated start does not play it
        // twice.
        if (!r || r->playing || r->voiceIndex != -1) return;
        sampleVolume = r->volume;
    }
    // The factor is 1/127, so the two volumes are multiplied on a scale where 127 is full. A new
    // record starts with its type's volume: with a type volume of 100 the result is 100 * 100 /
    // 127, cut to 78.
    const int32_t v = int32_t(float(typeVolume(type)) * 0.007874016f * float(sampleVolume));

    SampleVoice* chosen = nullptr;
    SampleVoice* quietest = nullptr;
    int32_t busy = 0;
    // The first finished voice is taken. If three busy voices of the same type turn up before one
    // is found, the quietest of them must give way, or the new sound is dropped when it has no key
    // or is quieter still. With volumes 60, 40 and 90 a new keyed sound at 50 takes the voice at
    // 40, while one at 30 is not played.
    for (SampleVoice* voice : voices2D) {
        if (voice->status() == SMP_DONE) {
            chosen = voice;
            break;
        }
        if (voice->type != type) continue;
        if (!quietest || voice->volume < quietest->volume) quietest = voice;
        if (++busy == 3) {
            if (quietest->volume > v || key == 0) return;
            steal(quietest, true);
            chosen = quietest;
            break;
        }
    }
    if (!chosen) return;

    // Puts the voice back to the library's defaults, so a loop count from its last sound does not
    // carry over.
    AIL_init_sample(chosen->sample2D);
    chosen->hold(sound);
    if (!sound->data) return;
    if (!AIL_set_named_sample_file(chosen->sample2D, sound->getSuffix().c_str(), sound->data, sound->memoryUsage(), 0))
        return;
    chosen->type = type;
    // Looked up again: ending a stolen voice's sound may have erased records.
    if (SampleRecord* r = find(key)) {
        r->playing = 1;
        r->voiceIndex = chosen->index;
        r->voice = chosen;
        r->on2DVoice = 1;
    }
    chosen->setVolume(v);
    // A count of 0 makes the library repeat the sound until it is stopped.
    if (loop) AIL_set_sample_loop_count(chosen->sample2D, 0);
    chosen->start();
}

void SoundManager::startVoice3D(int32_t key, Sound* sound, const Vec3& position, const Vec3& velocity,
                                float minDistance, float maxDistance, bool loop, int32_t type) {
    if (!driver) return;
    if (key == 0) {
        loop = false;
    } else {
        const SampleRecord* r = find(key);
        if (!r || r->playing || r->voiceIndex != -1) return;
    }
    // Moves the sound to a 2D voice. At each place this is called the record is not yet tied to a
    // voice, so startVoice2D accepts it.
    auto fallBack = [&] {
        if (SampleRecord* r = find(key)) r->on2DVoice = 1;
        startVoice2D(key, sound, loop, type);
    };
    if (!provider) {
        fallBack();
        return;
    }

    SampleVoice* chosen = nullptr;
    SampleVoice* farthest = nullptr;
    float farthestDistance = -1;
    int32_t busy = 0;
    for (SampleVoice* voice : voices3D) {
        if (voice->status() == SMP_DONE) {
            chosen = voice;
            break;
        }
        if (voice->type != type) continue;
        const Vec3 d = voice->position - listener;
        // The squared distance is enough for comparing and needs no root.
        const float distance = d.dot(d);
        if (!farthest || distance > farthestDistance) {
            farthest = voice;
            farthestDistance = distance;
        }
        // The same limit of three per type as for 2D, but here the farthest voice gives way and
        // loudness plays no part. A sound without a key is dropped at this point and does not go
        // to a 2D voice.
        if (++busy == 3) {
            if (key == 0) return;
            steal(farthest, false);
            chosen = farthest;
            break;
        }
    }
    // Reached when every 3D voice is busy but fewer than three of them play this type.
    if (!chosen) {
        MV_WARNING("No 3d sound samples available");
        fallBack();
        return;
    }

    chosen->hold(sound);
    if (!sound->data) {
        MV_WARNING("Couldn't load 3d sound file");
        return;
    }
    if (!AIL_set_3D_sample_file(chosen->sample3D, sound->data, sound->memoryUsage())) {
        MV_WARNING("couldn't link 3d sound %s to 3d sample", sound->name.c_str());
        fallBack();
        return;
    }
    chosen->type = type;
    // Null for a sound without a key. Looked up only now, since the steal above may have erased a
    // record and moved the others.
    SampleRecord* r = find(key);
    if (r) {
        r->playing = 1;
        r->voiceIndex = chosen->index;
        r->voice = chosen;
        r->on2DVoice = 0;
    }
    chosen->setVolume(typeVolume(type));
    // No distances left over from the voice's last sound: types without a
    // pair play unattenuated.
    AIL_set_3D_sample_distances(chosen->sample3D, 0, 0);
    if (type >= 1 && type <= 8)
        AIL_set_3D_sample_distances(chosen->sample3D, distanceTable[type].first, distanceTable[type].second);
    // These calls pass the larger distance first and the smaller second. If either is 0, the zero
    // pair set above stays in force.
    if (type == 5) {
        // A keyless sound has no record: its own distances stand in.
        const float minD = r ? r->minDistance : minDistance, maxD = r ? r->maxDistance : maxDistance;
        if (minD != 0 && maxD != 0) AIL_set_3D_sample_distances(chosen->sample3D, maxD, minD);
    }
    chosen->setPosition(position, velocity);
    // The velocity is zero whatever the caller passed, so the automatic position update switched
    // on next has no motion to add.
    AIL_set_3D_velocity_vector(chosen->sample3D, 0, 0, 0);
    AIL_3D_auto_update_position(chosen->sample3D, 1);
    if (loop) AIL_set_3D_sample_loop_count(chosen->sample3D, 0);
    chosen->start();
}

void SoundManager::restartRecord(int32_t key) {
    const SampleRecord* r = find(key);
    if (!r || r->playing || r->voice) return;
    // A copy: starting may erase records (a stolen voice's).
    const SampleRecord record = *r;
    // Asked from the cache again, because the sound may have been unloaded since it last played.
    Sound* sound = soundCache.get(record.name);
    if (!sound) return;
    if (sound->stereo)
        startVoice2D(key, sound, record.loop != 0, record.type);
    else
        startVoice3D(key, sound, record.position, Vec3(), record.minDistance, record.maxDistance, record.loop != 0,
                     record.type);
    sound->release();
}

bool SoundManager::isPlaying(int32_t key) const {
    if (!driver) return false;
    const SampleRecord* r = find(key);
    return r && r->playing;
}

// Stops the voice and unties the record but does not erase it, so position, distances and loop
// flag remain for a restart. Because nothing is erased, this may be called while walking the
// records.
void SoundManager::halt(SampleRecord& record) {
    if (record.voice) record.voice->stop();
    record.voice = nullptr;
    record.playing = 0;
    record.voiceIndex = -1;
}

void SoundManager::stopSample(int32_t key) {
    if (!driver) return;
    SampleRecord* r = find(key);
    if (r && r->playing) halt(*r);
}

void SoundManager::removeSample(int32_t key) {
    if (!driver || key == 0) return;
    // Stopped before it is erased; otherwise the voice would play on with no record to reach it
    // by.
    stopSample(key);
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->key == key) {
            records.erase(it);
            return;
        }
    }
}

void SoundManager::setSampleVolume(int32_t key, int32_t volume) {
    if (!driver) return;
    SampleRecord* r = find(key);
    if (!r) return;
    // Kept even when the sound is silent, since startVoice2D scales by this value at the next
    // start.
    r->volume = volume;
    if (r->playing && r->voice) r->voice->setVolume(volume);
}

void SoundManager::setSamplePan(int32_t key, int32_t pan) {
    if (!driver) return;
    SampleRecord* r = find(key);
    if (!r) return;
    // The stored pan lasts until the next listener update, which works it out anew for each
    // record.
    r->pan = float(pan);
    if (r->playing && r->voice) r->voice->setPan(pan);
}

void SoundManager::setSamplePosition(int32_t key, const Vec3& position, const Vec3& velocity) {
    if (!driver) return;
    SampleRecord* r = find(key);
    if (!r) return;
    // Besides moving a playing voice, the stored position decides at the next listener update
    // whether the sound is near enough, and a restart begins from it.
    r->position = position;
    r->velocity = velocity;
    if (r->playing && r->voice) r->voice->setPosition(position, velocity);
}

void SoundManager::setSampleDistances(int32_t key, float maxDistance, float minDistance) {
    if (!driver) return;
    SampleRecord* r = find(key);
    if (!r) return;
    r->maxDistance = maxDistance;
    r->minDistance = minDistance;
    // A 2D voice has no distances in the library; for a 3D sound playing on one, the values stored
    // above take effect through updateRecords.
    if (r->playing && !r->on2DVoice && r->voice && r->voice->sample3D)
        AIL_set_3D_sample_distances(r->voice->sample3D, maxDistance, minDistance);
}

void SoundManager::restartSample(int32_t key) {
    if (driver) restartRecord(key);
}

void SoundManager::stopAllSamples() {
    if (!driver) return;
    // Reaches keyed sounds only. Sounds without a key have no record, which is why stopAll goes on
    // to stop the voices themselves.
    for (SampleRecord& r : records)
        if (r.playing) halt(r);
    records.clear();
}

void SoundManager::stopAll() {
    if (!driver) return;
    stopAllSamples();
    for (SampleVoice* v : voices2D) v->stop();
    if (provider)
        for (SampleVoice* v : voices3D) v->stop();
    pauseStream();
}

void SoundManager::onSampleDone(int32_t voiceIndex, bool is2D) {
    // Keys are collected first and removed afterwards, because removeSample erases from the
    // container this loop walks.
    std::vector<int32_t> ended;
    for (SampleRecord& r : records) {
        // Both pools count their voices from 0, so voice 3 exists twice; the pool must match as
        // well as the index.
        if (r.voiceIndex != voiceIndex || (r.on2DVoice != 0) != is2D) continue;
        r.playing = 0;
        r.voiceIndex = -1;
        // The voice may play another sound by now.
        r.voice = nullptr;
        // Looping sounds and those of type 5 keep their record after the end and can be restarted;
        // the others are used up.
        if (!r.loop && r.type != 5) ended.push_back(r.key);
    }
    for (int32_t key : ended) removeSample(key);
}

// ---- The listener

void SoundManager::setListenerPosition(float x, float y, float z) {
    // Without a provider there is no listener object to place, but the records are still updated,
    // which balances 3D sounds playing on 2D voices.
    H3DPOBJECT handle = provider ? AIL_open_3D_listener(provider) : nullptr;
    updateRecords(x, y, z);
    listener = Vec3(x, y, z);
    if (handle) {
        AIL_set_3D_position(handle, x, y, z);
        AIL_set_3D_orientation(handle, 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    AIL_close_3D_listener(handle);
}

// Works in four passes: measure each record against the listener, sort by distance, restart or
// halt from the nearest outwards, and last set volume and pan of the 3D sounds that play on 2D
// voices.
void SoundManager::updateRecords(float x, float y, float z) {
    if (records.empty()) return;
    const Vec3 at(x, y, z);
    for (SampleRecord& r : records) {
        const Vec3 d = r.position - at;
        r.distance = std::sqrt(d.dot(d));
        // Standing on the listener (or nowhere at all) the direction is
        // undefined: centre.
        if (r.distance > 0 && std::isfinite(r.distance)) {
            const Vec3 unit(d.x / r.distance, d.y / r.distance, d.z / r.distance);
            // The pan lies between 32 and 96 with 64 as centre: a sound straight along the ear
            // direction gives 64 + 32 = 96, one directly opposite 32.
            r.pan = 64.0f + 32.0f * unit.dot(earDirection());
        } else {
            r.pan = 64.0f;
        }
        // A loop out of range falls silent but keeps its record, so the third pass can restart it
        // once it is near again. With a maximum of 40, distance 41 halts it, below 40 restarts it,
        // and exactly 40 does neither.
        if (r.playing && r.is3D && r.loop && r.distance > r.maxDistance) halt(r);
    }
    // Nearest first; equal distances keep their order on every peer.
    std::stable_sort(records.begin(), records.end(),
                     [](const SampleRecord& a, const SampleRecord& b) { return a.distance < b.distance; });
    // By key: restarting may steal a voice and erase the record it played.
    std::vector<int32_t> order;
    for (const SampleRecord& r : records) order.push_back(r.key);
    // Counts the playing sounds of type 5 from the nearest outwards; the fourth and later ones are
    // halted. Idle 3D loops within range restart only while fewer than three have been counted. A
    // sound restarted in this pass is first counted at the next update.
    int32_t kept = 0;
    for (int32_t key : order) {
        SampleRecord* r = find(key);
        if (!r) continue;
        if (!r->playing) {
            if (r->distance < r->maxDistance && r->is3D && r->loop && kept < 3) restartRecord(key);
        } else if (r->type == 5 && ++kept > 3) {
            halt(*r);
        }
    }
    for (SampleRecord& r : records) {
        // Sounds on 3D voices are skipped, as the library attenuates those itself; on a 2D voice
        // the distance has to be turned into volume and pan here.
        if (!r.playing || !r.is3D || !r.on2DVoice || !r.voice) continue;
        // Full effects volume inside the minimum distance, then falling with the distance: minimum
        // 10, distance 40 and an effects volume of 100 give 25. A minimum of 0 makes the sound
        // silent.
        if (r.minDistance == 0)
            r.volume = 0;
        else if (r.distance < r.minDistance)
            r.volume = sfxVolume;
        else
            r.volume = int32_t(r.minDistance / r.distance * float(sfxVolume));
        r.voice->setVolume(r.volume);
        // Cut to the whole step the voice is given, so the record holds what is heard.
        r.pan = std::trunc(r.pan);
        r.voice->setPan(int32_t(r.pan));
    }
}

// ---- Volumes

// Without a driver the value is still kept: the options show and save what
// the player chose, not the start value, and a later driver gets it.
void SoundManager::setMasterVolume(int32_t v) {
    if (!driver) {
        masterVolume = v;
        return;
    }
    // Zero stops all sounds and drops their records, but only pauses the music. Going back up from
    // zero therefore resumes the music alone.
    if (v == 0)
        stopAll();
    else if (masterVolume == 0)
        resumeStream();
    masterVolume = v;
    AIL_set_digital_master_volume(driver, v);
}

void SoundManager::setMusicVolume(int32_t v) {
    if (!driver) {
        musicVolume = v;
        return;
    }
    const int32_t old = musicVolume;
    // Stored before resumeStream, which calls this method again: the second call then sees an old
    // volume other than 0 and goes no deeper.
    musicVolume = v;
    if (v == 0)
        pauseStream();
    else if (old == 0 && stream && AIL_stream_status(stream) != SMP_PLAYING)
        resumeStream();
    if (stream) AIL_set_stream_volume(stream, musicVolume);
}

void SoundManager::setSfxVolume(int32_t v) { sfxVolume = std::clamp(v, 0, 127); }

void SoundManager::setSpeechVolume(int32_t v) { speechVolume = std::clamp(v, 0, 127); }

// ---- Music

void SoundManager::setMusicFolder(const String& folder) {
    FolderInfo info;
    // A folder that cannot be listed is ignored, and the earlier one stays in use.
    if (fileManager.getFolder(folder, info)) musicFolder = folder;
}

void SoundManager::setCalendarSource(CalendarSource source) { calendar = source ? source : &systemCalendar; }

void SoundManager::playRandomMusic() {
    if (!driver) return;
    if (stream) {
        // The callback is removed before the close, so the old stream cannot set musicDone on its
        // way out and cause yet another change of piece.
        AIL_register_stream_callback(stream, nullptr);
        AIL_close_stream(stream);
        stream = nullptr;
    }
    FolderInfo info;
    if (!fileManager.getFolder(musicFolder, info) || info.names.empty()) return;
    const uint32_t t = uint32_t(calendar());
    // A list of exactly 65536 names makes n 0; the test at the pick then chooses entry 0 and
    // avoids a division by zero.
    const uint32_t n = uint32_t(info.names.size()) % 65536;
    // The calendar value goes twice through the same formula, and bits 16 to 30 of the second
    // result, a number from 0 to 32767, are taken modulo n. A draw of 100 with 7 names picks entry
    // 2. The same calendar value and list give the same entry.
    const uint32_t s1 = t * 214013u + 2531011u;
    const uint32_t s2 = s1 * 214013u + 2531011u;
    const uint32_t pick = n ? ((s2 >> 16) & 0x7FFF) % n : 0;
    auto isMp3 = [](const String& name) {
        String extension;
        FileManager::splitPath(name, nullptr, nullptr, &extension);
        // This comparison minds letter case, so a file ending in "MP3" does not count.
        return std::strcmp(extension.c_str(), "mp3") == 0;
    };
    String name = FileManager::joinPath(musicFolder, info.names[pick], String());
    if (!isMp3(name)) {
        // The first "mp3" of the list instead; with none, the last name.
        for (const String& entry : info.names) {
            name = FileManager::joinPath(musicFolder, entry, String());
            if (isMp3(name)) break;
        }
    }
    String path = fileManager.resolve(name);
    if (path.length() > 0 && path[0] == '/') path = path.substr(1);
    stream = AIL_open_stream(driver, path.c_str(), 0);
    if (stream) {
        // Played once, so that it ends and the callback can lead on to another piece.
        AIL_set_stream_loop_count(stream, 1);
        AIL_register_stream_callback(stream, &SoundManager::onStreamDone);
        AIL_start_stream(stream);
    }
    // Gives the new stream the kept volume, and pauses it at once if that volume is 0.
    setMusicVolume(musicVolume);
}

void SoundManager::onStreamDone(HSTREAM) {
    // Only a flag is set, because playRandomMusic closes the very stream this callback is
    // reporting on; processEvents makes the change later.
    if (active) active->musicDone = 1;
}

void SoundManager::playMusicFile(const String& fileName) {
    if (!driver) return;
    if (stream) AIL_close_stream(stream);
    stream = AIL_open_stream(driver, fileName.c_str(), 0);
    if (stream) {
        // This piece repeats until it is replaced, and no end callback is registered, so no random
        // music follows it.
        AIL_set_stream_loop_count(stream, 0);
        AIL_start_stream(stream);
    }
    setMusicVolume(musicVolume);
}

void SoundManager::pauseStream() {
    if (stream) AIL_pause_stream(stream, 1);
}

void SoundManager::resumeStream() {
    if (!stream) return;
    AIL_set_stream_loop_count(stream, 0);
    AIL_pause_stream(stream, 0);
    setMusicVolume(musicVolume);
}

// ---- Providers

void SoundManager::enumerateProviders() {
    // The two lists run in parallel: a name and its table position share an index. Table positions
    // count from 1, which leaves 0 for the entry that means no provider.
    providerNames.assign(1, String(noProviderName));
    providerIndices.assign(1, 0);
    providerTable.fill(nullptr);
    providerCount = 0;
    std::vector<String> names;
    HPROENUM next = HPROENUM_FIRST;
    // The call runs once more than the table holds usable entries: the 32nd
    // handle is stored and never used.
    for (int32_t i = 1; i <= providerSlots; ++i) {
        const char* name = nullptr;
        if (!AIL_enumerate_3D_providers(&next, &providerTable[size_t(i - 1)], &name) || i > providerSlots - 1) break;
        names.push_back(String(name ? name : ""));
        providerCount = i;
    }
    // Each provider is opened once as a test, and only those that work are listed. List and table
    // positions can therefore differ: if the first of three fails, the indices are 0, 2, 3.
    for (int32_t i = 1; i <= providerCount; ++i) {
        HPROVIDER p = providerTable[size_t(i - 1)];
        if (AIL_open_3D_provider(p) != M3D_NOERR) continue;
        AIL_close_3D_provider(p);
        providerNames.push_back(names[size_t(i - 1)]);
        providerIndices.push_back(i);
    }
}

int32_t SoundManager::findProvider(const String& name) const {
    StringNoCase noCase;
    for (size_t i = 0; i < providerNames.size(); ++i)
        if (providerNames[i] == name) return providerIndices[i];
    // Both -1 for an unknown name and 0 for the first entry are refused by openProvider.
    return -1;
}

bool SoundManager::openProvider(int32_t index) {
    // The current provider goes before the index is checked, so a refused index leaves 3D sound
    // off.
    closeProvider();
    if (index <= 0 || index > providerCount) return false;
    HPROVIDER p = providerTable[size_t(index - 1)];
    if (AIL_open_3D_provider(p) != M3D_NOERR) {
        closeProvider();
        MV_WARNING("%s", AIL_last_error());
        return false;
    }
    provider = p;
    openProviderIndex = index;
    for (int32_t i = 0; i < voiceCount; ++i) {
        SampleVoice* v = SampleVoice::create3D(i, provider);
        if (!v) break;
        voices3D.push_back(v);
    }
    // The new provider is told the kept listener position. This comes after the voices are made,
    // because the update may restart loops that need them.
    setListenerPosition(listener.x, listener.y, listener.z);
    if (voices3D.empty()) {
        closeProvider();
        MV_WARNING("no 3d samples allocated");
        return false;
    }
    return true;
}

void SoundManager::closeProvider() {
    // Halts the sounds but keeps their records, so loops in range can start again on the next
    // provider or, without one, on 2D voices.
    for (SampleRecord& r : records)
        if (r.playing) stopSample(r.key);
    for (SampleVoice* v : voices3D) v->stop();
    releaseVoices(voices3D);
    if (provider) {
        AIL_close_3D_provider(provider);
        provider = nullptr;
        openProviderIndex = 0;
    }
}

int32_t SoundManager::currentProvider() const {
    // Turns the table position back into a place in the list of names: with indices 0, 2, 3 and
    // provider 3 open the answer is 2.
    for (size_t i = 0; i < providerIndices.size(); ++i)
        if (providerIndices[i] == openProviderIndex) return int32_t(i);
    return openProviderIndex;
}

// ---- Other

bool SoundManager::processEvents() {
    static Profile profile("SoundManager::processEvents");
    ProfileScope scope(profile);
    // Comes before the flag test, so a piece whose end is reported during this call is followed up
    // in the same round.
    pumpSoundCallbacks();
    if (musicDone) {
        // Cleared before the next piece starts, so an end reported during that start is not wiped
        // out.
        musicDone = 0;
        playRandomMusic();
    }
    return false;
}

// The caller owns the block returned. A PCM WAV is handed over just as it was read, an ADPCM WAV
// or MP3 as a newly decoded block. A file that cannot be read or has another type gives null with
// a size of 0.
void* SoundManager::loadSoundData(const String& name, uint32_t* size) {
    if (size) *size = 0;
    File* file = fileManager.open(name, FILE_READ);
    if (!file) return nullptr;
    const int32_t length = file->size();
    void* buffer = length >= 0 ? AIL_mem_alloc_lock(uint32_t(length)) : nullptr;
    uint32_t got = 0;
    while (buffer && got < uint32_t(length)) {
        const int32_t n = file->read(static_cast<uint8_t*>(buffer) + got, int32_t(uint32_t(length) - got));
        if (n <= 0) break;
        got += uint32_t(n);
    }
    file->release();
    if (!buffer || got < uint32_t(length)) {
        AIL_mem_free_lock(buffer);
        return nullptr;
    }
    void* result = nullptr;
    uint32_t resultSize = 0;
    switch (AIL_file_type(buffer, got)) {
        case SOUND_FILE_PCM_WAV:
            if (size) *size = got;
            return buffer;
        case SOUND_FILE_ADPCM_WAV: {
            SoundFileInfo info;
            if (AIL_WAV_info(buffer, got, &info)) AIL_decompress_ADPCM(&info, &result, &resultSize);
            break;
        }
        case SOUND_FILE_MP3:
            AIL_decompress_ASI(buffer, got, name.c_str(), &result, &resultSize, nullptr);
            break;
        default:
            break;
    }
    // The PCM case has already returned this buffer to the caller; here it is only the source of a
    // separate result, or of none.
    AIL_mem_free_lock(buffer);
    if (result && size) *size = resultSize;
    return result;
}
