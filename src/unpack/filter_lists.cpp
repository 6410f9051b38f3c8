// unpack/filter_lists.cpp - filter records into known filters and pending runs; running a run.
#include "unpack/filter_lists.h"

#include <cstring>
#include <new>

#include "crypt/byte_order.h"
#include "crypt/crc32.h"
#include "unpack/filter_record.h"
#include "unpack/lz_format.h"

namespace {

// Objects with owning members live on the engine's heap; exhaustion is the out-of-memory path.
template <typename T>
T* NewOrDie() {
    // The object is built by placement new in a block from ReallocOrDie and must be released
    // through DeleteObject, never delete; value-initialisation with T() starts the plain fields,
    // such as a KnownFilter's execCount and lastBlockLength, at 0.
    return new (ReallocOrDie(nullptr, 1, sizeof(T))) T();
}

template <typename T>
void DeleteObject(T* object) {
    if (object == nullptr) return;
    object->~T();
    MemFree(object);
}

}  // namespace

// Runs are deleted before the filters because each run points at its KnownFilter; lastFilterIndex
// returns to 0 so the next record's index is judged against an empty list.
void FilterLists::ResetFilters() {
    for (size_t i = 0; i < pendingRuns.Size(); i++)
        DeleteObject(pendingRuns[i]);
    pendingRuns.Clear();
    for (size_t i = 0; i < knownFilters.Size(); i++)
        DeleteObject(knownFilters[i]);
    knownFilters.Clear();
    lastFilterIndex = 0;
}

// After ResetFilters has emptied the lists, Reset gives back their storage, and the code buffer
// and machine memory go too.
void FilterLists::Destroy() {
    ResetFilters();
    pendingRuns.Reset();
    knownFilters.Reset();
    codeBytes.Reset();
    vm.Free();
}

// The first code byte must equal the XOR of all the others: for code 05 01 04, 01 ^ 04 = 05
// passes. A mismatch gets the return-only program. Otherwise a length and CRC-32 match picks a
// native standard filter, and anything else is parsed as machine code.
void FilterLists::PrepareFilterProgram(uint32_t codeLength, FilterProgram* program) {
    const uint8_t* code = codeBytes.Get();
    uint8_t check = 0;
    for (uint32_t i = 1; i < codeLength; i++)
        check ^= code[i];
    if (check != code[0]) {
        PrepareReturnProgram(program);
        return;
    }
    uint32_t crc = ~Crc32Update(CRC32_INIT, code, codeLength);
    for (const StandardFilterCode& standard : STANDARD_FILTER_CODES) {
        if (standard.codeLength == codeLength && standard.codeCrc32 == crc) {
            PrepareStandardProgram(standard.type, program);
            return;
        }
    }
    PrepareProgram(code, codeLength, program);
}

bool FilterLists::AddFilter(int flags, const uint8_t* record, uint32_t sizeBytes, uint32_t writePos,
                            uint32_t flushedPos) {
    // Both buffers are set up before parsing, so even a record that is then rejected leaves them
    // allocated.
    vm.Allocate();
    if (!codeBytes) codeBytes = HeapOwner<uint8_t>::AllocateOrDie(FILTER_RECORD_READ_LIMIT);

    FilterRecord r;
    // The parser is given the known filter count and the last index so it can resolve which filter
    // the record names; a false return leaves every list untouched.
    if (!ParseFilterRecord(flags, record, sizeBytes, static_cast<uint32_t>(knownFilters.Size()),
                           lastFilterIndex, &r)) {
        return false;
    }
    // The reader is bounded to at most FILTER_RECORD_READ_LIMIT bytes, so reading past them yields
    // zero bits instead of touching memory.
    uint32_t lookedAt = sizeBytes < FILTER_RECORD_READ_LIMIT ? sizeBytes : FILTER_RECORD_READ_LIMIT;
    BitReader in;
    in.Attach(record, lookedAt);
    static_assert(FILTER_CODE_PARSE_LIMIT == FILTER_RECORD_READ_LIMIT, "code fits the buffer");
    // The parser checked that the code lies inside the bytes looked at.
    if (r.isNewFilter) {
        // The code need not start on a byte boundary in the record, so it is taken 8 bits at a
        // time from its bit offset.
        in.Seek(r.codeBitOffset);
        for (uint32_t i = 0; i < r.codeLength; i++)
            codeBytes.Get()[i] = static_cast<uint8_t>(in.ReadBits(8));
    }

    if (r.resetFilters) ResetFilters();
    KnownFilter* filter;
    if (r.isNewFilter) {
        filter = NewOrDie<KnownFilter>();
        knownFilters.Push(filter);
        PrepareFilterProgram(r.codeLength, &filter->program);
    } else {
        filter = knownFilters[r.filterIndex];
        // Only reuse counts: a new filter keeps execCount 0 from NewOrDie.
        filter->execCount++;
    }
    lastFilterIndex = r.filterIndex;

    // Runs keep their order; the slots emptied by earlier write-outs go.
    size_t live = 0;
    // Slots emptied by RunFilter are squeezed out in place, keeping record order, before the new
    // run is appended.
    for (size_t i = 0; i < pendingRuns.Size(); i++) {
        if (pendingRuns[i] != nullptr) pendingRuns[live++] = pendingRuns[i];
    }
    pendingRuns.Resize(live);
    FilterRun* run = NewOrDie<FilterRun>();
    pendingRuns.Push(run);

    writePos &= WINDOW_MASK;
    run->filter = filter;
    run->execCount = filter->execCount;
    run->stretchStart = (writePos + r.startOffset) & WINDOW_MASK;
    // A record without a block length repeats the filter's previous one; for a new filter that is
    // 0.
    run->stretchLength = r.hasBlockLength ? r.blockLength : filter->lastBlockLength;
    // Between the write position and the bytes not yet handed out of the previous cycle.
    run->skipOnce =
        flushedPos != writePos && ((flushedPos - writePos) & WINDOW_MASK) <= r.startOffset;
    // In the skipOnce test above, writePos 100, flushedPos 150 and startOffset 80 give a distance
    // of 50, which is at most 80, so the run is passed over once.
    filter->lastBlockLength = run->stretchLength;

    uint32_t* regs = run->initialRegisters;
    // Registers start at zero, take the defaults, and then the record's values wherever
    // registerMask has a bit: mask 0x05 overrides R0 and R2.
    memset(regs, 0, sizeof run->initialRegisters);
    regs[REGISTER_GLOBALS] = GLOBAL_AREA;
    regs[REGISTER_BLOCK_LENGTH] = run->stretchLength;
    regs[REGISTER_EXEC_COUNT] = run->execCount;
    for (int i = 0; i < FILTER_RECORD_REGISTERS; i++) {
        if (r.registerMask & (1 << i)) regs[i] = r.registers[i];
    }

    // Only what fits the global area is ever placed in memory.
    uint32_t globalSize = FIXED_GLOBALS_SIZE + r.userDataLength;
    // With 0x40 fixed bytes, at most 0x1FC0 bytes of user data are kept.
    if (globalSize > GLOBAL_AREA_SIZE) globalSize = GLOBAL_AREA_SIZE;
    run->globalData.Resize(globalSize);
    uint8_t* globals = run->globalData.Data();
    for (int i = 0; i < FILTER_RECORD_REGISTERS; i++)
        StoreLe32(globals + GLOBAL_REGISTERS + 4 * i, regs[i]);
    StoreLe32(globals + GLOBAL_BLOCK_LENGTH, run->stretchLength);
    StoreLe32(globals + GLOBAL_EXEC_COUNT, run->execCount);
    if (r.userDataLength > 0) {
        in.Seek(r.userDataBitOffset);
        for (uint32_t i = FIXED_GLOBALS_SIZE; i < globalSize; i++)
            globals[i] = static_cast<uint8_t>(in.ReadBits(8));
    }
    return true;
}

