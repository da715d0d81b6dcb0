// brelk-admin's list: the BBS list read once and put in one of the four index orders (computed
// from the data as a rebuild would, so a stale index on disk changes nothing), then written as
// the door's own list files or converted to CSV, JSON or a web page in UTF-8.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browse/list_file.h"
#include "database/data_file.h"

namespace brelk::admin {

enum class ListOrder { kName, kPhone, kSpeed, kUpdated };
enum class ListFormat { kText, kAnsi, kCsv, kJson, kHtml };

// Every whole record of BRELK.DAT in order, a missing file as none. More than 32767 records
// raise error 6, as the door's count does.
std::vector<BbsEntry> ReadAllEntries(FileSystem& files);
// The entries in the order the matching index file would give them.
std::vector<BbsEntry> InOrder(const std::vector<BbsEntry>& entries, ListOrder order);

std::string CsvList(std::span<const BbsEntry> ordered);
std::string JsonList(std::span<const BbsEntry> ordered);
// boardName is the stored settings text (zero bytes and trailing blanks are dropped).
std::string HtmlList(std::span<const BbsEntry> ordered, std::string_view boardName);

struct ListRequest {
  ListOrder order = ListOrder::kName;
  ListFormat format = ListFormat::kText;
  std::string pauseCode;  // stored settings text, for text and ansi
  std::string boardName;  // stored settings text, for html
};
std::string ListBytes(const std::vector<BbsEntry>& entries, const ListRequest& request);

}  // namespace brelk::admin
