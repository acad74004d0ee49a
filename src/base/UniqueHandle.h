// UniqueHandle: move-only owner of one handle; Traits says what is invalid and how to close.
//
//   struct KernelHandleTraits {
//     static constexpr HANDLE Invalid() { return nullptr; }
//     static void Close(HANDLE h) { CloseHandle(h); }
//   };
//   using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
//
// Each handle kind has one owner type, in base: base/KernelHandles.h (kernel objects, mapped views),
// base/GdiHandles.h (GDI objects, device contexts, global memory, windows), base/Registry.h (keys).
#pragma once

#include <utility>

template <typename T, typename Traits>
class UniqueHandle {
public:
  constexpr UniqueHandle() = default;
  explicit UniqueHandle(T handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  T Get() const { return handle_; }
  bool Valid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return Valid(); }

  // Gives up ownership without closing.
  T Release() { return std::exchange(handle_, Traits::Invalid()); }
  // Closes the held handle (if any) and takes the new one.
  void Reset(T handle = Traits::Invalid()) {
    T old = std::exchange(handle_, handle);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

private:
  T handle_ = Traits::Invalid();
};
