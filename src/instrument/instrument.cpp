// The sample bank and the voice pool.
#include "instrument/instrument.h"

#include <vector>

#include "engine/context.h"
#include "sheetmusic/sheetmusic.h"

namespace Tonvale {

namespace {
constexpr int kWhiteSteps[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSteps[5] = {1, 3, 6, 8, 10};
// The white key directly below each black key of an octave: C, D, F, G, A.
constexpr int kBlackToWhite[5] = {0, 1, 3, 4, 5};
constexpr const char* kClipPrefix = "Instrument/Key Seasoned/Keys-Seasoned RodAduza 0";
constexpr const char* kVoiceContainer = "AudioInstances";
}  // namespace

int INSTRUMENT::WhiteNoteNumber(int whiteIndex) { return 36 + 12 * (whiteIndex / 7) + kWhiteSteps[whiteIndex % 7]; }

int INSTRUMENT::BlackNoteNumber(int blackIndex) { return 36 + 12 * (blackIndex / 5) + kBlackSteps[blackIndex % 5]; }

std::string INSTRUMENT::ClipPath(int noteNumber) { return kClipPrefix + std::to_string(noteNumber); }

void INSTRUMENT::Start() {
    LoadInstrument();
    SheetMusic = Object().GetScene().Find("SheetMusic")->GetComponent<SHEETMUSIC>();
}

void INSTRUMENT::LoadInstrument() {
    AudioPlayer = Object().GetComponent<engine::AudioPlayer>();
    // The 60 clips in one call, which reads them on a few threads at once, octave by
    // octave: its white keys', then its black keys'.
    std::vector<std::string> paths;
    for (int m = 0; m < 5; ++m) {
        for (int n = 0; n < 7; ++n) paths.push_back(ClipPath(WhiteNoteNumber(7 * m + n)));
        for (int n = 0; n < 5; ++n) paths.push_back(ClipPath(BlackNoteNumber(5 * m + n)));
    }
    const std::vector<engine::AudioClipHandle> clips = Ctx().resources.LoadAudioClips(paths);
    for (int m = 0; m < 5; ++m) {
        for (int n = 0; n < 7; ++n) VoiceWhiteArray[7 * m + n] = clips[(size_t)(12 * m + n)];
        for (int n = 0; n < 5; ++n) VoiceBlackArray[5 * m + n] = clips[(size_t)(12 * m + 7 + n)];
    }
}

void INSTRUMENT::Update() { Release(); }

void INSTRUMENT::PlayWhiteVoice(int i) {
    DestroyLast();
    PlayAudioClip(VoiceWhiteArray[i], {0, 0, 0}, 1);
    SheetMusic->PlayNoteWhite(i);
}

void INSTRUMENT::PlayBlackVoice(int i) {
    DestroyLast();
    PlayAudioClip(VoiceBlackArray[i], {0, 0, 0}, 1);
    SheetMusic->PlayNoteBlack((i / 5) * 7 + kBlackToWhite[i % 5]);
}

engine::AudioPlayer* INSTRUMENT::PlayAudioClip(const engine::AudioClipHandle& clip, const engine::Vec3& pos,
                                                float volume) {
    engine::Scene& scene = Object().GetScene();
    engine::SceneObject* voice = scene.CreateObject("Audio");
    voice->SetParent(scene.Find(kVoiceContainer));
    voice->SetPosition(pos);
    auto* source = voice->AddComponent<engine::AudioPlayer>();
    source->clip = clip;
    source->SetVolume(volume);
    source->nearDistance = 1;
    source->farDistance = 1;
    source->Play();
    return source;
}

void INSTRUMENT::DestroyLast() {
    engine::SceneObject* container = Object().GetScene().Find(kVoiceContainer);
    // A voice removed earlier in this frame is gone already, though the scene keeps it
    // among the children until the frame ends: it is neither counted nor chosen again,
    // so two strikes in one frame cannot let the pool grow past its limit.
    int live = 0;
    for (int i = 0; i < container->ChildCount(); ++i) live += !container->Child(i)->IsRemoved();
    if (live <= kVoiceLimit) return;
    int64_t greatest = 0;
    engine::SceneObject* candidate = nullptr;
    for (int i = 0; i < container->ChildCount(); ++i) {
        engine::SceneObject* child = container->Child(i);
        if (child->IsRemoved()) continue;
        const engine::AudioPlayer* source = child->GetComponent<engine::AudioPlayer>();
        const int64_t position = source ? source->PlayPosition() : 0;
        if (position > greatest) {
            greatest = position;
            candidate = child;
        }
    }
    if (candidate) Object().GetScene().Remove(candidate);
}

void INSTRUMENT::Release() {
    engine::SceneObject* container = Object().GetScene().Find(kVoiceContainer);
    engine::Scene& scene = Object().GetScene();
    // Removal only marks the voice; the scene drops it at the end of the frame, so the
    // walk over the children is not disturbed.
    for (int i = 0; i < container->ChildCount(); ++i) {
        engine::SceneObject* child = container->Child(i);
        if (child->IsRemoved()) continue;
        engine::AudioPlayer* source = child->GetComponent<engine::AudioPlayer>();
        if (!source) continue;
        if (source->Volume() < 0.03f) {
            scene.Remove(child);
        } else if ((float)source->PlayPosition() > 1.2f) {
            source->SetVolume(source->Volume() * 0.98f);
        }
    }
}

}  // namespace Tonvale
