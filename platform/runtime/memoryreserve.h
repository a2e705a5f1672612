// A reserve of memory held from the program's start and given back the
// first time an allocation fails, so that what the program does next (a
// locked saver bringing up its password prompt, checking the password)
// still has memory when the system has none left to give.
#pragma once

#include <cstddef>

namespace lumen::runtime {

class MemoryReserve {
public:
    // Holds `bytes` of address space and makes this reserve the one that
    // operator new turns to when it runs out; one at a time.
    explicit MemoryReserve(std::size_t bytes);
    ~MemoryReserve();
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    // Whether the reserve is still held.
    bool held() const { return block_ != nullptr; }

private:
    static void release();

    void* block_ = nullptr;
    std::size_t bytes_;
};

} // namespace lumen::runtime
