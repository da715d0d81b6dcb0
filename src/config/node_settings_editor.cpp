// The node settings editor. Every move to another node writes the one in memory back into the
// working copy first, so the copy always holds the latest of each node.
#include "config/node_settings_editor.h"

#include <algorithm>
#include <limits>

#include "config/node_working_copy.h"
#include "config/settings_codec.h"
#include "config/settings_files.h"
#include "core/call_state.h"

namespace brelk {

namespace {

constexpr int kValueCol = 24;
constexpr int kHelpRow = 20;

std::int16_t ToInt16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

void ClearHelp(ConfigConsole& console) { console.PrintAt(std::string(80, ' '), Pos{1, kHelpRow}, PcColour::kLightMagenta, PcColour::kBlack); }

void DrawLabels(ConfigConsole& console) {
  struct Label {
    int row;
    const char* text;
    PcColour fg;
    PcColour keyFg;  // the key letter, the label's second character
  };
  constexpr PcColour kField = PcColour::kLightBlue, kFieldKey = PcColour::kLightCyan;
  constexpr PcColour kMove = PcColour::kYellow, kMoveKey = PcColour::kLightRed;
  static constexpr Label kLabels[] = {
      {.row = 4, .text = "(A) Path to Drop File :", .fg = kField, .keyFg = kFieldKey},
      {.row = 5, .text = "(B) Com Port          :", .fg = kField, .keyFg = kFieldKey},
      {.row = 6, .text = "(C) IRQ (0=Default)   :", .fg = kField, .keyFg = kFieldKey},
      {.row = 7, .text = "(D) Use Fossil Driver :", .fg = kField, .keyFg = kFieldKey},
      {.row = 8, .text = "(E) Running Novell    :", .fg = kField, .keyFg = kFieldKey},
      {.row = 9, .text = "(Q)uit                   ", .fg = kMove, .keyFg = kMoveKey},
      {.row = 10, .text = "(+)Next Node", .fg = kMove, .keyFg = kMoveKey},
      {.row = 11, .text = "(-)Prev Node", .fg = kMove, .keyFg = kMoveKey},
  };
  console.ClearRows(3, 25);
  for (const Label& l : kLabels) {
    console.PrintAt(l.text, Pos{1, l.row}, l.fg, PcColour::kBlack);
    console.PrintAt(std::string(1, l.text[1]), Pos{2, l.row}, l.keyFg, PcColour::kBlack);
  }
}

class NodeEditor {
 public:
  NodeEditor(ConfigConsole& console, FileSystem& files, const ProgramSettings& settings, NodeSettings& node)
      : console_(console), settings_(settings), node_(node), copy_(files) {}

  void Run() {
    count_ = copy_.Make(settings_.nodeCount);
    if (count_ >= 1) node_ = copy_.Read(1);
    DrawLabels(console_);
    for (;;) {
      Display();
      const char key = console_.KeyChooser("ABCDEQ+-=");
      if (key == 'Q') break;
      Act(key);
    }
    console_.PrintAt("Do you want to save changes?", Pos{0, kHelpRow}, PcColour::kLightRed, PcColour::kBlack);
    if (console_.KeyChooser("YN") == 'Y') {
      copy_.Commit(current_, node_);
    } else {
      copy_.Discard();
    }
  }

 private:
  void Display() {
    console_.PrintAt(std::string(80, ' '), Pos{1, 3}, PcColour::kLightBlue, PcColour::kBlack);
    console_.PrintAt("Node #" + std::to_string(current_) + " of " + std::to_string(count_), Pos{1, 3}, PcColour::kLightBlue, PcColour::kBlack);
    node_.dropFilePath = NormalisedNodePath(node_.dropFilePath);
    std::string path = node_.dropFilePath;
    path.resize(50, ' ');
    console_.PrintAt(path, Pos{kValueCol, 4}, PcColour::kBrightWhite, PcColour::kBlack);
    console_.PrintAt(std::to_string(node_.comPort) + " ", Pos{kValueCol, 5}, PcColour::kBrightWhite, PcColour::kBlack);
    console_.PrintAt(std::to_string(node_.irq) + " ", Pos{kValueCol, 6}, PcColour::kBrightWhite, PcColour::kBlack);
    console_.PrintAt(node_.useFossil ? "Yes" : "No ", Pos{kValueCol, 7}, PcColour::kBrightWhite, PcColour::kBlack);
    console_.PrintAt(node_.runningNovell ? "Yes" : "No ", Pos{kValueCol, 8}, PcColour::kBrightWhite, PcColour::kBlack);
  }

