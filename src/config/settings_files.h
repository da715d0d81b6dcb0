// QOVCFG.DAT and QOVNODE.DAT in the current directory: loading and saving the program settings
// record, counting, reading and writing node records, and growing the node file to the node count.
#pragma once

#include "core/settings_records.h"
#include "platform/file_system.h"

namespace brelk {

inline constexpr const char* kProgramSettingsFile = "QOVCFG.DAT";
inline constexpr const char* kNodeSettingsFile = "QOVNODE.DAT";
inline constexpr const char* kNodeWorkingCopyFile = "QOVNODE.BAK";

// Record 1 of QOVCFG.DAT; a file shorter than a record reads the missing bytes as zero (start-up
// refuses such a file first, by its length; the configuration editor reads it to mend it).
ProgramSettings LoadProgramSettings(FileSystem& files);
// The length of QOVCFG.DAT in bytes.
std::int64_t ProgramSettingsFileLength(FileSystem& files);
// Writes record 1 of QOVCFG.DAT, creating the file when it is missing.
void SaveProgramSettings(FileSystem& files, const ProgramSettings& settings);

// Whole 158-byte records in the file (a trailing part record is not counted); 0 when absent.
int CountNodeRecords(FileSystem& files, const char* path = kNodeSettingsFile);
// Record n (from 1) of the node file; n below 1 is error 63 (bad record number).
NodeSettings LoadNodeSettings(FileSystem& files, int n, const char* path = kNodeSettingsFile);
void WriteNodeRecord(OpenFile& file, int n, const NodeSettings& node);
NodeSettings ReadNodeRecord(OpenFile& file, int n);

// Appends all-zero node records up to nodeCount; never removes records.
void GrowNodeFile(FileSystem& files, int nodeCount);

}  // namespace brelk
