#pragma once
// One time-stamped measurement record and the growable table that holds the
// records of a document.
//
// Memory matters here: a document may hold millions of records, so a record
// keeps its fixed fields inline and allocates its values in one block; the
// 100 calculated values exist only once something was written into them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace doc {

class RecordTable;

inline constexpr int kMaxRecords = 5184000;       // capacity of a record table
inline constexpr int kMaxLiveRecords = 300000;    // records of one running measurement
inline constexpr int kCalcValueCount = 100;
inline constexpr int kSubstrateTextSize = 17;
inline constexpr int kLotTextSize = 31;
inline constexpr int kSplitKinds = 4;             // lot, substrate, hour, date

}  // namespace doc

class CMVXData {
public:
    CMVXData() = default;
    ~CMVXData();
    CMVXData(const CMVXData&) = delete;
    CMVXData& operator=(const CMVXData&) = delete;

    // Allocates `count` values (zeroed). False for a negative count or when
    // memory is exhausted; the record then holds no values.
    bool AllocateValues(int count);

    float* Values() { return values_; }
    const float* Values() const { return values_; }
    int ValueCount() const { return valueCount_; }
    float Value(int i) const { return (i >= 0 && i < valueCount_) ? values_[i] : 0.0f; }

    // Calculated values 1..100 (index 0..99). Reading a record that never had
    // any gives zeros; writing allocates the block on first use.
    float CalcValue(int i) const { return (calc_ && i >= 0 && i < doc::kCalcValueCount) ? calc_[i] : 0.0f; }
    void SetCalcValue(int i, float v);
    bool HasCalcValues() const { return calc_ != nullptr; }
    // The calculated values 1..100 as a block (null when the record has none).
    const float* CalcValues() const { return calc_.get(); }
    // Raw 32-bit words of the calculated values (the file stores them raw).
    std::uint32_t CalcWord(int i) const;
    void SetCalcWord(int i, std::uint32_t w);
    void ClearCalcValues();

    void Clear();  // texts empty, numbers zero, calculated values dropped

    char SubstrateText[doc::kSubstrateTextSize] = {};
    char LotText[doc::kLotTextSize] = {};
    std::int64_t TimeStamp = 0;
    double ElapsedSeconds = 0.0;
    double SplitElapsed[doc::kSplitKinds] = {};  // since the lot, substrate, hour, date file opened
    float HostPressure = 0.0f;              // plant total pressure (Remote mode), else 0
    float ReferenceRatio = 0.0f;
    std::int32_t StepNumber = 0;

    // Elapsed seconds of a split kind: 0 the measurement, 1..4 the split files.
    double ElapsedOfKind(int kind) const;

private:
    friend class doc::RecordTable;
    // A record of a table keeps its values right behind itself, in the
    // table's storage; any other block is the record's own.
    std::int32_t valueCount_ : 31 = 0;
    // Made by a table. Such a record counts the heap blocks it holds, so a
    // table can tell whether freeing its storage needs to visit every record.
    std::uint32_t inTable_ : 1 = 0;
    float* values_ = nullptr;
    std::unique_ptr<float[]> calc_;

    float* inlineValues() { return reinterpret_cast<float*>(this + 1); }
    bool ownsValues() { return values_ && values_ != inlineValues(); }
    void releaseValues();
    void noteHeapBlock(int delta);
    bool allocateCalc();
};

namespace doc {

// Record pointers of a document, slots 0..kMaxRecords-1. The table grows as
// slots are used; nothing is reserved up front.
//
// A document may hold millions of records: each record and its values are
// carved, one after the other, out of large blocks of the table, so a record
// costs its bytes and a slot pointer, without a heap block (and its
// bookkeeping) per record and per value array. A released record's bytes are
// given back when the whole table is.
class RecordTable {
public:
    RecordTable() = default;
    ~RecordTable();
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    CMVXData* operator[](int index) const { return at(index); }
    CMVXData* at(int index) const {
        return (index >= 0 && index < static_cast<int>(slots_.size())) ? slots_[static_cast<std::size_t>(index)]
                                                                        : nullptr;
    }
    // Creates a fresh record in `index` (releasing what the slot held) with
    // `valueCount` values. Null when the index is outside the table, the
    // count is negative or memory is exhausted (the slot is then empty).
    CMVXData* allocate(int index, int valueCount) { return allocate(index, valueCount, true); }
    // The same, with the values left as they come when the caller fills
    // every one of them at once (the file reader).
    CMVXData* allocateForFilling(int index, int valueCount) { return allocate(index, valueCount, false); }
    void release(int index);
    void clear();
    // Slots currently backed by storage (not the record count).
    int slotsInUse() const { return static_cast<int>(slots_.size()); }

    // Moving whole records between tables and positions (combining files):
    // Inserts `count` empty slots before `index`; the records from `index`
    // on move up by `count`. False (nothing changed) when the table would
    // pass its capacity or memory is exhausted.
    bool insertSlots(int index, int count);
    // Takes the record out of `index` (the slot is left empty). A record of
    // the table's own storage comes out as a record of its own, with
    // everything it held; null only when memory is exhausted.
    std::unique_ptr<CMVXData> take(int index);
    // Puts `record` into `index` (releasing what the slot held); false
    // outside the table. The table holds it as it is, on the heap.
    bool put(int index, std::unique_ptr<CMVXData> record);
    // Moves records 0..count-1 of `from` in before `index` (the records from
    // `index` on move up by `count`) together with the storage they live in,
    // so no record is copied. Whatever else `from` held is released and
    // `from` is left empty. False (both tables unchanged) for a count beyond
    // `from`'s slots, when this table would pass its capacity or when memory
    // is exhausted.
    bool moveAllFrom(RecordTable& from, int count, int index);
    static constexpr int capacity() { return kMaxRecords; }
    // Grows with every change to records already in the table (replaced,
    // released, moved, cleared, their values changed in place); filling an
    // empty slot leaves it as it is, so a reader can tell records appended
    // from records changed.
    std::uint64_t edits() const { return edits_; }
    // Notes that values of records already in the table were changed where
    // they are (a background subtraction and its undoing).
    void valuesChanged() { ++edits_; }

private:
    struct FreeBlock {
        std::size_t size = 0;
        void operator()(std::byte* p) const;
    };
    struct Block {
        std::unique_ptr<std::byte, FreeBlock> bytes;
        std::size_t size = 0;
        std::size_t present = 0;  // bytes of a mapped block made present so far
    };
    std::vector<CMVXData*> slots_;
    std::vector<Block> blocks_;
    std::size_t used_ = 0;  // bytes taken of the last block
    std::uint64_t edits_ = 0;

    // `wholeBlock`: the caller fills records in bulk, so a new block's pages
    // may all be made present at once.
    void* carve(std::size_t bytes, bool wholeBlock);
    static void destroy(CMVXData* rec);
    CMVXData* allocate(int index, int valueCount, bool zeroValues);
};

}  // namespace doc
