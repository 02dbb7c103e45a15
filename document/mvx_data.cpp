#include "document/mvx_data.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>
#include <new>

using namespace doc;

namespace {
// Heap blocks held by records of any table (calculated values, values moved
// out of the table). Zero: a table's records can be dropped with its storage.
std::atomic<long> g_tableRecordBlocks{0};
}  // namespace

CMVXData::~CMVXData() {
    releaseValues();
    ClearCalcValues();
}

void CMVXData::noteHeapBlock(int delta) {
    if (inTable_) g_tableRecordBlocks.fetch_add(delta, std::memory_order_relaxed);
}

void CMVXData::releaseValues() {
    if (ownsValues()) {
        delete[] values_;
        noteHeapBlock(-1);
    }
    values_ = nullptr;
    valueCount_ = 0;
}

bool CMVXData::AllocateValues(int count) {
    releaseValues();
    if (count < 0) return false;
    float* p = new (std::nothrow) float[count > 0 ? count : 1]();
    if (!p) return false;
    values_ = p;
    valueCount_ = count;
    noteHeapBlock(+1);
    return true;
}

bool CMVXData::allocateCalc() {
    calc_.reset(new (std::nothrow) float[kCalcValueCount]());
    if (!calc_) return false;
    noteHeapBlock(+1);
    return true;
}

void CMVXData::ClearCalcValues() {
    if (!calc_) return;
    calc_.reset();
    noteHeapBlock(-1);
}

void CMVXData::SetCalcValue(int i, float v) {
    if (i < 0 || i >= kCalcValueCount) return;
    if (!calc_) {
        if (v == 0.0f) return;  // still all zero: nothing to keep
        if (!allocateCalc()) return;
    }
    calc_[i] = v;
}

