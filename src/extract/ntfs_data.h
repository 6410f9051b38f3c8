// extract/ntfs_data.h - NTFS security descriptors and alternate data streams of extracted files.
#pragma once

#include "archive/archive_reader.h"
#include "extract/extract_options.h"

// Applies the sub-block the reader has just read ("ACL" or "STM") to the file or folder that was
// extracted last. Other sub-blocks are left alone. Does nothing where NTFS data is not supported.
void ApplySubBlock(ExtractOptions& options, ArchiveReader& reader, const char* name,
                   const WideChar* wideName);

// Whether a stream name from an archive names a stream of the host file and nothing else: it must
// start with ":" and hold no path separator and no parent-folder step.
bool IsSafeStreamName(const WideChar* streamName);
