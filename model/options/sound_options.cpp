/*
 * Pushes the stored sound settings into a sound manager, then places the listener if the callback
 * is installed and reports a position; the overload without arguments uses the global manager.
 */
#include "model/options/options.h"
#include "morvane/sound/sound_manager.h"

void SoundOptions::apply(SoundManager& manager) const {
    manager.openProvider(manager.findProvider(provider));
    manager.setMusicFolder(mp3Folder);
    manager.setMusicVolume(musicVolume);
    manager.setSfxVolume(sfxVolume);
    manager.setMasterVolume(masterVolume);
    manager.setSpeechVolume(speechVolume);
    Vec3 at;
    if (listenerPosition && listenerPosition(&at)) manager.setListenerPosition(at.x, at.y, at.z);
}

void SoundOptions::apply() const { apply(soundManager); }
