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
// The reader loads 8 bytes at a time from up to 8 bytes past what it has taken: room
// for both after the last block.
constexpr size_t kPadding = 16;

// A residual as an unsigned number, small for small residuals of either sign.
inline uint32_t Zigzag(int32_t r) { return ((uint32_t)r << 1) ^ (uint32_t)(r >> 31); }
inline int32_t Unzigzag(uint32_t u) { return (int32_t)(u >> 1) ^ -(int32_t)(u & 1); }

// The prediction of order `Order` from the three samples before, the nearest first (the
// ones beyond the order are not read).
template <int Order>
inline int32_t Prediction(int32_t a, int32_t b, int32_t c) {
    return Order == 0 ? 0 : Order == 1 ? a : Order == 2 ? 2 * a - b : 3 * a - 3 * b + c;
}

// Writes into room made beforehand (`out` holds the worst case): 32 bits at a time. Small
// and plain, so that a copy of it in a local lives in registers (PackChannel).
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    size_t Size() const { return at_; }
    // The low `bits` bits of v (32 at most), most significant first.
    void Put(uint32_t v, int bits) {
        acc_ = (acc_ << bits) | (v & (uint32_t)((uint64_t(1) << bits) - 1));
        pending_ += bits;
        if (pending_ >= 32) {
            pending_ -= 32;
            const uint32_t word = (uint32_t)(acc_ >> pending_);
            out_[at_] = (uint8_t)(word >> 24);
            out_[at_ + 1] = (uint8_t)(word >> 16);
            out_[at_ + 2] = (uint8_t)(word >> 8);
            out_[at_ + 3] = (uint8_t)word;
            at_ += 4;
        }
    }
    void Rice(uint32_t u, int k) {
        const uint32_t q = u >> k;
        if (q + 1 + (uint32_t)k <= 32) {
            Put((uint32_t(1) << k) | (u & ((uint32_t(1) << k) - 1)), (int)q + 1 + k);
        } else if (q < (uint32_t)kEscape) {
            Put(0, (int)q);
            Put((uint32_t(1) << k) | (u & ((uint32_t(1) << k) - 1)), k + 1);
        } else {
            Put(0, kEscape);
            Put(1, 1);
            Put(u, kEscapeBits);
        }
    }
    // To the next byte.
    void Finish() {
        while (pending_ >= 8) {
            pending_ -= 8;
            out_[at_++] = (uint8_t)(acc_ >> pending_);
        }
        if (pending_) out_[at_++] = (uint8_t)(acc_ << (8 - pending_));
        pending_ = 0;
        acc_ = 0;
    }

private:
    uint8_t* out_;
    size_t at_ = 0;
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

// The bits of residuals `u` with Rice parameter k.
uint64_t RiceBits(const uint32_t* u, int64_t count, int k) {
    uint64_t quotients = 0, escapes = 0;
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t q = u[i] >> k;
        quotients += q;
        escapes += q >= (uint32_t)kEscape;
    }
    // An escaped value takes kEscape + 1 + kEscapeBits bits, not q + 1 + k (rare: summed
    // apart, their quotients are taken out again below).
    uint64_t bits = quotients + (uint64_t)count * (uint64_t)(k + 1);
    if (escapes) {
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t q = u[i] >> k;
            if (q >= (uint32_t)kEscape) bits += (uint64_t)(kEscape + kEscapeBits) - q - (uint64_t)k;
        }
    }
    return bits;
}

// The residuals of order `Order` of v[from, n) as unsigned codes into u.
template <int Order>
void Residuals(const int32_t* v, int64_t from, int64_t n, uint32_t* u) {
    for (int64_t i = from; i < n; ++i) {
        const int32_t p = Prediction<Order>(Order >= 1 ? v[i - 1] : 0, Order >= 2 ? v[i - 2] : 0, Order >= 3 ? v[i - 3] : 0);
        u[i - from] = Zigzag(v[i] - p);
    }
}

