// platform/disk_file.cpp - DiskFile, the table of open files and PositionBookmark.
#include "platform/disk_file.h"

#include "platform/fault_report.h"
#include "platform/file_system.h"
#include "platform/native_file.h"
#include "platform/text.h"

namespace {

// Every file from a successful Open or Create until it is closed. Zero at program start.
DiskFile* openFileTable[OPEN_FILE_SLOTS];
// Non-zero while CloseAllOpenFiles runs: a failed close then keeps its slot, to be counted.
int closeAllDepth;

}  // namespace

DiskFile::DiskFile() {
    name[0] = 0;
    wideName[0] = 0;
}

DiskFile::~DiskFile() {
    // A created file is first handed to CloseAndDelete. When removeIfIncomplete is clear, that
    // returns false and leaves the file open, so the second check closes it.
    if (IsOpen() && createdHere) CloseAndDelete();
    if (IsOpen()) Close();
    // A file whose close failed during CloseAllOpenFiles may still hold its slot.
    Unregister();
}

void DiskFile::StoreNames(const char* fileName, const WideChar* wideFileName) {
    // The narrow name comes from fileName, or else is converted from the wide name, or else is
    // empty. Both copies are bounded to PATH_LIMIT.
    if (wideFileName != nullptr) {
        WideCopyBounded(wideName, wideFileName, PATH_LIMIT);
    } else {
        wideName[0] = 0;
    }
    if (fileName != nullptr) {
        TextCopyBounded(name, fileName, PATH_LIMIT);
    } else if (wideFileName != nullptr) {
        WideToAnsi(wideFileName, name, PATH_LIMIT);
    } else {
        name[0] = 0;
    }
}

void DiskFile::Register() {
    // The first pass stops a file that is opened again from taking a second slot.
    for (DiskFile*& slot : openFileTable) {
        if (slot == this) return;
    }
    // With every slot taken the file works but CloseAllOpenFiles will not see it.
    for (DiskFile*& slot : openFileTable) {
        if (slot == nullptr) {
            slot = this;
            return;
        }
    }
}

void DiskFile::Unregister() {
    for (DiskFile*& slot : openFileTable) {
        if (slot == this) slot = nullptr;
    }
}

bool DiskFile::Open(const char* fileName, const WideChar* wideFileName, bool forWrite,
                    bool writeSharing) {
    // createdHere is cleared before the handle is checked, so even a failed Open makes the object
    // no longer count as created here.
    intptr_t opened =
        NativeOpen(fileName, wideFileName, forWrite, writeSharing || allowWriteSharing);
    createdHere = false;
    if (opened == NO_FILE_HANDLE) return false;
    handle = opened;
    StoreNames(fileName, wideFileName);
    Register();
    return true;
}

bool DiskFile::OpenOrReport(const char* fileName, const WideChar* wideFileName) {
    if (Open(fileName, wideFileName)) return true;
    // A null narrow name is reported as an empty string.
    ReportOpenError(fileName != nullptr ? fileName : "");
    return false;
}

bool DiskFile::Create(const char* fileName, const WideChar* wideFileName, bool mustBeNew) {
    // Unlike Open, the handle and names are overwritten before the check, so a failed Create
    // leaves the object closed under the new names, which CreateOrReport then reports.
    handle = NativeCreate(fileName, wideFileName, mustBeNew);
    createdHere = true;
    StoreNames(fileName, wideFileName);
    if (handle == NO_FILE_HANDLE) return false;
    Register();
    return true;
}

bool DiskFile::CreateOrReport(const char* fileName, const WideChar* wideFileName) {
    if (Create(fileName, wideFileName)) return true;
    ReportCreateError(name);
    return false;
}

bool DiskFile::Close() {
    bool closed = true;
    if (handle != NO_FILE_HANDLE) {
        closed = NativeClose(handle);
        // While CloseAllOpenFiles runs, a failed close keeps its slot so that loop counts it. The
        // handle is dropped either way.
        if (closed || closeAllDepth == 0) Unregister();
        handle = NO_FILE_HANDLE;
    }
    // Counted even when no handle was open. Any Close call therefore stops a PositionBookmark made
    // before it from seeking back.
    timesClosed++;
    if (!closed && reportErrors) ReportCloseError(name);
    return closed;
}

bool DiskFile::CloseAndDelete() {
    // With removeIfIncomplete clear, nothing is closed or deleted, and the false result tells
    // CloseAllOpenFiles the slot is not done.
    if (!removeIfIncomplete) return false;
    if (IsOpen()) Close();
    return DeleteByName(name, wideName);
}

int DiskFile::Read(void* buffer, int count) {
    int got = ReadOnce(buffer, count);
    if (got != -1 || !reportErrors) return got;
    ReportReadError(name);
}

int DiskFile::ReadOnce(void* buffer, int count) {
    int got = NativeRead(handle, buffer, count);
    // A device or pipe may refuse a large read. It is retried with DEVICE_READ_LIMIT bytes, so the
    // caller sees a short read.
    if (got == -1 && count > DEVICE_READ_LIMIT && IsCharDeviceOrPipe()) {
        return ReadOnce(buffer, DEVICE_READ_LIMIT);
    }
    return got;
}

