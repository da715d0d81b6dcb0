// Fuzzes the CSV reader and the import behind it. Any input either fails as a CsvSyntaxError or
// gives records that, written back fully quoted, read back as the same cells; the import of it
// into a small list leaves BRELK.DAT a whole number of records and its indexes a rebuild's.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "admin/csv.h"
#include "admin/csv_import.h"
#include "core/call_state.h"
#include "database/index_files.h"
#include "platform/fake/memory_file_system.h"

namespace {

class RefusingGate : public brelk::LockRetryGate {
 public:
  bool RetryAfterLock() override { return false; }
};

brelk::admin::ImportRules Rules() { return {.enteredBy = "Sysop", .today = 35000}; }

std::string Quoted(const std::vector<brelk::admin::CsvRecord>& records) {
  std::string out;
  for (const auto& r : records) {
    for (std::size_t i = 0; i < r.cells.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (char c : r.cells[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<brelk::admin::CsvRecord> records;
  try {
    records = brelk::admin::ReadCsv(text);
  } catch (const brelk::admin::CsvSyntaxError& e) {
    if (e.line() == 0) std::abort();
    return 0;
  }
  const auto again = brelk::admin::ReadCsv(Quoted(records));
  if (again.size() != records.size()) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i)
    if (again[i].cells != records[i].cells) std::abort();

  brelk::MemoryFileSystem fs;
  brelk::CallState state;
  RefusingGate gate;
  brelk::BbsDataFile list(fs, state, gate);
  const auto result = brelk::admin::ImportCsv(list, text, Rules(), false);
  const std::string& dat = fs.files[brelk::kDataFileName];
  if (dat.size() % brelk::kEntrySize != 0 || dat.size() / brelk::kEntrySize != result.added) std::abort();
  if (result.added > 0) {
    const auto expected = brelk::IndexFileContents(
        brelk::codec::Bytes(reinterpret_cast<const std::uint8_t*>(dat.data()), dat.size()));
    if (fs.files[brelk::kNamesIndexFileName] != expected[0]) std::abort();
  }
  return 0;
}
