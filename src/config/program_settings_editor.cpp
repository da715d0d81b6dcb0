// The program settings editor: a table of fields (row, label, edit length, how the value is kept
// and shown, help line) driven by one key loop.
#include "config/program_settings_editor.h"

#include <algorithm>
#include <array>
#include <limits>

#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "core/call_state.h"

namespace brelk {

namespace {

enum class Kind { kText, kUpperText, kInt16, kInt32, kSortOrder, kYesNo };

struct Field {
  char key;
  int row;
  const char* label;
  Kind kind;
  int editLength;
  // The one member the field edits, by its kind: text for kText and kUpperText, int16 for kInt16,
  // kSortOrder and kYesNo, int32 for kInt32.
  std::string ProgramSettings::*text = nullptr;
  std::int16_t ProgramSettings::*int16 = nullptr;
  std::int32_t ProgramSettings::*int32 = nullptr;
  const char* help;
  int helpCol = 0;  // 0 centres the help line
  // Where the help line is blanked afterwards, and over how many columns: the whole row unless
  // a field says less.
  int clearCol = 1;
  int clearWidth = 80;
};

constexpr int kValueCol = 26;
constexpr int kHelpRow = 20;
constexpr int kQuitRow = 18;

// D fills the one row the letters skipped; N follows M, and "(Q)uit" moves down a row for it.
const std::array<Field, 14> kFields{{
    {.key = 'A', .row = 4, .label = "(A) BBS Name            :", .kind = Kind::kText, .editLength = 40,
     .text = &ProgramSettings::boardName, .help = "This is the name of your BBS."},
    {.key = 'B', .row = 5, .label = "(B) SysOp Real Name     :", .kind = Kind::kText, .editLength = 30,
     .text = &ProgramSettings::sysopRealName, .help = "This *MUST* be your REAL Fist and Last Name!"},
    {.key = 'C', .row = 6, .label = "(C) SysOp's Alias       :", .kind = Kind::kText, .editLength = 30,
     .text = &ProgramSettings::sysopAlias, .help = "This is the name you got by on the board."},
    {.key = 'D', .row = 7, .label = "(D) Dialing Directory   :", .kind = Kind::kText, .editLength = 50,
     .text = &ProgramSettings::dialingDirectory,
     .help = "The Path/Filename of the SyncTERM list; blank: SYNCTERM.LST by the ASCII list."},
    {.key = 'E', .row = 8, .label = "(E) Number of Nodes     :", .kind = Kind::kInt16, .editLength = 2,
     .int16 = &ProgramSettings::nodeCount, .help = "This is the number of nodes your BBS has."},
    // DOOR32.SYS is read too, so the help names it.
    {.key = 'F', .row = 9, .label = "(F) BBS Drop File       :", .kind = Kind::kUpperText, .editLength = 12,
     .text = &ProgramSettings::dropFileName,
     .help = "Valid Names: DOOR.SYS  DORINFO#.DEF  SFDOORS.DAT  CHAIN.TXT  DOOR32.SYS",
     .helpCol = 10, .clearCol = 10, .clearWidth = 71},
    {.key = 'G', .row = 10, .label = "(G) Boot User Message   :", .kind = Kind::kText, .editLength = 50,
     .text = &ProgramSettings::bootUserMessage, .help = "This is the message sent when forcing a user back to the BBS."},
    {.key = 'H', .row = 11, .label = "(H) Hang Up Message     :", .kind = Kind::kText, .editLength = 50,
     .text = &ProgramSettings::hangUpMessage, .help = "This is the message sent when you drop carrier on a user."},
    {.key = 'I', .row = 12, .label = "(I) SysOp Sec Level     :", .kind = Kind::kInt32, .editLength = 5,
     .int32 = &ProgramSettings::sysopSecLevel, .help = "This is the Security Level to edit ANY entry!"},
    // List file names are paths on a case-sensitive file system: kept as typed.
    {.key = 'J', .row = 13, .label = "(J) ANSI List Filename  :", .kind = Kind::kText, .editLength = 50,
     .text = &ProgramSettings::ansiListFile,
     .help = "The Drive:\\Path\\Filename.Ext of the ANSI BBS List the door will create."},
    {.key = 'K', .row = 14, .label = "(K) ASCII List Filename :", .kind = Kind::kText, .editLength = 50,
     .text = &ProgramSettings::asciiListFile,
     .help = "The Drive:\\Path\\Filename.Ext of the ASCII BBS List the door will create."},
    {.key = 'L', .row = 15, .label = "(L) List Sort Order     :", .kind = Kind::kSortOrder, .editLength = 1,
     .int16 = &ProgramSettings::listSortOrder, .help = "Hit 1 for BBS Name or 2 for BBS Phone",
     .clearCol = 22, .clearWidth = 37},
    {.key = 'M', .row = 16, .label = "(M) List Pause Code     :", .kind = Kind::kText, .editLength = 10,
     .text = &ProgramSettings::listPauseCode, .help = "For Wildcat it's @PAUSE@, for Renegade it's %PA, what's yours?"},
    {.key = 'N', .row = 17, .label = "(N) Internet Addresses  :", .kind = Kind::kYesNo, .editLength = 1,
     .int16 = &ProgramSettings::internetAddresses,
     .help = "Hit Y to let callers give each BBS an internet address, N to keep them off"},
}};

constexpr const char* kValidKeys = "ABCDEFGHIJKLMNQ";

template <class T>
T Clamped(std::int32_t v) {
  return static_cast<T>(std::clamp<std::int32_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

std::string ValueText(const Field& f, const ProgramSettings& s) {
  switch (f.kind) {
    case Kind::kText:
    case Kind::kUpperText: {
      std::string stored = s.*f.text;
      std::replace(stored.begin(), stored.end(), '\0', ' ');
      return stored;
    }
    case Kind::kInt16: return std::to_string(s.*f.int16) + "  ";
    case Kind::kInt32: return std::to_string(s.*f.int32) + "     ";
    case Kind::kSortOrder: {
      const std::int16_t order = s.*f.int16;
      return order == 1 ? "BBS Name " : order == 2 ? "BBS Phone" : "";
    }
    case Kind::kYesNo: return s.*f.int16 != 0 ? "Yes" : "No ";
  }
  return "";
}

void DrawLabels(ConfigConsole& console) {
  console.ClearRows(3, 25);
  for (const Field& f : kFields) {
    console.PrintAt(f.label, Pos{1, f.row}, PcColour::kLightBlue, PcColour::kBlack);
    console.PrintAt(std::string(1, f.key), Pos{2, f.row}, PcColour::kLightCyan, PcColour::kBlack);
  }
  console.PrintAt("(Q)uit                   ", Pos{1, kQuitRow}, PcColour::kYellow, PcColour::kBlack);
  console.PrintAt("Q", Pos{2, kQuitRow}, PcColour::kLightRed, PcColour::kBlack);
}

void EditField(ConfigConsole& console, const Field& f, ProgramSettings& s) {
  console.PrintAt(f.help, Pos{f.helpCol, kHelpRow}, PcColour::kLightMagenta, PcColour::kBlack);
  if (f.key == 'K' && CleanField(s.asciiListFile).empty()) {
    const std::string suggested = SuggestedAsciiListFile(FieldText(s.ansiListFile));
    if (!suggested.empty()) s.asciiListFile = suggested;
  }
  switch (f.kind) {
    case Kind::kSortOrder:
      s.*f.int16 = static_cast<std::int16_t>(console.KeyChooser("12") - '0');
      break;
    case Kind::kYesNo:
      // Stored as the records' truth values: -1 true, 0 false.
      s.*f.int16 = console.KeyChooser("YN") == 'Y' ? std::int16_t{-1} : std::int16_t{0};
      break;
    case Kind::kInt16:
      s.*f.int16 = Clamped<std::int16_t>(
          NumericValue(console.FieldEditor(std::to_string(s.*f.int16), Pos{kValueCol, f.row}, f.editLength, PcColour::kBrightWhite)));
      break;
    case Kind::kInt32:
      s.*f.int32 = NumericValue(console.FieldEditor(std::to_string(s.*f.int32), Pos{kValueCol, f.row}, f.editLength, PcColour::kBrightWhite));
      break;
    case Kind::kText:
      s.*f.text = console.FieldEditor(s.*f.text, Pos{kValueCol, f.row}, f.editLength, PcColour::kBrightWhite);
      break;
    case Kind::kUpperText:
      s.*f.text = UpperAscii(console.FieldEditor(s.*f.text, Pos{kValueCol, f.row}, f.editLength, PcColour::kBrightWhite));
      break;
  }
  console.PrintAt(std::string(static_cast<std::size_t>(f.clearWidth), ' '), Pos{f.clearCol, kHelpRow}, PcColour::kLightMagenta, PcColour::kBlack);
}

}  // namespace

std::string SuggestedAsciiListFile(std::string_view ansiListFile) {
  // The first "." of the file name, not of a directory such as "./lists" or "/srv/bbs.d".
  const std::size_t slash = ansiListFile.find_last_of('/');
  const std::size_t dot = ansiListFile.find('.', slash == std::string_view::npos ? 0 : slash + 1);
  if (dot == std::string_view::npos) return "";
  return std::string(ansiListFile.substr(0, dot + 1));
}

void RunProgramSettingsEditor(ConfigConsole& console, FileSystem& files, ProgramSettings& settings) {
  if (files.Exists(kProgramSettingsFile)) settings = LoadProgramSettings(files);
  DrawLabels(console);
  for (;;) {
    for (const Field& f : kFields) console.PrintAt(ValueText(f, settings), Pos{kValueCol, f.row}, PcColour::kBrightWhite, PcColour::kBlack);
    const char key = console.KeyChooser(kValidKeys);
    if (key == 'Q') break;
    const auto field = std::find_if(kFields.begin(), kFields.end(), [&](const Field& f) { return f.key == key; });
    if (field != kFields.end()) EditField(console, *field, settings);
  }
  console.PrintAt("Do you want to save this information?", Pos{0, kHelpRow}, PcColour::kLightRed, PcColour::kBlack);
  if (console.KeyChooser("YN") == 'Y') {
    SaveProgramSettings(files, settings);
    GrowNodeFile(files, settings.nodeCount);
  }
}

}  // namespace brelk