// One channel of a block of n frames (its first sample is in the block's header).
void PackChannel(BitWriter& to, const int16_t* x, int stride, int64_t n) {
    BitWriter w = to;
    // The channel's samples side by side, so that the loops below run on whole vectors.
    int32_t v[PackedSamples::kBlockFrames];
    for (int64_t i = 0; i < n; ++i) v[i] = x[i * stride];
    // The order whose residuals are smallest in sum, then the parameter near the log of
    // their mean, each checked by its exact size; the block as it is when that is smaller.
    // (Each order is summed from its own first residual: the first samples of the higher
    // orders are few, and their share of the sums small.)
    uint64_t sums[kVerbatim] = {};
    for (int64_t i = 1; i < std::min<int64_t>(3, n); ++i) {
        sums[0] += Zigzag(v[i]);
        sums[1] += Zigzag(v[i] - v[i - 1]);
        if (i == 2) sums[2] += Zigzag(v[2] - 2 * v[1] + v[0]);
    }
    for (int64_t i = 3; i < n; ++i) {
        const int32_t a = v[i], b = v[i - 1], c = v[i - 2], d = v[i - 3];
        sums[0] += Zigzag(a);
        sums[1] += Zigzag(a - b);
        sums[2] += Zigzag(a - 2 * b + c);
        sums[3] += Zigzag(a - 3 * b + 3 * c - d);
    }
    int order = 0;
    for (int o = 1; o < kVerbatim && o < n; ++o)
        if (sums[o] < sums[order]) order = o;
    const int64_t from = std::max(1, order), count = n - from;
    uint32_t u[PackedSamples::kBlockFrames];
    switch (order) {
        case 0: Residuals<0>(v, from, n, u); break;
        case 1: Residuals<1>(v, from, n, u); break;
        case 2: Residuals<2>(v, from, n, u); break;
        default: Residuals<3>(v, from, n, u); break;
    }
    const uint64_t mean = count > 0 ? sums[order] / (uint64_t)count : 0;
    const int guess = mean > 0 ? std::min(kMaxRice, (int)std::bit_width(mean) - 1) : 0;
    int k = guess;
    uint64_t best = RiceBits(u, count, k);
    for (int t : {guess - 1, guess + 1}) {
        if (t < 0 || t > kMaxRice) continue;
        const uint64_t bits = RiceBits(u, count, t);
        if (bits < best) best = bits, k = t;
    }
    if (best + (uint64_t)(from - 1) * 16 >= (uint64_t)(n - 1) * 16) {
        w.Put((uint32_t)kVerbatim, 8);
        w.Put(0, 8);
        for (int64_t i = 1; i < n; ++i) w.Put((uint16_t)x[i * stride], 16);
        to = w;
        return;
    }
    w.Put((uint32_t)order, 8);
    w.Put((uint32_t)k, 8);
    for (int64_t i = 1; i < from; ++i) w.Put((uint16_t)x[i * stride], 16);
    for (int64_t i = 0; i < count; ++i) w.Rice(u[i], k);
    to = w;
}

// The samples from `from` on, the last three kept at hand rather than read back.
template <int Order>
void UnpackResiduals(BitReader& r, int16_t* x, int stride, int from, int n, int k) {
    int32_t a = from >= 1 ? x[(from - 1) * stride] : 0, b = from >= 2 ? x[(from - 2) * stride] : 0,
            c = from >= 3 ? x[(from - 3) * stride] : 0;
    for (int i = from; i < n; ++i) {
        const int32_t v = Prediction<Order>(a, b, c) + Unzigzag(r.Rice(k));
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
    // Room for the worst (every block as it is, with its headers), cut to size at the end.
    p.bytes.resize((size_t)frames * (size_t)channels * 2 + (size_t)p.BlockCount() * 8 + kPadding);
    BitWriter w(p.bytes.data());
    for (int64_t first = 0; first < frames; first += PackedSamples::kBlockFrames) {
        p.blocks.push_back((uint32_t)w.Size());
        const int16_t* x = interleaved + first * channels;
        const int64_t n = std::min<int64_t>(PackedSamples::kBlockFrames, frames - first);
        for (int c = 0; c < channels; ++c) w.Put((uint16_t)x[c], 16);
        for (int c = 0; c < channels; ++c) PackChannel(w, x + c, channels, n);
        w.Finish();
    }
    p.blocks.push_back((uint32_t)w.Size());
    p.bytes.resize(w.Size() + kPadding);
    std::fill(p.bytes.end() - kPadding, p.bytes.end(), 0);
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
