// platform/posix/ntfs_security_posix.cpp - Linux file systems carry no NTFS security or streams.
#include "platform/ntfs_security.h"

bool NtfsDataSupported() { return false; }
bool EnableSecurityPrivileges() { return false; }
bool SetSecurityByName(const char*, const WideChar*, const uint8_t*, bool) { return false; }
bool RestoreRawTimes(const char*, const WideChar*, FileTime, FileTime, FileTime) { return false; }
