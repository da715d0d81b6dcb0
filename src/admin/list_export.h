// brelk-admin's list: the BBS list read once and put in one of the four index orders (computed
// from the data as a rebuild would, so a stale index on disk changes nothing), then written as
// the door's own list files or a SyncTERM dialing directory, or converted to CSV, JSON or a web
// page in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browse/list_file.h"
#include "database/data_file.h"

namespace brelk::admin {

enum class ListOrder { kName, kPhone, kSpeed, kUpdated };
enum class ListFormat { kText, kAnsi, kCsv, kJson, kHtml, kSyncTerm };

// The whole records of BRELK.DAT (a partial last record left out), a missing file as none. More
// than 32767 records raise error 6, as the door's count does.
std::string ReadWholeRecords(FileSystem& files);
// The entries of those records in the order the matching index file would give them, handed out
// one at a time into the caller's entry (a list of 32,767 is never held decoded).
class OrderedEntries {
 public:
  OrderedEntries(std::string_view records, ListOrder order);
  std::size_t size() const { return index_.size() / 2; }
  // Fills e with the next entry; false after the last.
  bool Next(BbsEntry& e);

 private:
  std::string_view records_;
  std::string index_;
  std::size_t next_ = 0;
};

// The CSV header row and one entry's row, each with its CR LF, as CsvList writes them (every
// column of the column table); scratch is reused storage. Another file written in the export's
// format (BRELK.PRUNED) writes its rows through these.
std::string CsvHeaderLine();
void AppendCsvRow(std::string& out, const BbsEntry& e, std::string& scratch);
std::string CsvList(OrderedEntries& entries);
std::string JsonList(OrderedEntries& entries);
// boardName is the stored settings text (zero bytes and trailing blanks are dropped).
std::string HtmlList(OrderedEntries& entries, std::string_view boardName);

struct ListRequest {
  ListOrder order = ListOrder::kName;
  ListFormat format = ListFormat::kText;
  std::string pauseCode;  // stored settings text, for text and ansi
  std::string boardName;  // stored settings text, for html
};
std::string ListBytes(std::string_view records, const ListRequest& request);
// The formats whose bytes are code page 437: the door's own list files and SyncTERM's list. The
// others are UTF-8 whatever the terminal.
bool IsCp437Format(ListFormat format);

}  // namespace brelk::admin
