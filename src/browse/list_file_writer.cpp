// The list files at the call exit: which name and kind, the whole-file replace, and the
// invalid-path message.
#include "browse/list_file_writer.h"

#include <string>

#include "core/text.h"
#include "terminal/display_helpers.h"

namespace brelk {

namespace {

void InvalidPath(ScreenContext& ctx, const std::string& name) {
  ctx.screens.ClearScreenWithHeader(false);
  ColourPrintAt(ctx.terminal, UpperAscii(name) + " is an Invalid Path!", Pos{0, 13}, PcColour::kLightRed,
                PcColour::kBlack);
  PausePrompt(ctx.keys);
}

}  // namespace

void CreateListFile(ScreenContext& ctx, ListKind kind) {
  std::string name = FieldText(ctx.settings.ansiListFile);
  if (kind != ListKind::kAnsi || name.empty()) {
    name = FieldText(ctx.settings.asciiListFile);
    kind = ListKind::kPlain;
  }
  if (name.empty()) return;

  std::string bytes;
  try {
    bytes = ListFileBytes(ctx.data, kind, ctx.settings.listSortOrder, ctx.settings.listPauseCode);
  } catch (const RunTimeError&) {
    return;  // BRELK.DAT, the index or the data lock could not be had: the old list stays
  }
  try {
    ctx.data.files().ReplaceWhole(name, bytes);
  } catch (const RunTimeError& e) {
    // The temporary file beside the list cannot be created when a directory of the name is
    // missing (ENOENT) or is no directory (ENOTDIR).
    if (e.number() == err::kFileNotFound || e.number() == err::kPathNotFound) InvalidPath(ctx, name);
  }
}

void WriteListFilesAtCallExit(ScreenContext& ctx) {
  if (!FieldText(ctx.settings.ansiListFile).empty()) CreateListFile(ctx, ListKind::kAnsi);
  if (!FieldText(ctx.settings.asciiListFile).empty()) CreateListFile(ctx, ListKind::kPlain);
}

}  // namespace brelk
