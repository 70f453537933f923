// Packing and unpacking clips' samples (see packed_samples.h).
#include "engine/resources/packed_samples.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine {

namespace {

constexpr int kVerbatim = 4;       // the order byte of a channel kept as it is
constexpr int kEscape = 32;        // a quotient this long or longer: the value follows whole
constexpr int kEscapeBits = 20;    // a residual's zigzag code fits (an order-3 residual is under 2^18)
constexpr int kMaxRice = kEscapeBits - 1;
constexpr size_t kPadding = 8;     // the reader fills its word from up to 8 bytes ahead

// A residual as an unsigned number, small for small residuals of either sign.
inline uint32_t Zigzag(int32_t r) { return r >= 0 ? (uint32_t)r << 1 : ((uint32_t)(-(r + 1)) << 1) | 1; }
inline int32_t Unzigzag(uint32_t u) { return (int32_t)(u >> 1) ^ -(int32_t)(u & 1); }

// The prediction of sample i from the `order` before it (order 0: none).
inline int32_t Predict(const int16_t* x, int stride, int64_t i, int order) {
    const int32_t a = order >= 1 ? x[(i - 1) * stride] : 0;
    const int32_t b = order >= 2 ? x[(i - 2) * stride] : 0;
    const int32_t c = order >= 3 ? x[(i - 3) * stride] : 0;
    switch (order) {
        case 1: return a;
        case 2: return 2 * a - b;
        case 3: return 3 * a - 3 * b + c;
        default: return 0;
    }
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // The low `bits` bits of v (56 at most), most significant first.
    void Put(uint64_t v, int bits) {
        acc_ = (acc_ << bits) | (v & ((uint64_t(1) << bits) - 1));
        pending_ += bits;
        while (pending_ >= 8) {
            pending_ -= 8;
            out_.push_back((uint8_t)(acc_ >> pending_));
        }
    }
    void Rice(uint32_t u, int k) {
        const uint32_t q = u >> k;
        if (q < (uint32_t)kEscape) {
            Put((uint64_t(1) << k) | (u & ((uint32_t(1) << k) - 1)), (int)q + 1 + k);
        } else {
            Put(1, kEscape + 1);
            Put(u, kEscapeBits);
        }
    }
    // To the next byte.
    void Finish() {
        if (pending_) out_.push_back((uint8_t)(acc_ << (8 - pending_)));
        pending_ = 0;
        acc_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int pending_ = 0;
};

class BitReader {
public:
    explicit BitReader(const uint8_t* at) : p_(at) {}
    uint32_t Read(int bits) {
        Fill();
        const uint32_t v = bits ? (uint32_t)(acc_ >> (64 - bits)) : 0;
        acc_ <<= bits;
        have_ -= bits;
        return v;
    }
    uint32_t Rice(int k) {
        Fill();
        const int zeros = std::min(acc_ ? std::countl_zero(acc_) : 64, kEscape);
        acc_ <<= zeros + 1;
        have_ -= zeros + 1;
        return zeros < kEscape ? ((uint32_t)zeros << k) | Read(k) : Read(kEscapeBits);
    }

private:
    // At least 56 bits at the top of the word: the next 8 bytes in one load, of which it
    // keeps the whole ones that fit.
    void Fill() {
        if (have_ >= 56) return;
        uint64_t next;
        std::memcpy(&next, p_, sizeof next);
        if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
        acc_ |= next >> have_;
        p_ += (63 - have_) >> 3;
        have_ |= 56;
    }
    const uint8_t* p_;
    uint64_t acc_ = 0;
    int have_ = 0;
};

// The bits the residuals of samples [from, n) take with Rice parameter k.
uint64_t RiceBits(const int16_t* x, int stride, int64_t from, int64_t n, int order, int k) {
    uint64_t bits = 0;
    for (int64_t i = from; i < n; ++i) {
        const uint32_t q = Zigzag(x[i * stride] - Predict(x, stride, i, order)) >> k;
        bits += q < (uint32_t)kEscape ? q + 1 + (uint64_t)k : kEscape + 1 + kEscapeBits;
    }
    return bits;
}

// One channel of a block of n frames (its first sample is in the block's header).
void PackChannel(BitWriter& w, const int16_t* x, int stride, int64_t n) {
    // The order whose residuals are smallest in sum, then the parameter near the log of
    // their mean, each checked by its exact size; the block as it is when that is smaller.
    uint64_t sums[kVerbatim] = {};
    for (int64_t i = 1; i < n; ++i)
        for (int order = 0; order < kVerbatim; ++order)
            if (i >= order) sums[order] += Zigzag(x[i * stride] - Predict(x, stride, i, order));
    int order = 0;
    for (int o = 1; o < kVerbatim && o < n; ++o)
        if (sums[o] < sums[order]) order = o;
    const int64_t from = std::max(1, order), count = n - from;
    const uint64_t mean = count > 0 ? sums[order] / (uint64_t)count : 0;
    const int guess = mean > 0 ? std::min(kMaxRice, (int)std::bit_width(mean) - 1) : 0;
    int k = guess;
    uint64_t best = RiceBits(x, stride, from, n, order, k);
    for (int t : {guess - 1, guess + 1}) {
        if (t < 0 || t > kMaxRice) continue;
        const uint64_t bits = RiceBits(x, stride, from, n, order, t);
        if (bits < best) best = bits, k = t;
    }
    if (best + (uint64_t)(from - 1) * 16 >= (uint64_t)(n - 1) * 16) {
        w.Put(kVerbatim, 8);
        w.Put(0, 8);
        for (int64_t i = 1; i < n; ++i) w.Put((uint16_t)x[i * stride], 16);
        return;
    }
    w.Put((uint64_t)order, 8);
    w.Put((uint64_t)k, 8);
    for (int64_t i = 1; i < from; ++i) w.Put((uint16_t)x[i * stride], 16);
    for (int64_t i = from; i < n; ++i) w.Rice(Zigzag(x[i * stride] - Predict(x, stride, i, order)), k);
}

// The samples from `from` on, the last three kept at hand rather than read back.
template <int Order>
void UnpackResiduals(BitReader& r, int16_t* x, int stride, int from, int n, int k) {
    int32_t a = from >= 1 ? x[(from - 1) * stride] : 0, b = from >= 2 ? x[(from - 2) * stride] : 0,
            c = from >= 3 ? x[(from - 3) * stride] : 0;
    for (int i = from; i < n; ++i) {
        const int32_t prediction = Order == 0 ? 0 : Order == 1 ? a : Order == 2 ? 2 * a - b : 3 * a - 3 * b + c;
        const int32_t v = prediction + Unzigzag(r.Rice(k));
        x[i * stride] = (int16_t)v;
        c = b;
        b = a;
        a = v;
    }
}

}  // namespace

PackedSamples PackSamples(const int16_t* interleaved, int channels, int64_t frames) {
    PackedSamples p;
    if ((channels != 1 && channels != 2) || frames <= 0 || !interleaved) return p;
    p.channels = channels;
    p.frames = frames;
    p.blocks.reserve((size_t)p.BlockCount() + 1);
    BitWriter w(p.bytes);
    for (int64_t first = 0; first < frames; first += PackedSamples::kBlockFrames) {
        p.blocks.push_back((uint32_t)p.bytes.size());
        const int16_t* x = interleaved + first * channels;
        const int64_t n = std::min<int64_t>(PackedSamples::kBlockFrames, frames - first);
        for (int c = 0; c < channels; ++c) w.Put((uint16_t)x[c], 16);
        for (int c = 0; c < channels; ++c) PackChannel(w, x + c, channels, n);
        w.Finish();
    }
    p.blocks.push_back((uint32_t)p.bytes.size());
    p.bytes.resize(p.bytes.size() + kPadding, 0);
    p.bytes.shrink_to_fit();
    return p;
}

int UnpackBlock(const PackedSamples& p, int64_t block, int16_t* out) {
    if (block < 0 || block >= p.BlockCount()) return 0;
    const int ch = p.channels;
    const int64_t first = block * PackedSamples::kBlockFrames;
    const int n = (int)std::min<int64_t>(PackedSamples::kBlockFrames, p.frames - first);
    BitReader r(p.bytes.data() + p.blocks[(size_t)block]);
    for (int c = 0; c < ch; ++c) out[c] = (int16_t)r.Read(16);
    for (int c = 0; c < ch; ++c) {
        int16_t* x = out + c;
        const int order = (int)r.Read(8), k = std::min((int)r.Read(8), kMaxRice);
        if (order >= kVerbatim) {
            for (int i = 1; i < n; ++i) x[i * ch] = (int16_t)r.Read(16);
            continue;
        }
        const int from = std::min(n, std::max(1, order));
        for (int i = 1; i < from; ++i) x[i * ch] = (int16_t)r.Read(16);
        switch (order) {
            case 0: UnpackResiduals<0>(r, x, ch, from, n, k); break;
            case 1: UnpackResiduals<1>(r, x, ch, from, n, k); break;
            case 2: UnpackResiduals<2>(r, x, ch, from, n, k); break;
            default: UnpackResiduals<3>(r, x, ch, from, n, k); break;
        }
    }
    // The frame after the last: the next block's first, from its header.
    int16_t* after = out + (int64_t)n * ch;
    if (block + 1 < p.BlockCount()) {
        BitReader next(p.bytes.data() + p.blocks[(size_t)block + 1]);
        for (int c = 0; c < ch; ++c) after[c] = (int16_t)next.Read(16);
    } else {
        for (int c = 0; c < ch; ++c) after[c] = after[c - ch];
    }
    return n;
}

std::vector<int16_t> UnpackSamples(const PackedSamples& p) {
    std::vector<int16_t> all((size_t)p.frames * (size_t)p.channels);
    std::vector<int16_t> block((size_t)(PackedSamples::kBlockFrames + 1) * (size_t)std::max(1, p.channels));
    for (int64_t b = 0; b < p.BlockCount(); ++b) {
        const int n = UnpackBlock(p, b, block.data());
        std::copy_n(block.data(), (size_t)n * (size_t)p.channels,
                    all.data() + b * PackedSamples::kBlockFrames * p.channels);
    }
    return all;
}

}  // namespace engine
