// Record I/O on the two settings files. Each operation opens the file, does its part and closes
// it again, as every node shares these files by name.
#include "config/settings_files.h"

#include <string>

#include "config/settings_codec.h"
#include "core/run_time_error.h"

namespace brelk {

namespace {
std::int64_t NodeOffset(int n) {
  if (n < 1) throw RunTimeError(err::kBadRecordNumber, "node record " + std::to_string(n));
  return static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(NodeSettings::kSize);
}
}  // namespace

ProgramSettings LoadProgramSettings(FileSystem& files) {
  auto file = files.Open(kProgramSettingsFile, OpenMode::kRead);
  ProgramSettingsBytes rec{};
  const std::size_t got = file->ReadAt(0, rec);
  return DecodeProgramSettings(std::span<const std::uint8_t>(rec.data(), got));
}

std::int64_t ProgramSettingsFileLength(FileSystem& files) {
  return files.Open(kProgramSettingsFile, OpenMode::kRead)->Size();
}

void SaveProgramSettings(FileSystem& files, const ProgramSettings& settings) {
  auto file = files.Open(kProgramSettingsFile, OpenMode::kReadWrite);
  const ProgramSettingsBytes rec = EncodeProgramSettings(settings);
  file->WriteAt(0, rec);
  file->Sync();
}

int CountNodeRecords(FileSystem& files, const char* path) {
  if (!files.Exists(path)) return 0;
  auto file = files.Open(path, OpenMode::kRead);
  return static_cast<int>(file->Size() / static_cast<std::int64_t>(NodeSettings::kSize));
}

NodeSettings ReadNodeRecord(OpenFile& file, int n) {
  NodeSettingsBytes rec{};
  const std::size_t got = file.ReadAt(NodeOffset(n), rec);
  return DecodeNodeSettings(std::span<const std::uint8_t>(rec.data(), got));
}

void WriteNodeRecord(OpenFile& file, int n, const NodeSettings& node) {
  const NodeSettingsBytes rec = EncodeNodeSettings(node);
  file.WriteAt(NodeOffset(n), rec);
}

NodeSettings LoadNodeSettings(FileSystem& files, int n, const char* path) {
  auto file = files.Open(path, OpenMode::kRead);
  return ReadNodeRecord(*file, n);
}

void GrowNodeFile(FileSystem& files, int nodeCount) {
  const int count = CountNodeRecords(files);
  if (count >= nodeCount) return;
  auto file = files.Open(kNodeSettingsFile, OpenMode::kReadWrite);
  const NodeSettingsBytes zero{};
  for (int n = count + 1; n <= nodeCount; ++n) file->WriteAt(NodeOffset(n), zero);
  file->Sync();
}

}  // namespace brelk
