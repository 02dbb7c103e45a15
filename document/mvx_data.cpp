#include "document/mvx_data.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace doc;

bool CMVXData::AllocateValues(int count) {
    values_.reset();
    valueCount_ = 0;
    if (count < 0) return false;
    float* p = new (std::nothrow) float[count > 0 ? count : 1]();
    if (!p) return false;
    values_.reset(p);
    valueCount_ = count;
    return true;
}

void CMVXData::SetCalcValue(int i, float v) {
    if (i < 0 || i >= kCalcValueCount) return;
    if (!calc_) {
        if (v == 0.0f) return;  // still all zero: nothing to keep
        calc_.reset(new (std::nothrow) float[kCalcValueCount]());
        if (!calc_) return;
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
    if (!calc_) {
        calc_.reset(new (std::nothrow) float[kCalcValueCount]());
        if (!calc_) return;
    }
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
    calc_.reset();
}

double CMVXData::ElapsedOfKind(int kind) const {
    if (kind >= 1 && kind <= kSplitKinds) return SplitElapsed[kind - 1];
    return ElapsedSeconds;
}

namespace doc {

CMVXData* RecordTable::at(int index) const {
    if (index < 0 || index >= static_cast<int>(slots_.size())) return nullptr;
    return slots_[static_cast<std::size_t>(index)].get();
}

CMVXData* RecordTable::allocate(int index, int valueCount) {
    if (index < 0 || index >= kMaxRecords) return nullptr;
    auto i = static_cast<std::size_t>(index);
    try {
        if (i >= slots_.size()) slots_.resize(i + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    slots_[i].reset();
    auto* rec = new (std::nothrow) CMVXData();
    if (!rec) return nullptr;
    std::unique_ptr<CMVXData> holder(rec);
    if (!holder->AllocateValues(valueCount)) return nullptr;
    slots_[i] = std::move(holder);
    return rec;
}

void RecordTable::release(int index) {
    if (index >= 0 && index < static_cast<int>(slots_.size())) slots_[static_cast<std::size_t>(index)].reset();
}

void RecordTable::releaseUpTo(int lastIndex) {
    int end = lastIndex + 1;
    if (end > static_cast<int>(slots_.size())) end = static_cast<int>(slots_.size());
    for (int i = 0; i < end; ++i) slots_[static_cast<std::size_t>(i)].reset();
    // Give the pointer storage back once nothing beyond remains in use.
    bool anyLeft = false;
    for (std::size_t i = static_cast<std::size_t>(end > 0 ? end : 0); i < slots_.size(); ++i)
        if (slots_[i]) { anyLeft = true; break; }
    if (!anyLeft) {
        slots_.clear();
        slots_.shrink_to_fit();
    }
}

bool RecordTable::insertSlots(int index, int count) {
    if (index < 0 || count < 0 || index > kMaxRecords || count > kMaxRecords - index) return false;
    auto i = static_cast<std::size_t>(index);
    try {
        if (i > slots_.size()) slots_.resize(i);
        if (slots_.size() + static_cast<std::size_t>(count) > static_cast<std::size_t>(kMaxRecords)) return false;
        const std::size_t oldSize = slots_.size();
        slots_.resize(oldSize + static_cast<std::size_t>(count));
        // Only the pointers move; the vacated slots are left empty.
        std::move_backward(slots_.begin() + static_cast<std::ptrdiff_t>(i),
                           slots_.begin() + static_cast<std::ptrdiff_t>(oldSize), slots_.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::unique_ptr<CMVXData> RecordTable::take(int index) {
    if (index < 0 || index >= static_cast<int>(slots_.size())) return nullptr;
    return std::move(slots_[static_cast<std::size_t>(index)]);
}

bool RecordTable::put(int index, std::unique_ptr<CMVXData> record) {
    if (index < 0 || index >= kMaxRecords) return false;
    auto i = static_cast<std::size_t>(index);
    try {
        if (i >= slots_.size()) slots_.resize(i + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    slots_[i] = std::move(record);
    return true;
}

void RecordTable::clear() {
    slots_.clear();
    slots_.shrink_to_fit();
}

}  // namespace doc