void FilterLists::ClearSkipOnceFrom(size_t firstSlot) {
    for (size_t i = firstSlot; i < pendingRuns.Size(); i++) {
        if (pendingRuns[i] != nullptr) pendingRuns[i]->skipOnce = false;
    }
}

FilterOutput FilterLists::RunFilter(size_t slot, int64_t writtenSize) {
    FilterRun* run = pendingRuns[slot];
    KVO_ASSERT(run != nullptr);
    uint8_t* mem = vm.Memory();
    uint8_t* globals = mem + GLOBAL_AREA;

    uint64_t written = static_cast<uint64_t>(writtenSize);
    // R6 gets the low 32 bits of the bytes written only now, when the run executes; both 32-bit
    // halves also go into the globals.
    run->initialRegisters[REGISTER_FILE_OFFSET] = static_cast<uint32_t>(written);
    uint32_t globalSize = static_cast<uint32_t>(run->globalData.Size());
    memcpy(globals, run->globalData.Data(), globalSize);
    StoreLe32(globals + GLOBAL_WRITTEN_LOW, static_cast<uint32_t>(written));
    StoreLe32(globals + GLOBAL_WRITTEN_HIGH, static_cast<uint32_t>(written >> 32));
    // Static data of 8 KiB or more never come along.
    const GrowableArray<uint8_t>& staticData = run->filter->program.staticData;
    // Static data follows the globals, cut to the room left in the 8 KiB area.
    if (!staticData.Empty() && staticData.Size() < GLOBAL_AREA_SIZE) {
        size_t room = GLOBAL_AREA_SIZE - globalSize;
        memcpy(globals + globalSize, staticData.Data(),
               staticData.Size() < room ? staticData.Size() : room);
    }

    FilterProgram& program = run->filter->program;
    if (!vm.Execute(program, run->initialRegisters)) {
        // A program that spent its budget once is not run again: later runs return at once.
        VmCommand ret = {};
        ret.opcode = VM_RET;
        // The program is shared by every run of the filter, so this one RET makes all of its later
        // runs do nothing.
        program.commands[0] = ret;
    }

    FilterOutput out;
    // Both values are masked, and an output reaching past memory becomes empty: address 0x3F000
    // with length 0x2000 ends at 0x41000, so both become 0.
    out.address = LoadLe32(globals + GLOBAL_OUTPUT_ADDRESS) & FILTER_MEMORY_MASK;
    out.length = LoadLe32(globals + GLOBAL_BLOCK_LENGTH) & FILTER_MEMORY_MASK;
    if (out.address + out.length >= FILTER_MEMORY_SIZE) out.address = out.length = 0;

    // The slot stays null until the next AddFilter compacts the list.
    DeleteObject(run);
    pendingRuns[slot] = nullptr;
    return out;
}
