// driver/module_runtime.cpp - the run-time pieces the module defines itself instead of taking
// them from the toolchain: the binder of its delay-loaded imports, and operator new and delete.
//
// The toolchain's binder handles what the module never asks of it (bound imports, unloading,
// notification and failure hooks), and it and the toolchain's operator delete were the last code
// in the module with unwind tables: 2.4 KiB of the module with them, a few hundred bytes here.
#include <windows.h>

#include "platform/fault_report.h"
#include "platform/memory.h"
#include "ui/win32/system_libraries.h"

namespace {

// The descriptor that a delay-load import library (cmake/delay_import_library.cmake) makes for
// its DLL; every field is an offset from the start of the image.
struct DelayImportDescriptor {
    DWORD attributes;
    DWORD nameOffset;
    DWORD handleOffset;
    DWORD addressTableOffset;
    DWORD nameTableOffset;
    DWORD boundTableOffset;
    DWORD unloadTableOffset;
    DWORD timeStamp;
};

}  // namespace

extern "C" IMAGE_DOS_HEADER __ImageBase;

// The stub of a delay-loaded function calls this on the function's first call, with the slot of
// the address table that the stub jumps through: loads the DLL from the system folder once, puts
// the function's address into the slot, so that later calls go straight to it, and returns it.
// Without the DLL or the function the module cannot go on: the run ends with the fatal exit code
// at once, because a message would need the window library that may be the one missing.
extern "C" FARPROC WINAPI __delayLoadHelper2(const DelayImportDescriptor* descriptor,
                                             FARPROC* slot) {
    char* const image = reinterpret_cast<char*>(&__ImageBase);
    HMODULE* const library = reinterpret_cast<HMODULE*>(image + descriptor->handleOffset);
    if (*library == nullptr) *library = LoadSystemLibrary(image + descriptor->nameOffset);
    const FARPROC* const table = reinterpret_cast<FARPROC*>(image + descriptor->addressTableOffset);
    // The libraries import every function by name: the entry points at a 16-bit hint and the name.
    const DWORD nameEntry =
        reinterpret_cast<const DWORD*>(image + descriptor->nameTableOffset)[slot - table];
    const char* const name = image + nameEntry + sizeof(WORD);
    const FARPROC function = *library != nullptr ? GetProcAddress(*library, name) : nullptr;
    if (function == nullptr) ExitProcess(static_cast<UINT>(ExitCode::Fatal));
    *slot = function;
    return function;
}

// Every heap block of the module comes from the process heap, these included; nothing the module
// runs allocates with new, and only the deleting destructors of classes with virtual destructors
// name delete.
void* operator new(size_t sizeBytes) {
    void* block = MemAlloc(sizeBytes);
    if (block == nullptr) ReportOutOfMemory();
    return block;
}

void operator delete(void* block) noexcept {
    MemFree(block);
}

void operator delete(void* block, size_t) noexcept {
    MemFree(block);
}
