// A value reached only through a lock on the mutex that guards it.
// Internal to the runs.
#pragma once

#include <cassert>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace fennotra::runs {

template <typename T>
class Guarded {
public:
    // The lock on the value and the way to it. While it is let go (unlock(),
    // or inside a wait) the value is not to be touched.
    class Locked {
    public:
        T* operator->() {
            assert(lock_.owns_lock());
            return value_;
        }
        T& operator*() {
            assert(lock_.owns_lock());
            return *value_;
        }
        void unlock() { lock_.unlock(); }
        void lock() { lock_.lock(); }
        bool ownsLock() const { return lock_.owns_lock(); }

        template <typename Ready>
        void wait(std::condition_variable& changed, Ready ready) {
            changed.wait(lock_, ready);
        }
        // True when `ready` held before `time`.
        template <typename Time, typename Ready>
        bool waitUntil(std::condition_variable& changed, const Time& time, Ready ready) {
            return changed.wait_until(lock_, time, ready);
        }

    private:
        friend class Guarded;
        Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    template <typename... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    Locked lock() { return Locked(mutex_, value_); }

private:
    std::mutex mutex_;
    T value_;
};

} // namespace fennotra::runs
