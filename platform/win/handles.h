// handles.h: the handles the windowing layer gives out, and the tables that find an object by its handle.
//
// Every kind of object (windows, GDI objects, device contexts, icons, accelerator tables, menus, memory
// blocks) takes its handles from a table of its kind; only module handles are the loader's own values. A handle carries the kind in its top bits
// and a serial number below, with the two low bits clear as the old handles had them:
//
//   bits 31..27  0
//   bits 26..24  kind (1..7; 0 is never a handle, so no handle looks like a small number or a resource id)
//   bits 23..2   serial number, counting from 1
//   bits  1..0   0
//
// So a handle of one kind never finds an object of another, a freed handle is not handed out again until
// its table has used up four million serial numbers (it then starts over, passing by the ones still in
// use), and every handle fits in the old 32-bit LONG that window words and message parameters carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace win {

enum class HandleKind : uint32_t {
    Window = 1,
    GdiObject = 2,
    DeviceContext = 3,
    Icon = 4,
    Accelerators = 5,
    Menu = 6,
    Memory = 7,
};

inline constexpr int kHandleKindShift = 24;
inline constexpr uint32_t kHandleSerialMask = 0x003FFFFF; // 22 bits of serial number

// The kind a handle value says it is; 0 for values that are no handle of ours.
inline uint32_t handle_kind(uintptr_t handle) {
    return handle >> 27 == 0 && (handle & 3) == 0 ? static_cast<uint32_t>(handle >> kHandleKindShift) : 0;
}

// The objects of one kind by their handles. Not thread-safe: the windowing layer runs on one thread.
template <typename T>
class HandleTable {
  public:
    explicit HandleTable(HandleKind kind) : kind_(kind) {}

    // Keeps `value` under a new handle and returns the handle.
    uintptr_t add(T value) {
        uintptr_t h;
        do {
            serial_ = (serial_ & kHandleSerialMask) + 1;
            if (serial_ > kHandleSerialMask) serial_ = 1;
            h = static_cast<uintptr_t>(kind_) << kHandleKindShift | static_cast<uintptr_t>(serial_) << 2;
        } while (items_.count(h)); // a long-lived object still holds this number
        items_.emplace(h, std::move(value));
        return h;
    }

    // The object under `handle`; null for a handle of another kind, one freed, or one never given out.
    T* find(uintptr_t handle) {
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : &it->second;
    }
    const T* find(uintptr_t handle) const {
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : &it->second;
    }
    template <typename H>
    T* find(H* handle) {
        return find(reinterpret_cast<uintptr_t>(handle));
    }
    template <typename H>
    const T* find(H* handle) const {
        return find(reinterpret_cast<uintptr_t>(handle));
    }

    // Drops the object; false when the handle held none.
    bool erase(uintptr_t handle) { return items_.erase(handle) != 0; }
    template <typename H>
    bool erase(H* handle) {
        return erase(reinterpret_cast<uintptr_t>(handle));
    }

    size_t size() const { return items_.size(); }
    // Every (handle, object) pair, in no particular order.
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    HandleKind kind_;
    uint32_t serial_ = 0;
    std::unordered_map<uintptr_t, T> items_;
};

} // namespace win
