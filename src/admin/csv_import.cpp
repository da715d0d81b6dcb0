// The CSV source of an import: the header's names to columns, then each record handed on as it
// is read, so a big file is never held as cells.
#include "admin/csv_import.h"

#include <vector>

#include "admin/csv.h"

namespace brelk::admin {

namespace {

// Ends the reading of a file whose header is refused.
struct HeaderRefused {};

// The header's columns, or a fileError.
std::vector<const Column*> ReadHeader(std::span<const std::string> names, std::string& fileError) {
  std::vector<const Column*> header;
  for (const std::string& name : names) {
    const Column* c = FindColumn(name);
    if (!c) {
      fileError = "line 1: unknown column \"" + Shown(name) + "\"";
      return {};
    }
    for (const Column* seen : header)
      if (seen == c) {
        fileError = "line 1: column \"" + std::string(c->name) + "\" is named twice";
        return {};
      }
    header.push_back(c);
  }
  return header;
}

}  // namespace

ImportResult ImportCsv(BbsDataFile& data, std::string_view csvText, const ImportRules& rules, bool dryRun) {
  return ImportRows(data, rules, dryRun, [&](RowSink& sink) {
    std::string fileError;
    std::vector<const Column*> header;
    bool haveHeader = false;
    try {
      ForEachCsvRecord(csvText, [&](std::size_t line, std::span<std::string> cells) {
        if (!haveHeader) {
          header = ReadHeader(cells, fileError);
          if (!fileError.empty()) throw HeaderRefused{};
          haveHeader = true;
          return;
        }
        sink.Row(line, header, cells, {});
      });
    } catch (const CsvSyntaxError& e) {
      fileError = "line " + std::to_string(e.line()) + ": " + e.what();
    } catch (const HeaderRefused&) {
    }
    if (fileError.empty() && !haveHeader) fileError = "the file has no header row";
    return fileError;
  });
}

}  // namespace brelk::admin
