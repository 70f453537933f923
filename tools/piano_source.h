// Shared audio helpers of the clip and intro-music generators: decoding the recorded
// piano samples, finding their attack and their first partial, pitch-shifting, and
// writing 16-bit WAV files.
#pragma once

#include <string>
#include <vector>

namespace tools {

constexpr int kRate = 48000;

// Interleaved stereo float audio at kRate.
struct Stereo {
    std::vector<float> samples;  // L R L R ...
    size_t Frames() const { return samples.size() / 2; }
};

// One recorded source note of the sample package.
struct SourceNote {
    int midi = 0;
    Stereo audio;
    size_t attack = 0;       // first frame of the attack
    double partialHz = 0.0;  // measured first partial
};

double EqualTemperedHz(int midi);

// Name of the sample file that holds MIDI note `midi` ("C4v10.ogg" for 60); empty when the
// package has no sample at that note.
std::string SampleFileName(int midi);

// The package's sample nearest to `midi` (ties go downwards, so a note is shifted up).
int NearestSourceNote(int midi);

// Decodes `seconds` of the sample at `dir`/SampleFileName(midi), finds its attack and
// measures its first partial. Exits the process with a message on failure.
SourceNote LoadSource(const std::string& dir, int midi, double seconds);

// First frame whose level reaches `fraction` of the peak of the whole signal.
size_t FindAttack(const Stereo& audio, float fraction = 0.02f);

// Frequency of the first partial: the energy centroid of the strongest spectral peak
// within +-50 cents of `expectHz`, over `length` frames from `start` (Hann window,
// zero-padded FFT).
double MeasurePartial(const Stereo& audio, size_t start, size_t length, double expectHz);

// Pitch-shifts the source up by `ratio` (a frequency factor) and returns `frames` frames
// that begin `preAttackSeconds` before the attack of the shifted note.
Stereo Shift(const SourceNote& src, double ratio, double preAttackSeconds, size_t frames,
             int quality);

// Gain envelope: raised-cosine fade-in over `fadeIn` frames and fade-out over the last
// `fadeOut` frames.
void ApplyFades(Stereo& audio, size_t fadeIn, size_t fadeOut);

// Writes 16-bit PCM stereo WAV at kRate; creates the directory. Exits on failure.
void WriteWav(const std::string& path, const Stereo& audio);

double RmsDb(const Stereo& audio, size_t start, size_t length);

}  // namespace tools
