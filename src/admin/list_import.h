// brelk-admin import's rules for rows from any source (a CSV file, a SyncTERM dialing directory):
// named cells become new entries under the door's rules (required fields, the entry form's widths,
// CP437 texts, the internet address and the phone text it fills in, no phone or address twice),
// every row checked before one append and one index rebuild under the data lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "admin/entry_columns.h"
#include "database/data_file.h"
#include "database/host_name.h"

namespace brelk::admin {

// A text for a column the source lacks or leaves blank (import --default COLUMN=TEXT), in UTF-8
// as a CSV cell is.
struct ColumnDefault {
  const Column* column = nullptr;
  std::string text;
};

struct ImportRules {
  std::string enteredBy{};  // for rows without entered_by (the sysop's alias)
  std::int32_t today = 0;  // day number for rows without updated
  // Texts too long for their field are cut to it (one note each) instead of refusing the row. A
  // host is never cut: a cut host names another system.
  bool cutLongTexts = false;
  // The first default given for a column is the one used.
  std::vector<ColumnDefault> columnDefaults{};
};

struct RefusedRow {
  std::size_t line;
  std::string reason;  // every fault of the row, "; " between them
};

struct CutText {
  std::size_t line;
  std::string note;  // "comment1 cut from 75 to 60 characters"
};

struct ImportResult {
  std::size_t added = 0;  // or, in a dry run, the rows that would be added
  std::vector<RefusedRow> refused;
  std::vector<CutText> cuts;  // of the rows added
  // A fault of the whole file (its syntax, the header); nothing is added when it is set.
  std::string fileError;
};

// Where a source hands its rows, in file order: columns and cells side by side (a column at most
// once), and what the source itself found wrong with the row, which refuses it like any fault.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Row(std::size_t line, std::span<const Column* const> columns, std::span<const std::string> cells,
                   std::span<const std::string> sourceFaults) = 0;
};

// A value from the file as a refusal quotes it: its first 80 bytes (a binary file's line can run
// to megabytes), every byte outside printable ASCII as \xNN, so an escape sequence meant for the
// sysop's terminal, or a stray high byte, is shown, never sent on.
std::string Shown(std::string_view value);

// Reads the source into the sink; answers a fault of the whole file, or an empty text.
using RowReader = std::function<std::string(RowSink&)>;

// Runs read under the data lock (without it for a dry run) with the list as it is then, and,
// unless dryRun, appends the accepted rows and rebuilds the indexes once. A BRELK.DAT that is not
// a whole number of records is a fileError (repair it first): appending behind a partial record
// would cut it.
ImportResult ImportRows(BbsDataFile& data, const ImportRules& rules, bool dryRun, const RowReader& read);

// Why a --default text cannot fill its column, as a row's cell of it would be refused; empty when
// it can (the entry_id column, which an import never takes, cannot).
std::string ColumnDefaultProblem(const ColumnDefault& given);

// A host alone, as the host column (with port columns) and `set --host` take it: a name, an IPv4
// address, or an IPv6 address with or without its brackets; a port after it is refused.
ParsedHost ParseBareHost(std::string_view text);

// The text the primary phone field gets when a row gives an address and no phone, before it is
// cut to the field: the telnet service as host or host:port (as a phone field is read for the
// checks), otherwise the first service offered as a URL, ssh://host[:port], the port left out
// when it is the service's own.
std::string PhoneTextForAddress(const InternetAddress& address);

}  // namespace brelk::admin
