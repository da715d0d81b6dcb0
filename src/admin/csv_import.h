// brelk-admin import: CSV rows added as new entries under the door's rules (required fields, the
// entry form's widths, CP437 texts, the duplicate-phone rule against the list and against earlier
// rows, fresh entry ids, the 32,767 limit), all in one append and one index rebuild.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/data_file.h"

namespace brelk::admin {

struct ImportDefaults {
  std::string enteredBy;  // for rows without entered_by (the sysop's alias)
  std::int32_t today = 0; // day number for rows without updated
};

struct RefusedRow {
  std::size_t line;
  std::string reason;
};

struct ImportResult {
  std::size_t added = 0;
  std::vector<RefusedRow> refused;
  // A fault of the whole file (CSV syntax, the header); nothing is added when it is set.
  std::string fileError;
};

// Reads csvText, checks every row and, unless dryRun, appends the accepted ones under the data
// lock and rebuilds the indexes once. A BRELK.DAT that is not a whole number of records is a
// fileError (repair it first): appending behind a partial record would cut it.
ImportResult ImportCsv(BbsDataFile& data, std::string_view csvText, const ImportDefaults& defaults, bool dryRun);

}  // namespace brelk::admin