  void Act(char key) {
    switch (key) {
      case 'A':
        console_.PrintAt("This Drive and Path to " + FieldText(settings_.dropFileName) + ".", Pos{0, kHelpRow}, PcColour::kLightMagenta, PcColour::kBlack);
        // Kept as typed: Linux paths are case-sensitive.
        node_.dropFilePath = console_.FieldEditor(node_.dropFilePath, Pos{kValueCol, 4}, 40, PcColour::kBrightWhite);
        ClearHelp(console_);
        break;
      case 'B':
        console_.PrintAt("This Com Port for this node.", Pos{0, kHelpRow}, PcColour::kLightMagenta, PcColour::kBlack);
        node_.comPort = ToInt16(NumericValue(console_.FieldEditor(std::to_string(node_.comPort), Pos{kValueCol, 5}, 2, PcColour::kBrightWhite)));
        ClearHelp(console_);
        break;
      case 'C':
        console_.PrintAt("This IRQ for this node (0 = Default).", Pos{0, kHelpRow}, PcColour::kLightMagenta, PcColour::kBlack);
        node_.irq = ToInt16(NumericValue(console_.FieldEditor(std::to_string(node_.irq), Pos{kValueCol, 6}, 2, PcColour::kBrightWhite)));
        ClearHelp(console_);
        break;
      case 'D': node_.useFossil = static_cast<std::int16_t>(~node_.useFossil); break;
      case 'E': node_.runningNovell = static_cast<std::int16_t>(~node_.runningNovell); break;
      case '+':
      case '=': Next(); break;
      case '-': Previous(); break;
      default: break;
    }
  }

  void Next() {
    if (current_ >= count_) return;
    copy_.Write(current_, node_);
    const std::string previousPath = FieldText(node_.dropFilePath);
    const int previous = current_++;
    node_ = copy_.Read(current_);
    const std::string path = CleanField(node_.dropFilePath);
    if (path.empty() || path == "/") {
      node_.dropFilePath = NextNodePath(previousPath, previous);
      node_.comPort = node_.irq = node_.useFossil = node_.runningNovell = 0;
    }
  }

  void Previous() {
    if (current_ <= 1) return;
    copy_.Write(current_, node_);
    node_ = copy_.Read(--current_);
  }

  ConfigConsole& console_;
  const ProgramSettings& settings_;
  NodeSettings& node_;
  NodeWorkingCopy copy_;
  int count_ = 0;
  int current_ = 1;
};

}  // namespace

std::string NormalisedNodePath(std::string_view stored) {
  std::string path = CleanField(stored);
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string NextNodePath(std::string_view previousPath, int previousNode) {
  const std::string folded = UpperAscii(previousPath);
  const std::size_t at = folded.find("NODE" + std::to_string(previousNode));
  if (at == std::string::npos) return "";
  return std::string(previousPath.substr(0, at + 4)) + std::to_string(previousNode + 1);
}

void RunNodeSettingsEditor(ConfigConsole& console, FileSystem& files, ProgramSettings& settings,
                           NodeSettings& node) {
  if (!files.Exists(kProgramSettingsFile)) {
    console.PrintAt("You must do the BBS and Program Configuration First.", Pos{0, kHelpRow}, PcColour::kLightRed, PcColour::kBlack);
    console.Wait(5);
    ClearHelp(console);
    return;
  }
  settings = LoadProgramSettings(files);
  NodeEditor(console, files, settings, node).Run();
}

}  // namespace brelk
