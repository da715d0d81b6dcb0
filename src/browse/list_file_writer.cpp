// The list files at the call exit: which name and kind, the whole-file replace, and the
// invalid-path message.
#include "browse/list_file_writer.h"

#include <string>

#include "core/text.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {

void InvalidPath(ScreenContext& ctx, const std::string& name) {
  MessageUntilEnter(ctx.keys, ctx.clearer, UpperAscii(name) + " is an Invalid Path!");
}

}  // namespace

std::optional<std::string> CreateListFile(ScreenContext& ctx, ListKind kind) {
  std::string name = FieldText(ctx.settings.ansiListFile);
  if (kind != ListKind::kAnsi || name.empty()) {
    name = FieldText(ctx.settings.asciiListFile);
    kind = ListKind::kPlain;
  }
  if (name.empty()) return std::nullopt;

  std::string bytes;
  try {
    bytes = ListFileBytes(ctx.data, kind, ctx.settings.listSortOrder, ctx.settings.listPauseCode, name);
  } catch (const RunTimeError& e) {
    // BRELK.DAT, the index or the data lock could not be had: the old list stays.
    return "list file " + name + " not written: " + e.what();
  }
  try {
    ctx.data.files().ReplaceWhole(name, bytes);
  } catch (const RunTimeError& e) {
    // The temporary file beside the list cannot be created when a directory of the name is
    // missing (ENOENT) or is no directory (ENOTDIR).
    if (e.number() == err::kFileNotFound || e.number() == err::kPathNotFound) InvalidPath(ctx, name);
    return "list file " + name + " not written: " + e.what();
  }
  return std::nullopt;
}

std::vector<std::string> WriteListFilesAtCallExit(ScreenContext& ctx) {
  std::vector<std::string> failures;
  for (const auto& [setting, kind] : {std::pair{&ctx.settings.ansiListFile, ListKind::kAnsi},
                                      std::pair{&ctx.settings.asciiListFile, ListKind::kPlain}}) {
    if (FieldText(*setting).empty()) continue;
    if (std::optional<std::string> failure = CreateListFile(ctx, kind)) failures.push_back(std::move(*failure));
  }
  return failures;
}

}  // namespace brelk
