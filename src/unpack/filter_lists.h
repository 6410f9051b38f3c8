// unpack/filter_lists.h - the filters of a solid stream and the runs that wait for their stretch.
//
// A filter record either defines a filter (its program code comes along) or reuses a known one;
// each record adds one run over a window stretch. The decoder's write-out places a finished
// stretch at machine address 0 and asks for the run; the run's output then replaces the stretch.
//
// Invariants: the machine memory and the code buffer are allocated once, with the first record,
// and kept; the lists grow only through the out-of-memory path of the error report. A run exists
// only for a record that was read completely: a rejected record leaves the lists as they were, so
// nothing half-made ever runs. Runs keep the order of their records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"
#include "unpack/filter_vm.h"

struct KnownFilter {
    FilterProgram program;  // shared by every run of the filter
    uint32_t execCount;     // records that reused the filter after the one that defined it
    uint32_t lastBlockLength;
};

struct FilterRun {
    uint32_t stretchStart;  // window position
    uint32_t stretchLength;
    uint32_t execCount;
    // The stretch lies in the window's next cycle: the next write-out passes over the run once.
    bool skipOnce;
    KnownFilter* filter;
    uint32_t initialRegisters[FILTER_RECORD_REGISTERS];
    // The fixed globals and the user data, as far as they are placed in the global area.
    GrowableArray<uint8_t> globalData;
};

// Where a run left its output in the machine memory.
struct FilterOutput {
    uint32_t address;
    uint32_t length;
};

class FilterLists {
public:
    FilterLists() = default;
    ~FilterLists() { Destroy(); }
    FilterLists(const FilterLists&) = delete;
    FilterLists& operator=(const FilterLists&) = delete;

    // Reads one record (flags and its bytes) and adds its run. writePos and flushedPos are the
    // decoder's; the record's start offset counts from writePos. False: the record is rejected
    // and the entry's decoding stops.
    bool AddFilter(int flags, const uint8_t* record, uint32_t sizeBytes, uint32_t writePos,
                   uint32_t flushedPos);
    // Forgets every known filter and pending run.
    void ResetFilters();
    // ResetFilters, and the memory is freed as well.
    void Destroy();

    // Pending runs, in record order; an empty slot is null.
    size_t SlotCount() const { return pendingRuns.Size(); }
    FilterRun* Slot(size_t index) const { return pendingRuns[index]; }
    void ClearSkipOnceFrom(size_t firstSlot);

    // The machine memory, where the caller places a stretch at address 0 before RunFilter.
    uint8_t* Memory() const { return vm.Memory(); }
    // Runs the run of `slot` over the stretch at address 0, empties the slot and returns where the
    // output lies. writtenSize: bytes of the entry handed out before the stretch.
    FilterOutput RunFilter(size_t slot, int64_t writtenSize);

private:
    void PrepareFilterProgram(uint32_t codeLength, FilterProgram* program);

    FilterVm vm;
    HeapOwner<uint8_t> codeBytes;  // the code of a new filter, byte-aligned for its checks
    GrowableArray<KnownFilter*> knownFilters;
    uint32_t lastFilterIndex = 0;
    GrowableArray<FilterRun*> pendingRuns;
};
