#pragma once
// A byte vector whose new elements are zero without being written: the
// memory comes from calloc, which hands out large blocks as fresh pages the
// kernel has already cleared, so a buffer that is about to be overwritten
// (or left zero) is neither cleared twice nor touched page by page up front.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace picture {

template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}  // NOLINT: a rebound copy converts implicitly

  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  // Value-initialising writes nothing: calloc left the memory zero. Only
  // sound while elements are added to fresh memory, so ZeroedBytes is
  // only ever sized once, when it is made.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  bool operator==(const ZeroedAllocator&) const = default;
};

using ZeroedBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

}  // namespace picture
