#include "document/background_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "document/mvx_data.h"

namespace doc {
namespace {

// Values per chunk: at most 4 MB, so a million records of 20 values take
// twenty.
constexpr std::size_t kChunkValues = std::size_t{1} << 20;
// Blocks from this size on are mapped on huge pages, made present in one
// call: in a virtual machine a page fault for every 4 KB the copy fills
// cost far more than the copying itself.
constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A mapped block of at least `bytes`, aligned to a huge page; `mapped`
// becomes its size. Null when memory is exhausted.
void* mapBlock(std::size_t bytes, std::size_t& mapped) {
    const std::size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t end = start + size + kHugePage;
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE);
    // An older kernel cannot: the pages then come with their first write.
    ::madvise(p, size, MADV_POPULATE_WRITE);
    mapped = size;
    return p;
}

}  // namespace

BackgroundCopy::~BackgroundCopy() { clear(); }

void* BackgroundCopy::allocate(std::size_t bytes, std::size_t& mapped) const {
    mapped = 0;
    if (allocator)
        return allocator(bytes);
    if (bytes < kMappedBlock)
        return std::malloc(bytes);
    return mapBlock(bytes, mapped);
}

void BackgroundCopy::release(void* block, std::size_t mapped) {
    if (!block)
        return;
    if (mapped)
        ::munmap(block, mapped);
    else
        std::free(block);
}

void BackgroundCopy::clear() {
    while (chunks_) {
        Chunk* next = chunks_->next;
        release(chunks_, chunks_->mapped);
        chunks_ = next;
    }
    release(entries_, entriesMapped_);
    entries_ = nullptr;
    entriesMapped_ = 0;
    capacity_ = 0;
    count_ = 0;
    free_ = nullptr;
    left_ = 0;
}

bool BackgroundCopy::start(int records) {
    clear();
    if (records <= 0)
        return true;
    entries_ = static_cast<Entry*>(allocate(sizeof(Entry) * static_cast<std::size_t>(records), entriesMapped_));
    if (!entries_)
        return false;
    capacity_ = records;
    return true;
}

float* BackgroundCopy::takeValues(int count) {
    const auto n = static_cast<std::size_t>(count);
    if (n > left_) {
        // Room for the copies still to come when they are of this size, up
        // to a chunk's worth (a small document takes a small block).
        const std::size_t rest = static_cast<std::size_t>(capacity_ - count_) * n;
        const std::size_t size = std::max(n, std::min(kChunkValues, rest));
        std::size_t mapped = 0;
        auto* chunk = static_cast<Chunk*>(allocate(sizeof(Chunk) + sizeof(float) * size, mapped));
        if (!chunk)
            return nullptr;
        chunk->next = chunks_;
        chunk->mapped = mapped;
        chunks_ = chunk;
        free_ = reinterpret_cast<float*>(chunk + 1);
        left_ = size;
    }
    float* v = free_;
    free_ += n;
    left_ -= n;
    return v;
}

bool BackgroundCopy::make(int index, int valueCount) {
    if (index != count_ || index >= capacity_ || valueCount < 0)
        return false;
    // A record without values (or no record) takes no room.
    float* values = valueCount > 0 ? takeValues(valueCount) : nullptr;
    if (valueCount > 0 && !values)
        return false;
    entries_[index] = Entry{0, 0.0, values, valueCount, 0};
    ++count_;
    return true;
}

void BackgroundCopy::fill(int index, const CMVXData& record) {
    if (index < 0 || index >= count_)
        return;
    Entry& e = entries_[index];
    e.timeStamp = record.TimeStamp;
    e.elapsedSeconds = record.ElapsedSeconds;
    const int n = std::min(e.valueCount, record.ValueCount());
    if (n > 0)
        std::memcpy(e.values, record.Values(), sizeof(float) * static_cast<std::size_t>(n));
    e.filled = 1;
}

void BackgroundCopy::restore(int index, CMVXData& record) const {
    if (!holds(index))
        return;
    const Entry& e = entries_[index];
    record.TimeStamp = e.timeStamp;
    record.ElapsedSeconds = e.elapsedSeconds;
    const int n = std::min(e.valueCount, record.ValueCount());
    if (n > 0)
        std::memcpy(record.Values(), e.values, sizeof(float) * static_cast<std::size_t>(n));
}

bool BackgroundCopy::holds(int index) const { return index >= 0 && index < count_ && entries_[index].filled; }

}  // namespace doc
