// The one allocation of a command run: an array of records sized by the host's count.
#pragma once

#include <cstddef>
#include <new>

namespace quorbel {

// Owns room for `capacity` records of T, uninitialised, aligned to Alignment; empty
// when the allocation failed. Released by release() or when it goes out of scope.
template <class T, std::size_t Alignment = alignof(T)>
class RecordBuffer {
  public:
    explicit RecordBuffer(int capacity) {
        if (capacity > 0) {
            const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);  // NOLINT: T may be a pointer
            data_ = static_cast<T *>(::operator new (bytes, std::align_val_t{Alignment}, std::nothrow));
        }
        capacity_ = data_ != nullptr ? capacity : 0;
    }
    RecordBuffer(const RecordBuffer &) = delete;
    RecordBuffer &operator=(const RecordBuffer &) = delete;
    ~RecordBuffer() { release(); }

    explicit operator bool() const { return data_ != nullptr; }
    T *data() const { return data_; }
    int capacity() const { return capacity_; }

    void release() {
        if (data_ != nullptr) {
            ::operator delete (data_, std::align_val_t{Alignment});
            data_ = nullptr;
            capacity_ = 0;
        }
    }

  private:
    T *data_ = nullptr;
    int capacity_ = 0;
};

}  // namespace quorbel
