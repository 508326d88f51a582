// A digest of a file's bytes (XXH3, 128 bits): a copy read back from the
// medium is told from its source by it, without reading the source twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace fennotra::fs {

struct Digest {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const Digest&, const Digest&) = default;
};

// The digest of bytes given piece by piece, in order; a hole counts as the
// zeros it reads as.
class DigestStream {
public:
    DigestStream();
    ~DigestStream();
    DigestStream(const DigestStream&) = delete;
    DigestStream& operator=(const DigestStream&) = delete;

    void add(std::span<const std::byte> bytes);
    void addZeros(std::uint64_t count);
    // Of everything added so far; more may follow.
    Digest digest() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace fennotra::fs
