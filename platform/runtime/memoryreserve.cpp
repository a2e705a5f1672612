#include "runtime/memoryreserve.h"

#include <new>

#include <sys/mman.h>

namespace lumen::runtime {

namespace {

MemoryReserve* current = nullptr;

} // namespace

// The block is mapped, not touched: it holds address space, which is what a
// limit on the process's size takes away, without costing pages at start.
MemoryReserve::MemoryReserve(std::size_t bytes) : bytes_(bytes)
{
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block != MAP_FAILED)
        block_ = block;
    current = this;
    std::set_new_handler(&MemoryReserve::release);
}

MemoryReserve::~MemoryReserve()
{
    if (current == this) {
        std::set_new_handler(nullptr);
        current = nullptr;
    }
    if (block_)
        ::munmap(block_, bytes_);
}

// operator new calls this when it finds no memory, and tries again when it
// returns; with the reserve gone, the next failure is a bad_alloc.
void MemoryReserve::release()
{
    if (!current || !current->block_) {
        std::set_new_handler(nullptr);
        throw std::bad_alloc();
    }
    ::munmap(current->block_, current->bytes_);
    current->block_ = nullptr;
}

} // namespace lumen::runtime
