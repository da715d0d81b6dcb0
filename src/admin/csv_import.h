// brelk-admin import of a CSV file: its header row names the columns, as the CSV export writes
// them, and every further record is a row for the import's rules (list_import.h).
#pragma once

#include <string_view>

#include "admin/list_import.h"

namespace brelk::admin {

// Reads csvText and imports its rows. The file's faults (CSV syntax, an unknown column or one
// named twice, no header row) add nothing and are the result's fileError.
ImportResult ImportCsv(BbsDataFile& data, std::string_view csvText, const ImportRules& rules, bool dryRun);

}  // namespace brelk::admin
