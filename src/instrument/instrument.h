// The instrument: one recorded piano sample per key (60 clips, loaded on creation) and
// the pool of sounding voices, scene objects named "Audio" under "AudioInstances".
// A strike starts a voice at volume 1 and logs the note; voices fade by 2% a frame and
// at most 16 sound before a new one, the one that has played furthest making room.
#pragma once

#include <array>
#include <string>

#include "engine/audio/audio_player.h"
#include "engine/math.h"
#include "engine/resources/assets.h"
#include "engine/scene/scene.h"

namespace Tonvale {

class SHEETMUSIC;

class INSTRUMENT : public engine::Component {
public:
    static constexpr int kWhiteKeys = 35;
    static constexpr int kBlackKeys = 25;
    // More voices than this and the one that has played furthest is removed first.
    static constexpr int kVoiceLimit = 16;

    // MIDI note numbers of the keys by white and black index: the lowest C is 36.
    static int WhiteNoteNumber(int whiteIndex);
    static int BlackNoteNumber(int blackIndex);
    // Resource path of the clip of a MIDI note number, 36 to 95.
    static std::string ClipPath(int noteNumber);

    void Start() override;
    void Update() override;

    // Strike of white key i (white index 0 to 34).
    void PlayWhiteVoice(int i);
    // Strike of black key i (black index 0 to 24).
    void PlayBlackVoice(int i);

    std::array<engine::AudioClipHandle, kWhiteKeys> VoiceWhiteArray;
    std::array<engine::AudioClipHandle, kBlackKeys> VoiceBlackArray;
    // The player on the instrument's own object: kept, though voices have their own.
    engine::AudioPlayer* AudioPlayer = nullptr;
    SHEETMUSIC* SheetMusic = nullptr;

private:
    friend struct TestAccess;

    void LoadInstrument();
    void DestroyLast();
    void Release();
    engine::AudioPlayer* PlayAudioClip(const engine::AudioClipHandle& clip, const engine::Vec3& pos, float volume);
};

}  // namespace Tonvale
