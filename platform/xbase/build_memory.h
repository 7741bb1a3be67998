// build_memory.h: memory for the large arrays of a bulk index build.
//
// Arrays of a few hundred megabytes are mapped directly, with transparent huge pages asked for: filling
// them then takes a few hundred page faults instead of a few hundred thousand.
#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace xbase {

template <class T>
struct BuildAllocator {
    using value_type = T;
    static constexpr size_t kMapFrom = 4u << 20; // smaller arrays come from the ordinary heap

    BuildAllocator() = default;
    template <class U>
    BuildAllocator(const BuildAllocator<U>&) {}

    T* allocate(size_t n) {
        size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom) return static_cast<T*>(::operator new(bytes));
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }

    void deallocate(T* p, size_t n) {
        size_t bytes = n * sizeof(T);
        if (bytes < kMapFrom)
            ::operator delete(p);
        else
            ::munmap(p, bytes);
    }

    template <class U>
    bool operator==(const BuildAllocator<U>&) const {
        return true;
    }
};

template <class T>
using BuildVector = std::vector<T, BuildAllocator<T>>;

} // namespace xbase
