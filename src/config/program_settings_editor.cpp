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

enum class Kind { kText, kUpperText, kInt16, kInt32, kSortOrder };

struct Field {
  char key;
  int row;
  const char* label;
  Kind kind;
  int editLength;
  std::string ProgramSettings::*text;
  std::int16_t ProgramSettings::*int16;
  std::int32_t ProgramSettings::*int32;
  const char* help;
  int helpCol;   // 0 centres the help line
  int clearCol;  // where the help line is blanked, and how wide
  int clearWidth;
};

constexpr int kValueCol = 26;
constexpr int kHelpRow = 20;

const std::array<Field, 12> kFields{{
    {'A', 4, "(A) BBS Name            :", Kind::kText, 40, &ProgramSettings::boardName, nullptr, nullptr,
     "This is the name of your BBS.", 0, 1, 80},
    {'B', 5, "(B) SysOp Real Name     :", Kind::kText, 30, &ProgramSettings::sysopRealName, nullptr, nullptr,
     "This *MUST* be your REAL Fist and Last Name!", 0, 1, 80},
    {'C', 6, "(C) SysOp's Alias       :", Kind::kText, 30, &ProgramSettings::sysopAlias, nullptr, nullptr,
     "This is the name you got by on the board.", 0, 1, 80},
    {'E', 8, "(E) Number of Nodes     :", Kind::kInt16, 2, nullptr, &ProgramSettings::nodeCount, nullptr,
     "This is the number of nodes your BBS has.", 0, 1, 80},
    {'F', 9, "(F) BBS Drop File       :", Kind::kUpperText, 12, &ProgramSettings::dropFileName, nullptr, nullptr,
     // DOOR32.SYS is read too, so the help names it.
     "Valid Names: DOOR.SYS  DORINFO#.DEF  SFDOORS.DAT  CHAIN.TXT  DOOR32.SYS", 10, 10, 71},
    {'G', 10, "(G) Boot User Message   :", Kind::kText, 50, &ProgramSettings::bootUserMessage, nullptr, nullptr,
     "This is the message sent when forcing a user back to the BBS.", 0, 1, 80},
    {'H', 11, "(H) Hang Up Message     :", Kind::kText, 50, &ProgramSettings::hangUpMessage, nullptr, nullptr,
     "This is the message sent when you drop carrier on a user.", 0, 1, 80},
    {'I', 12, "(I) SysOp Sec Level     :", Kind::kInt32, 5, nullptr, nullptr, &ProgramSettings::sysopSecLevel,
     "This is the Security Level to edit ANY entry!", 0, 1, 80},
    // List file names are paths on a case-sensitive file system: kept as typed.
    {'J', 13, "(J) ANSI List Filename  :", Kind::kText, 50, &ProgramSettings::ansiListFile, nullptr, nullptr,
     "The Drive:\\Path\\Filename.Ext of the ANSI BBS List the door will create.", 0, 1, 80},
    {'K', 14, "(K) ASCII List Filename :", Kind::kText, 50, &ProgramSettings::asciiListFile, nullptr, nullptr,
     "The Drive:\\Path\\Filename.Ext of the ASCII BBS List the door will create.", 0, 1, 80},
    {'L', 15, "(L) List Sort Order     :", Kind::kSortOrder, 1, nullptr, &ProgramSettings::listSortOrder, nullptr,
     "Hit 1 for BBS Name or 2 for BBS Phone", 0, 22, 37},
    {'M', 16, "(M) List Pause Code     :", Kind::kText, 10, &ProgramSettings::listPauseCode, nullptr, nullptr,
     "For Wildcat it's @PAUSE@, for Renegade it's %PA, what's yours?", 0, 1, 80},
}};

constexpr const char* kValidKeys = "ABCEFGHIJKLMQ";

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
  }
  return "";
}

void DrawLabels(ConfigConsole& console) {
  console.ClearRows(3, 25);
  for (const Field& f : kFields) {
    console.PrintAt(f.label, Pos{1, f.row}, PcColour::kLightBlue, PcColour::kBlack);
    console.PrintAt(std::string(1, f.key), Pos{2, f.row}, PcColour::kLightCyan, PcColour::kBlack);
  }
  console.PrintAt("(Q)uit                   ", Pos{1, 17}, PcColour::kYellow, PcColour::kBlack);
  console.PrintAt("Q", Pos{2, 17}, PcColour::kLightRed, PcColour::kBlack);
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
