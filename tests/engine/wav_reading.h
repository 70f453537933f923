// The tests' own reader of the WAV files the program writes, RIFF or RF64: what the header
// claims (the 32-bit sizes, ds64's 64-bit ones, the format), where the samples start, and
// the 16-bit samples themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wav_reading {

struct Header {
    bool rf64 = false;
    uint32_t riffSize32 = 0, dataSize32 = 0;  // as the chunk heads say them
    bool haveDs64 = false;
    uint64_t riffBytes = 0, dataBytes = 0;  // ds64's sizes in an RF64 file, else the 32-bit ones
    uint64_t frames = 0;                    // ds64's sample count (RF64)
    int format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    size_t dataAt = 0;  // where the samples start
};

inline uint64_t LittleEndian(const std::string& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= (uint64_t)(uint8_t)b[at + i] << (8 * i);
    return v;
}

// Reads the header from the start of a file (the samples need not be there); false, with
// `why`, if it is not a WAV header.
inline bool ReadHeader(const std::string& b, Header& h, std::string& why) {
    h = {};
    if (b.size() < 12 || (b.compare(0, 4, "RIFF") && b.compare(0, 4, "RF64")) || b.compare(8, 4, "WAVE")) {
        why = "not RIFF or RF64 WAVE";
        return false;
    }
    h.rf64 = !b.compare(0, 4, "RF64");
    h.riffSize32 = (uint32_t)LittleEndian(b, 4, 4);
    h.riffBytes = h.riffSize32;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = (uint32_t)LittleEndian(b, at + 4, 4);
        const size_t body = at + 8;
        if (id == "data") {
            if (!haveFormat) break;
            if (h.rf64 && !h.haveDs64) {
                why = "RF64 without ds64 before its data";
                return false;
            }
            h.dataSize32 = size;
            h.dataBytes = h.rf64 && size == 0xFFFFFFFF ? h.dataBytes : size;
            h.dataAt = body;
            return true;
        }
        if (body + size > b.size()) break;
        if (id == "ds64" && size >= 28) {
            h.haveDs64 = true;
            h.riffBytes = h.rf64 && h.riffSize32 == 0xFFFFFFFF ? LittleEndian(b, body, 8) : h.riffSize32;
            h.dataBytes = LittleEndian(b, body + 8, 8);
            h.frames = LittleEndian(b, body + 16, 8);
        } else if (id == "fmt " && size >= 16) {
            haveFormat = true;
            h.format = (int)LittleEndian(b, body, 2);
            h.channels = (int)LittleEndian(b, body + 2, 2);
            h.rate = (int)LittleEndian(b, body + 4, 4);
            h.byteRate = (int)LittleEndian(b, body + 8, 4);
            h.blockAlign = (int)LittleEndian(b, body + 12, 2);
            h.bits = (int)LittleEndian(b, body + 14, 2);
        }
        at = body + size + (size & 1);
    }
    why = "no format and data chunk";
    return false;
}

// Reads a whole file: the header, and the samples its data chunk claims, which must all
// be there. False, with `why`, if the file does not hold what its header says.
inline bool Read(const std::string& b, Header& h, std::vector<int16_t>& samples, std::string& why) {
    if (!ReadHeader(b, h, why)) return false;
    if (h.format != 1 || h.bits != 16 || h.channels < 1) {
        why = "not 16-bit PCM";
        return false;
    }
    if (h.dataBytes > b.size() - h.dataAt) {
        why = "the header claims " + std::to_string(h.dataBytes) + " bytes of samples, the file holds " +
              std::to_string(b.size() - h.dataAt);
        return false;
    }
    samples.resize(h.dataBytes / 2);
    if (!samples.empty()) std::memcpy(samples.data(), b.data() + h.dataAt, samples.size() * 2);
    return true;
}

}  // namespace wav_reading
