// Memory for the large arrays a loaded list lives in: the file's bytes and
// where its lines start. Such an array is filled once, front to back, so it
// is never initialised. On Linux a block of 2 MiB or more is aligned to and
// advised for 2 MiB pages: every fresh 4 KiB page costs a fault on first
// touch, and on virtual machines those faults cost more than the reading.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace fennotra::fs {

namespace detail {
// Rounds `bytes` up to what was allocated. Throws std::bad_alloc.
void* allocateBlock(std::size_t& bytes);
void releaseBlock(void* memory, std::size_t bytes) noexcept;
} // namespace detail

template <typename T> class Block {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Block() = default;
    Block(Block&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    Block& operator=(Block&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~Block() {
        if (data_)
            detail::releaseBlock(data_, capacity_ * sizeof(T));
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    // Room for at least `capacity` elements, keeping those held.
    // Throws std::bad_alloc, leaving the block as it was.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_)
            return;
        if (capacity > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        std::size_t bytes = capacity * sizeof(T);
        T* grown = static_cast<T*>(detail::allocateBlock(bytes));
        if (size_ != 0)
            std::memcpy(grown, data_, size_ * sizeof(T));
        if (data_)
            detail::releaseBlock(data_, capacity_ * sizeof(T));
        data_ = grown;
        capacity_ = bytes / sizeof(T);
    }

    // At most the capacity; elements past the old size hold what was written there.
    void resize(std::size_t size) {
        assert(size <= capacity_);
        size_ = size;
    }

    void push_back(T value) {
        if (size_ == capacity_)
            reserve(capacity_ < 16 ? 16 : capacity_ + capacity_ / 2);
        data_[size_++] = value;
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace fennotra::fs
