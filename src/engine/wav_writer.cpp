// The WAV writer: its header, RIFF or RF64, and the checkpoints that keep the file
// readable while it grows.
#include "engine/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr uint32_t kNoSize = 0xFFFFFFFF;  // RF64's "see ds64"; a stream's "not known"
constexpr uint64_t kRiffBytesBeforeData = kWavHeaderBytes - 8;  // "RIFF" and its size are not counted

struct Bytes {
    uint8_t* at;
    void Text(const char* s) {
        std::memcpy(at, s, 4);
        at += 4;
    }
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i) *at++ = (uint8_t)(v >> (8 * i));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) *at++ = (uint8_t)(v >> (8 * i));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) *at++ = (uint8_t)(v >> (8 * i));
    }
};

}  // namespace

std::array<uint8_t, kWavHeaderBytes> WavHeader(uint64_t dataBytes, int sampleRate) {
    const bool unknown = dataBytes == kWavLengthUnknown;
    const uint64_t riffBytes = unknown ? kNoSize : kRiffBytesBeforeData + dataBytes;
    const bool rf64 = !unknown && riffBytes > kNoSize;
    std::array<uint8_t, kWavHeaderBytes> h{};
    Bytes b{h.data()};
    b.Text(rf64 ? "RF64" : "RIFF");
    b.U32(rf64 ? kNoSize : (uint32_t)riffBytes);
    b.Text("WAVE");
    b.Text(rf64 ? "ds64" : "JUNK");
    b.U32(28);
    if (rf64) {
        b.U64(riffBytes);
        b.U64(dataBytes);
        b.U64(dataBytes / 4);  // sample frames
        b.U32(0);              // no table of other chunks' sizes
    } else {
        b.at += 28;  // zeros: room for ds64
    }
    b.Text("fmt ");
    b.U32(16);
    b.U16(1);  // integer PCM
    b.U16(2);
    b.U32((uint32_t)sampleRate);
    b.U32((uint32_t)sampleRate * 4);
    b.U16(4);
    b.U16(16);
    b.Text("data");
    b.U32(rf64 || unknown ? kNoSize : (uint32_t)dataBytes);
    return h;
}

bool WavWriter::Open(const std::string& path, int sampleRate) {
    rate_ = sampleRate;
    dataBytes_ = 0;
    pending_.clear();
    if (!file_.Open(path)) return false;
    // A pipe cannot have its header patched: it says from the start that its length is
    // not known, which readers of streams take as "until the end".
    const auto header = WavHeader(file_.Seekable() ? 0 : kWavLengthUnknown, sampleRate);
    if (!file_.Append(header.data(), header.size())) {
        file_.Close();
        return false;
    }
    pending_.reserve((size_t)sampleRate * 2);
    return true;
}

void WavWriter::Write(const float* in, int frames) {
    if (!file_.IsOpen() || file_.Failed() || frames <= 0) return;
    const size_t at = pending_.size();
    pending_.resize(at + (size_t)frames * 2);
    for (size_t i = 0; i < (size_t)frames * 2; ++i) {
        const float s = std::clamp(in[i], -1.0f, 1.0f);
        pending_[at + i] = (int16_t)std::lround(s * 32767.0f);
    }
    if (pending_.size() >= (size_t)rate_ * 2) Checkpoint();
}

void WavWriter::Checkpoint() {
    if (file_.Failed()) return;
    // Little-endian samples, as WAV stores them (every target we build for is one).
    if (file_.Append(pending_.data(), pending_.size() * 2)) {
        dataBytes_ += pending_.size() * 2;
    } else {
        // The disk is full (or the file too large): keep the whole frames that got there.
        dataBytes_ = (file_.Size() - kWavHeaderBytes) / 4 * 4;
        file_.Truncate(kWavHeaderBytes + dataBytes_);
    }
    pending_.clear();
    // The samples are in the file before the header counts them: killed between the
    // two, the file holds more than its header says, never less.
    if (file_.Seekable()) {
        const auto header = WavHeader(dataBytes_, rate_);
        file_.Overwrite(0, header.data(), header.size());
    }
}

bool WavWriter::Close() {
    if (!file_.IsOpen()) return false;
    Checkpoint();
    return file_.Close();
}

}  // namespace engine
