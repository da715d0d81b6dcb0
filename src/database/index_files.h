// The four index files beside BRELK.DAT: each a headerless list of int16 record numbers, one
// per entry, in one sort order. Rebuilt whole after every change, checked at start-up, and read
// by the viewer, the listing and the list files, which never trust what they read.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "database/data_file.h"

namespace brelk {

inline constexpr char kNamesIndexFileName[] = "NAMES.NDX";
inline constexpr char kPhoneIndexFileName[] = "PHONE.NDX";
inline constexpr char kUpdatedIndexFileName[] = "UPDAT.NDX";
inline constexpr char kBaudIndexFileName[] = "MBAUD.NDX";

struct IndexFileKind {
  const char* fileName;
  bool ascending;
};
// The four files and their sort direction (NAMES.NDX is written last, see RebuildIndexes).
inline constexpr std::array<IndexFileKind, 4> kIndexFiles{{
    {kNamesIndexFileName, true},
    {kPhoneIndexFileName, true},
    {kUpdatedIndexFileName, false},
    {kBaudIndexFileName, false},
}};

// Writes all four index files from the current BRELK.DAT, holding the data lock so no other
// node changes the data in between. The four are built at once, each on a thread of its own, and
// an error in any build fails the whole rebuild with no index file touched. Each file is written
// whole under a temporary name and synced, then all four are renamed over the old ones (NAMES.NDX
// last) and their directory synced once: a reader on another node sees the old index or the new
// one, and a crash never leaves a short one. Then REINDEX.FLG is removed (a rebuild cut short
// leaves it, for the next start-up's CheckIndex), and so is what killed writers left: index
// temporaries of processes that are gone, and a left-over BRELK.NEW (see
// BbsDataFile::RemoveLeftOverNewFile). Prints nothing and changes no shared state: it returns the
// last record of the list (nothing for an empty file), which a flow that wants it may take as its
// working entry. More than 32767 records raise error 6: record numbers are int16.
std::optional<BbsEntry> RebuildIndexes(BbsDataFile& data);
std::optional<BbsEntry> RebuildIndexes(BbsDataFile& data, const DataFileLock& lock);

class IndexBuilds;

// A rebuild that starts before the change it follows is written. Handed to the change as its
// BbsDataFile::BeforeWrite (Starter()), it starts the four builds from the list as the change will
// leave it, so they run while the change is written and synced; Finish() then writes the files as
// RebuildIndexes does (building afresh if nothing was started, or if the list is not the one the
// builds started from). The caller holds the data lock throughout. No build thread outlives this
// object: its destruction waits for any still running.
class IndexRebuild {
 public:
  IndexRebuild(BbsDataFile& data, const DataFileLock& lock);
  ~IndexRebuild();
  IndexRebuild(const IndexRebuild&) = delete;
  IndexRebuild& operator=(const IndexRebuild&) = delete;

  BbsDataFile::BeforeWrite Starter();
  std::optional<BbsEntry> Finish();

 private:
  void Start(std::shared_ptr<const DataImage> image, std::int32_t removed);

  BbsDataFile& data_;
  const DataFileLock& lock_;
  std::shared_ptr<const DataImage> image_;
  std::unique_ptr<IndexBuilds> builds_;
};

// The start-up check (the caller sets the label "Check Index"): with BRELK.DAT present, rebuilds
// when REINDEX.FLG is there or CountEntries() differs from NAMES.NDX's length / 2 (a missing
// NAMES.NDX counts as 0), and still is once the lock is held. A missing BRELK.DAT means no check.
void CheckIndex(BbsDataFile& data);

// The record numbers of an index file in its order, keeping only those that name a record of a
// data file of entryCount entries (1 .. entryCount), each once: an index written before another
// node's kill, or a damaged file, never sends a reader past the end. A missing file is empty.
std::vector<std::int16_t> LoadIndex(FileSystem& files, const std::string& fileName, std::int32_t entryCount);

// The exact bytes of the four index files for a data file's contents (a whole number of
// records), in kIndexFiles order. The rebuild writes these; tests hold files against them.
std::array<std::string, 4> IndexFileContents(codec::Bytes dataFile);
// The bytes of one of them (which: its position in kIndexFiles), without sorting the other three.
std::string IndexFileContent(codec::Bytes dataFile, std::size_t which);

}  // namespace brelk
