// What the fuzzers share: a check that stops the run as a finding when a decoder's
// answer breaks its own promises (not only when it crashes), and the promises of a
// decoded clip.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/resources/resources.h"

// Printed and aborted, so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// The clip decoder's answer, whatever the file: either a clip of a shape within the
// store's limits holding exactly the samples of that shape, or none and a reason.
inline void CheckClipAnswer(const engine::AudioClip* clip, const std::string& why) {
    if (!clip) {
        FUZZ_CHECK(!why.empty());
        return;
    }
    FUZZ_CHECK(clip->channels >= 1 && clip->channels <= engine::kMaxClipChannels);
    FUZZ_CHECK(clip->sampleRate >= 1 && clip->sampleRate <= engine::kMaxClipRate);
    FUZZ_CHECK(clip->frames >= 1 && clip->frames * clip->channels <= engine::kMaxClipSamples);
    FUZZ_CHECK(clip->samples.size() == (size_t)clip->frames * clip->channels);
}
