// platform/disk_file.h - the file object through which every file is read and written.
//
// A DiskFile wraps one system file handle. It picks the wide or the narrow name by the platform
// rule (the wide name when NtPlatformMajor() is non-zero and a non-empty wide name is given), hands
// failed reads, writes, seeks and closes to the error report, and registers itself in a
// process-wide table of open files so that a fatal error can close every file and delete every
// output file still being written (CloseAllOpenFiles). A file made by Create and still open when
// the object goes is deleted unless removeIfIncomplete was cleared.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/file_times.h"

enum class SeekOrigin { BEGIN, CURRENT, END };

// Handle value of no open file; the same bit pattern as INVALID_HANDLE_VALUE.
constexpr intptr_t NO_FILE_HANDLE = -1;
constexpr int OPEN_FILE_SLOTS = 256;
// A read of more than this many bytes that a device or pipe refuses is tried again with this size.
constexpr int DEVICE_READ_LIMIT = 20000;

class DiskFile {
public:
    DiskFile();
    virtual ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Opens an existing file (either name may be null). Reports nothing; on failure the previous
    // handle and names stay.
    bool Open(const char* fileName, const WideChar* wideFileName, bool forWrite = false,
              bool writeSharing = false);
    // Open for reading; on failure reports "Cannot open %s" with the narrow name.
    bool OpenOrReport(const char* fileName, const WideChar* wideFileName);
    // Creates or truncates a file for reading and writing; the new file counts as incomplete until
    // it is closed. On Linux the last component is never followed if it is a symbolic link. With
    // mustBeNew it fails when anything exists under the name, a link (even a dangling one) too.
    bool Create(const char* fileName, const WideChar* wideFileName, bool mustBeNew = false);
    // Create; on failure reports "Cannot create %s". The caller records the exit code.
    bool CreateOrReport(const char* fileName, const WideChar* wideFileName);
    // True unless closing the handle failed. Always counts in timesClosed.
    bool Close();
    // Closes and deletes the file by its names unless removeIfIncomplete is clear.
    bool CloseAndDelete();

    // Bytes read, 0 at the end; -1 on failure only when reportErrors is clear (else the run ends).
    int Read(void* buffer, int count);
    // One read call: bytes read or -1.
    int ReadOnce(void* buffer, int count);
    // Writes everything, offering a retry on failure; a silent failure (reportErrors clear) loses
    // the data.
    void Write(const void* buffer, int count);
    // True on success (also when no file is open).
    bool Seek(int64_t offset, SeekOrigin origin);
    // The position; -1 on failure when reportErrors is clear.
    int64_t Tell();
    // The length; the position is kept.
    int64_t Length();
    // Gives the file its final length early, then returns to the start. Failures are ignored.
    void ReserveLength(int64_t sizeBytes);
    // Ends the file at the current position.
    bool CutAtPosition();
    // The next byte, 0 if none could be read.
    uint8_t ReadOneByte();
    // Sets the times that are present (given and year not 0); the others stay unchanged.
    bool SetTimes(const CalendarTime* modified, const CalendarTime* created,
                  const CalendarTime* accessed);
    // Sets the attribute word by name, whether the file is open or not.
    bool SetAttributes(uint32_t attributes);
    // Ends a written file as SetTimes(modified), Close and SetAttributes(attributes) would, but
    // sets the time and the attributes through the open handle where the system can, instead of
    // opening the file again by name. True unless closing failed.
    bool CloseWithTimeAndAttributes(const CalendarTime* modified, uint32_t attributes);
    bool IsCharDeviceOrPipe() const;

    bool IsOpen() const { return handle != NO_FILE_HANDLE; }
    const char* Name() const { return name; }
    const WideChar* WideName() const { return wideName; }
    uint32_t TimesClosed() const { return timesClosed; }
    bool CreatedHere() const { return createdHere; }

    // The extraction clears it when broken files are to be kept.
    bool removeIfIncomplete = true;
    // When clear, failures are only returned; CloseAllOpenFiles clears it before closing.
    bool reportErrors = true;
    // Open also grants write sharing to other openers.
    bool allowWriteSharing = false;

private:
    friend bool CloseAllOpenFiles();
    void StoreNames(const char* fileName, const WideChar* wideFileName);
    void Register();
    void Unregister();

    intptr_t handle = NO_FILE_HANDLE;
    bool createdHere = false;
    char name[PATH_LIMIT];
    WideChar wideName[PATH_LIMIT];
    uint32_t timesClosed = 0;
};

// Closes every registered file, deleting those created and still incomplete. True if every one
// was closed or deleted. Called by the fatal-error path before the process ends.
bool CloseAllOpenFiles();

// Remembers a file's position and returns to it when it goes, unless the file was closed meanwhile.
class PositionBookmark {
public:
    explicit PositionBookmark(DiskFile& watched);
    ~PositionBookmark();
    PositionBookmark(const PositionBookmark&) = delete;
    PositionBookmark& operator=(const PositionBookmark&) = delete;

private:
    DiskFile& file;
    int64_t savedPosition;
    uint32_t savedTimesClosed;
};