void DiskFile::Write(const void* buffer, int count) {
    if (count <= 0) return;
    for (;;) {
        int written = 0;
        if (NativeWrite(handle, buffer, count, &written) || !reportErrors) return;
        // If the retry is declined, ReportWriteError takes over; otherwise the loop writes the
        // whole buffer again.
        if (!AskRetryWrite(name)) ReportWriteError(name);
        // Part of the buffer may be on disk already; the retry writes all of it at the same place.
        if (written > 0 && written < count) Seek(Tell() - written, SeekOrigin::BEGIN);
    }
}

bool DiskFile::Seek(int64_t offset, SeekOrigin origin) {
    if (!IsOpen()) return true;
    // A negative offset from CURRENT or END is made absolute: Seek(-4, END) on a 100-byte file
    // becomes Seek(96, BEGIN). A result still below 0 fails without NativeSeek being called.
    if (offset < 0 && origin != SeekOrigin::BEGIN) {
        int64_t base = origin == SeekOrigin::CURRENT ? Tell() : Length();
        offset += base;
        origin = SeekOrigin::BEGIN;
    }
    int64_t position;
    bool moved = offset >= 0 && NativeSeek(handle, offset, origin, &position);
    if (!moved && reportErrors) ReportSeekError(name);
    return moved;
}

int64_t DiskFile::Tell() {
    int64_t position;
    if (NativeSeek(handle, 0, SeekOrigin::CURRENT, &position)) return position;
    if (reportErrors) ReportSeekError(name);
    return -1;
}

int64_t DiskFile::Length() {
    // The bookmark seeks back to the old position when Length returns.
    PositionBookmark bookmark(*this);
    Seek(0, SeekOrigin::END);
    return Tell();
}

void DiskFile::ReserveLength(int64_t sizeBytes) {
    int64_t position;
    // Seeking to sizeBytes and cutting there sets the length. A negative size or a failed seek
    // leaves the file as it was.
    if (sizeBytes < 0 || !NativeSeek(handle, sizeBytes, SeekOrigin::BEGIN, &position)) return;
    NativeCutHere(handle);
    Seek(0, SeekOrigin::BEGIN);
}

bool DiskFile::CutAtPosition() {
    return NativeCutHere(handle);
}

uint8_t DiskFile::ReadOneByte() {
    uint8_t value = 0;
    // value starts at 0 so that end of file or a silent failure yields 0.
    Read(&value, 1);
    return value;
}

bool DiskFile::SetTimes(const CalendarTime* modified, const CalendarTime* created,
                        const CalendarTime* accessed) {
    // Absent times go to the backend as null pointers so those times stay unchanged.
    FileTime modifiedTime = 0, createdTime = 0, accessedTime = 0;
    if (IsTimePresent(modified)) modifiedTime = modified->ToFileTime();
    if (IsTimePresent(created)) createdTime = created->ToFileTime();
    if (IsTimePresent(accessed)) accessedTime = accessed->ToFileTime();
    return NativeSetTimes(handle, IsTimePresent(created) ? &createdTime : nullptr,
                          IsTimePresent(accessed) ? &accessedTime : nullptr,
                          IsTimePresent(modified) ? &modifiedTime : nullptr);
}

bool DiskFile::SetAttributes(uint32_t attributes) {
    return SetAttributesByName(name, wideName, attributes);
}

bool DiskFile::CloseWithTimeAndAttributes(const CalendarTime* modified, uint32_t attributes) {
    // Opening the file by name again costs more than the rest of a small file's writing (under
    // Wine each open and close is a round trip to the server, bench/install_bench.sh, 2026-12-13).
    const bool timePresent = IsTimePresent(modified);
    const FileTime modifiedTime = timePresent ? modified->ToFileTime() : 0;
    // When the handle cannot carry both the time and the attributes, the by-name path runs
    // instead. SetTimes comes before Close because it needs the handle, and SetAttributes comes
    // after because it works by name.
    if (IsOpen() &&
        NativeSetModifiedAndAttributes(handle, timePresent ? &modifiedTime : nullptr, attributes)) {
        return Close();
    }
    SetTimes(modified, nullptr, nullptr);
    const bool closed = Close();
    SetAttributes(attributes);
    return closed;
}

bool DiskFile::IsCharDeviceOrPipe() const {
    return IsOpen() && NativeIsCharDeviceOrPipe(handle);
}

bool CloseAllOpenFiles() {
    // Raising the depth makes a failed Close keep its slot. A created file with removeIfIncomplete
    // clear stays open and registered, and it makes the result false.
    closeAllDepth++;
    bool allClosed = true;
    for (DiskFile*& slot : openFileTable) {
        DiskFile* file = slot;
        if (file == nullptr) continue;
        // Cleared so that a failure is only returned and does not go back into the error report.
        file->reportErrors = false;
        bool done = file->createdHere ? file->CloseAndDelete() : file->Close();
        if (done) {
            slot = nullptr;
        } else {
            allClosed = false;
        }
    }
    closeAllDepth--;
    return allClosed;
}

PositionBookmark::PositionBookmark(DiskFile& watched)
    : file(watched), savedPosition(watched.Tell()), savedTimesClosed(watched.TimesClosed()) {}

PositionBookmark::~PositionBookmark() {
    // Seeks back only when no Close happened in between, so a file opened again is not moved to a
    // position saved for the earlier one.
    if (file.TimesClosed() == savedTimesClosed) file.Seek(savedPosition, SeekOrigin::BEGIN);
}