std::uint32_t CMVXData::CalcWord(int i) const {
    float v = CalcValue(i);
    std::uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

void CMVXData::SetCalcWord(int i, std::uint32_t w) {
    float v;
    std::memcpy(&v, &w, sizeof v);
    if (w == 0 && !calc_) return;
    if (!calc_ && !allocateCalc()) return;
    if (i >= 0 && i < kCalcValueCount) calc_[i] = v;
}

void CMVXData::Clear() {
    std::memset(SubstrateText, 0, sizeof SubstrateText);
    std::memset(LotText, 0, sizeof LotText);
    TimeStamp = 0;
    ElapsedSeconds = 0.0;
    for (double& d : SplitElapsed) d = 0.0;
    HostPressure = 0.0f;
    ReferenceRatio = 0.0f;
    StepNumber = 0;
    ClearCalcValues();
}

double CMVXData::ElapsedOfKind(int kind) const {
    if (kind >= 1 && kind <= kSplitKinds) return SplitElapsed[kind - 1];
    return ElapsedSeconds;
}

namespace doc {

RecordTable::~RecordTable() { clear(); }

void RecordTable::destroy(CMVXData* rec) {
    if (!rec) return;
    if (rec->inTable_) {
        rec->~CMVXData();
    } else {
        // A record put in from outside lives on the heap.
        delete rec;
        g_tableRecordBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
}

namespace {

// Blocks grow from 64 KB to 4 MB, so a document of a few records stays
// small and a large one takes few blocks. A large block is mapped and its
// pages are made present ahead of the records carved from it, in one call
// per step instead of a page fault for every 4 KB the records fill (the
// faults, not the copying, dominated reading a file of a million records).
// A running measurement adds a record at a time for hours: its table makes
// only the next short step present, so the memory follows the records
// stored rather than jumping by a whole block. A file being read fills the
// block at once, so the rest of the block is made present in one go.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kLargestBlock = std::size_t{4} << 20;
constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
constexpr std::size_t kPresentStep = std::size_t{64} << 10;

std::byte* newBlock(std::size_t size) {
    if (size >= kMappedBlock) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        // Huge pages would make the memory jump by 2 MB again.
        ::madvise(p, size, MADV_NOHUGEPAGE);
        return static_cast<std::byte*>(p);
    }
    return static_cast<std::byte*>(std::malloc(size));
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Makes [from, to) of a mapped block present. False when the system cannot
// (an older kernel): the pages then come with their first write.
bool makePresent(std::byte* block, std::size_t from, std::size_t to) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    from &= ~(page - 1);
    return to <= from || ::madvise(block + from, to - from, MADV_POPULATE_WRITE) == 0;
}

}  // namespace

void RecordTable::FreeBlock::operator()(std::byte* p) const {
    if (!p) return;
    if (size >= kMappedBlock) ::munmap(p, size);
    else std::free(p);
}

void* RecordTable::carve(std::size_t bytes, bool wholeBlock) {
    bytes = (bytes + alignof(CMVXData) - 1) & ~(alignof(CMVXData) - 1);
    if (blocks_.empty() || blocks_.back().size - used_ < bytes) {
        std::size_t size = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
        if (size < bytes) size = bytes;
        Block b{std::unique_ptr<std::byte, FreeBlock>(newBlock(size), FreeBlock{size}), size};
        if (!b.bytes) return nullptr;
        try {
            blocks_.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        used_ = 0;
    }
    Block& b = blocks_.back();
    void* p = b.bytes.get() + used_;
    used_ += bytes;
    if (b.size >= kMappedBlock && used_ > b.present) {
        const std::size_t to = wholeBlock ? b.size : std::min(b.size, used_ + kPresentStep);
        b.present = makePresent(b.bytes.get(), b.present, to) ? to : b.size;
    }
    return p;
}

CMVXData* RecordTable::allocate(int index, int valueCount, bool zeroValues) {
    if (index < 0 || index >= kMaxRecords) return nullptr;
    auto i = static_cast<std::size_t>(index);
    try {
        if (i >= slots_.size()) slots_.resize(i + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (slots_[i]) ++edits_;
    destroy(slots_[i]);
    slots_[i] = nullptr;
    if (valueCount < 0) return nullptr;
    const std::size_t valueBytes = sizeof(float) * static_cast<std::size_t>(valueCount > 0 ? valueCount : 1);
    void* mem = carve(sizeof(CMVXData) + valueBytes, !zeroValues);
    if (!mem) return nullptr;
    auto* rec = new (mem) CMVXData();
    rec->inTable_ = 1;
    rec->values_ = rec->inlineValues();
    if (zeroValues) std::memset(rec->values_, 0, valueBytes);
    rec->valueCount_ = valueCount;
    slots_[i] = rec;
    return rec;
}

void RecordTable::release(int index) {
    ++edits_;
    if (index >= 0 && index < static_cast<int>(slots_.size())) {
        destroy(slots_[static_cast<std::size_t>(index)]);
        slots_[static_cast<std::size_t>(index)] = nullptr;
    }
}

bool RecordTable::insertSlots(int index, int count) {
    ++edits_;
    if (index < 0 || count < 0 || index > kMaxRecords || count > kMaxRecords - index) return false;
    auto i = static_cast<std::size_t>(index);
    try {
        if (i > slots_.size()) slots_.resize(i, nullptr);
        if (slots_.size() + static_cast<std::size_t>(count) > static_cast<std::size_t>(kMaxRecords)) return false;
        const std::size_t oldSize = slots_.size();
        slots_.resize(oldSize + static_cast<std::size_t>(count), nullptr);
        // Only the pointers move; the vacated slots are left empty.
        std::move_backward(slots_.begin() + static_cast<std::ptrdiff_t>(i),
                           slots_.begin() + static_cast<std::ptrdiff_t>(oldSize), slots_.end());
        std::fill(slots_.begin() + static_cast<std::ptrdiff_t>(i),
                  slots_.begin() + static_cast<std::ptrdiff_t>(i) + count, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::unique_ptr<CMVXData> RecordTable::take(int index) {
    ++edits_;
    CMVXData* rec = at(index);
    if (!rec) return nullptr;
    slots_[static_cast<std::size_t>(index)] = nullptr;
    if (!rec->inTable_) {
        g_tableRecordBlocks.fetch_sub(1, std::memory_order_relaxed);
        return std::unique_ptr<CMVXData>(rec);
    }
    // A record of the table's own storage leaves as a record of its own.
    std::unique_ptr<CMVXData> out(new (std::nothrow) CMVXData());
    if (!out || !out->AllocateValues(rec->valueCount_)) {
        destroy(rec);
        return nullptr;
    }
    if (rec->valueCount_ > 0)
        std::memcpy(out->values_, rec->values_, sizeof(float) * static_cast<std::size_t>(rec->valueCount_));
    std::memcpy(out->SubstrateText, rec->SubstrateText, sizeof out->SubstrateText);
    std::memcpy(out->LotText, rec->LotText, sizeof out->LotText);
    out->TimeStamp = rec->TimeStamp;
    out->ElapsedSeconds = rec->ElapsedSeconds;
    std::copy(std::begin(rec->SplitElapsed), std::end(rec->SplitElapsed), std::begin(out->SplitElapsed));
    out->HostPressure = rec->HostPressure;
    out->ReferenceRatio = rec->ReferenceRatio;
    out->StepNumber = rec->StepNumber;
    if (rec->calc_) {
        out->calc_ = std::move(rec->calc_);
        rec->noteHeapBlock(-1);
    }
    destroy(rec);
    return out;
}

bool RecordTable::put(int index, std::unique_ptr<CMVXData> record) {
    ++edits_;
    if (index < 0 || index >= kMaxRecords) return false;
    auto i = static_cast<std::size_t>(index);
    try {
        if (i >= slots_.size()) slots_.resize(i + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    destroy(slots_[i]);
    slots_[i] = nullptr;
    if (!record) return true;
    CMVXData* rec = record.release();
    g_tableRecordBlocks.fetch_add(1, std::memory_order_relaxed);
    slots_[i] = rec;
    return true;
}

bool RecordTable::moveAllFrom(RecordTable& from, int count, int index) {
    if (&from == this || count < 0 || count > from.slotsInUse()) return false;
    ++edits_;
    ++from.edits_;
    try {
        blocks_.reserve(blocks_.size() + from.blocks_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!insertSlots(index, count)) return false;
    const auto at = static_cast<std::size_t>(index);
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
        slots_[at + j] = from.slots_[j];
        from.slots_[j] = nullptr;
    }
    for (CMVXData* rec : from.slots_) destroy(rec);
    from.slots_.clear();
    from.slots_.shrink_to_fit();
    // The moved records live in `from`'s blocks, which become this table's.
    // They go before the block new records are carved from, so carving
    // goes on where it was; a table with no block of its own carves on
    // behind `from`'s last record.
    if (blocks_.empty()) {
        used_ = from.used_;
        blocks_.insert(blocks_.end(), std::make_move_iterator(from.blocks_.begin()),
                       std::make_move_iterator(from.blocks_.end()));
    } else {
        blocks_.insert(blocks_.end() - 1, std::make_move_iterator(from.blocks_.begin()),
                       std::make_move_iterator(from.blocks_.end()));
    }
    from.blocks_.clear();
    from.blocks_.shrink_to_fit();
    from.used_ = 0;
    return true;
}

void RecordTable::clear() {
    ++edits_;
    // Records that hold nothing on the heap need no visit: their storage
    // goes with the blocks.
    if (g_tableRecordBlocks.load(std::memory_order_relaxed) != 0)
        for (CMVXData* rec : slots_) destroy(rec);
    slots_.clear();
    slots_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    used_ = 0;
}

}  // namespace doc
