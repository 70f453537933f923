// The mixer's output as a 16-bit stereo WAV file, written as it goes and readable at every
// moment: about once a second of audio the samples go out and the header is brought up to
// what the file holds, so a run that is killed leaves a file that plays, short of at most
// its last second. Past 4 GiB the file turns into RF64, the 64-bit form of RIFF WAVE, so
// no size ever wraps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/output_file.h"

namespace engine {

// The header is always 80 bytes: "RIFF", "WAVE", a JUNK chunk that keeps 28 bytes of room
// for RF64's ds64 chunk, "fmt " and the data chunk's head. Once the file passes what
// 32-bit sizes can say, it becomes "RF64" with 0xFFFFFFFF in the 32-bit sizes and the
// JUNK chunk becomes ds64, holding the 64-bit sizes.
constexpr size_t kWavHeaderBytes = 80;
// The header of a stream (a pipe) whose length is not known while it is written.
constexpr uint64_t kWavLengthUnknown = ~uint64_t{0};

// The header of a file with `dataBytes` bytes of 16-bit stereo samples at `sampleRate`.
std::array<uint8_t, kWavHeaderBytes> WavHeader(uint64_t dataBytes, int sampleRate);

class WavWriter {
public:
    ~WavWriter() {
        if (IsOpen()) Close();
    }
    // Creates the file with the header of no samples yet; false (Error() says why) if it
    // cannot be made or that header cannot be written.
    bool Open(const std::string& path, int sampleRate);
    void Write(const float* interleavedStereo, int frames);
    // Writes what is left and the final header; false (Error() says why) if any write or
    // the close failed. The file then holds the samples that reached it, in whole frames,
    // and its header says so: a shorter recording, never a broken one.
    bool Close();
    bool IsOpen() const { return file_.IsOpen(); }
    std::string Error() const { return file_.Error(); }

private:
    // Writes the samples held back and brings the header up to date.
    void Checkpoint();

    OutputFile file_;
    int rate_ = 0;
    uint64_t dataBytes_ = 0;       // sample bytes in the file
    std::vector<int16_t> pending_;  // up to a second of samples not written yet
};

}  // namespace engine
