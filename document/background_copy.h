#pragma once
// The records' time stamps, elapsed times and values as measured, kept while
// a background is subtracted from them so that the subtraction can be
// undone.
//
// A measurement may hold millions of records: the copies share a few large
// blocks (an entry per copy, the values packed one after the other), so
// copying a million records takes a handful of allocations rather than one
// per record.
#include <cstddef>
#include <cstdint>

class CMVXData;

namespace doc {

class BackgroundCopy {
public:
    // Where the copy's memory comes from: a block std::free can release, or
    // null when memory is exhausted. Null here: the heap (std::malloc).
    using Allocator = void* (*)(std::size_t bytes);
    Allocator allocator = nullptr;

    BackgroundCopy() = default;
    ~BackgroundCopy();
    BackgroundCopy(const BackgroundCopy&) = delete;
    BackgroundCopy& operator=(const BackgroundCopy&) = delete;

    // Drops what was copied and makes room for the entries of `records`
    // copies. False when memory ran out (the copy is then empty).
    bool start(int records);
    // Makes copy `index`, the next one, with room for `valueCount` values.
    // False when it is not the next one, the room of start() is used up or
    // memory ran out (the copies made so far stay).
    bool make(int index, int valueCount);
    // Copy `index` takes `record`'s time stamp, elapsed time and values (as
    // many as the copy has room for).
    void fill(int index, const CMVXData& record);
    // Copy `index`, when it was filled, back into `record`.
    void restore(int index, CMVXData& record) const;
    // Copies made.
    int count() const { return count_; }
    // Whether copy `index` was made and filled from a record.
    bool holds(int index) const;
    // Frees every copy.
    void clear();

private:
    struct Entry {
        std::int64_t timeStamp;
        double elapsedSeconds;
        float* values;
        std::int32_t valueCount;
        std::int32_t filled;
    };
    struct Chunk {
        Chunk* next;
        std::size_t mapped;   // bytes of a mapped chunk, 0 for a heap block
    };
    // `mapped` becomes the bytes mapped for the block, 0 for a heap block.
    void* allocate(std::size_t bytes, std::size_t& mapped) const;
    static void release(void* block, std::size_t mapped);
    float* takeValues(int count);

    Entry* entries_ = nullptr;
    std::size_t entriesMapped_ = 0;
    int capacity_ = 0;
    int count_ = 0;
    // Value chunks, newest first; each holds its values behind its header.
    Chunk* chunks_ = nullptr;
    float* free_ = nullptr;   // next free value of the newest chunk
    std::size_t left_ = 0;    // values left there
};

}  // namespace doc
