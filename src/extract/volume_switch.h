// extract/volume_switch.h - the move from one volume of a set to the next.
//
// The reader object stays the same across volumes: its file is closed and the next volume opened
// in it, so its flags and headers always describe the volume that is open. An entry cut at a
// volume boundary goes on in the first block of the same type in the next volume; each part but
// the last carries the CRC of its packed bytes, the last one the CRC of the whole file.
#pragma once

class ArchiveReader;
class PackedStream;

// Opens the next volume of `reader` and reads its first block (the continuation of a split block
// when the last block read goes on there). With a stream, the stream's per-volume fields are
// refreshed for the continuation of its entry. False when the volume is missing and the user gave
// up: the previous volume is then open again at its old position. A new volume that is not an
// archive ends the run.
bool OpenNextVolume(ArchiveReader& reader, PackedStream* stream, char command);

// For the block loops of extraction, listing and testing: opens the next volume (no stream) and
// stands before its first block, so that the next ReadBlock reads it. False, with exit code 1
// recorded, when the volume is missing.
bool ContinueInNextVolume(ArchiveReader& reader, char command);
