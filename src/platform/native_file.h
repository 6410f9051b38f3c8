// platform/native_file.h - the handle operations each backend provides to DiskFile.
//
// Handles are stored as intptr_t: a Windows HANDLE or a Linux descriptor, NO_FILE_HANDLE for none.
// These functions only call the system; DiskFile adds the names, the table and the reports.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/disk_file.h"

intptr_t NativeOpen(const char* name, const WideChar* wideName, bool forWrite, bool writeSharing);
// Creates or truncates; with mustBeNew fails when anything exists under the name (a file, a
// folder, a link, a dangling one included).
intptr_t NativeCreate(const char* name, const WideChar* wideName, bool mustBeNew);
bool NativeClose(intptr_t handle);
// Bytes read or -1.
int NativeRead(intptr_t handle, void* buffer, int count);
// True if all count bytes were written; written receives the bytes written by this call.
bool NativeWrite(intptr_t handle, const void* buffer, int count, int* written);
// Moves to offset from origin; position receives the new position.
bool NativeSeek(intptr_t handle, int64_t offset, SeekOrigin origin, int64_t* position);
bool NativeCutHere(intptr_t handle);
// Null times stay unchanged.
bool NativeSetTimes(intptr_t handle, const FileTime* created, const FileTime* accessed,
                    const FileTime* modified);
// Sets the modification time (null: unchanged) and the attribute word through the open handle in
// one call. False where the system has no such call; the caller then sets them its other way.
bool NativeSetModifiedAndAttributes(intptr_t handle, const FileTime* modified, uint32_t attributes);
bool NativeIsCharDeviceOrPipe(intptr_t handle);
