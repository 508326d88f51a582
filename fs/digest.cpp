/*
 * Runs one hash state through all the adds, so how the bytes are split into pieces does not change
 * the digest.
 */
#include "fs/digest.h"

#include <algorithm>
#include <array>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace fennotra::fs {

struct DigestStream::State {
    XXH3_state_t xxh;
};

DigestStream::DigestStream() : state_(std::make_unique<State>()) {
    XXH3_INITSTATE(&state_->xxh);
    XXH3_128bits_reset(&state_->xxh);
}

// Defined here, where State is complete and unique_ptr can delete it.
DigestStream::~DigestStream() = default;

void DigestStream::add(std::span<const std::byte> bytes) {
    XXH3_128bits_update(&state_->xxh, bytes.data(), bytes.size());
}

void DigestStream::addZeros(std::uint64_t count) {
    static constexpr std::array<std::byte, 64 * 1024> kZeros{};
    // A count of 150,000 goes in as 65,536, 65,536 and 18,928; zero adds nothing.
    while (count > 0) {
        const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
        add({kZeros.data(), now});
        count -= now;
    }
}

Digest DigestStream::digest() const {
    // Finalizes without altering the state.
    const XXH128_hash_t hash = XXH3_128bits_digest(&state_->xxh);
    return {hash.low64, hash.high64};
}

} // namespace fennotra::fs
