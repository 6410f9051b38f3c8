// platform/ntfs_security.h - NTFS security descriptors, privileges and stream host times.
//
// These exist only on the NT family of Windows; elsewhere NtfsDataSupported() is false and the
// extraction passes the NTFS sub-blocks over.
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/file_times.h"

bool NtfsDataSupported();

// Once per process: enables the privileges that setting owners and audit lists needs. True if the
// privilege for audit lists was really granted.
bool EnableSecurityPrivileges();

// Sets owner, group and access list (and the audit list when includeAuditList) from a
// self-relative security descriptor.
bool SetSecurityByName(const char* name, const WideChar* wideName, const uint8_t* descriptor,
                       bool includeAuditList);

// Puts back the three times of a file exactly as a directory scan reported them (writing a
// stream changes them). Opens the file with write access and write sharing.
bool RestoreRawTimes(const char* name, const WideChar* wideName, FileTime created, FileTime accessed,
                     FileTime modified);
