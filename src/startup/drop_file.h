// Drop files: which of the five layouts a path names (DORINFO#.DEF, DOOR.SYS, SFDOORS.DAT,
// CHAIN.TXT, DOOR32.SYS), finding the file in any letter case, splitting it into lines (LF or
// CR LF) and filling the caller record from the lines of its layout, names in CP437 or UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "core/call_state.h"

namespace brelk {

// The drop file's path for a node: the node's dropFilePath and the program's dropFileName as
// stored (zero bytes as blanks, trailing blanks dropped), joined with no separator added. A name
// with "#" becomes its first seven characters, the node number and ".DEF".
std::string BuildDropFilePath(std::string_view dropFilePath, std::string_view dropFileName, int node);

enum class DropFileType { kNone = 0, kDorinfo = 1, kDoorSys = 2, kSfDoors = 5, kChainTxt = 6, kDoor32 = 7 };

// Searches the whole path, case-sensitively, for "DORINFO", "DOOR.SYS", "SFDOOR", "CHAIN.TXT"
// and "DOOR32.SYS" in that order; the last one found decides.
DropFileType DropFileTypeOf(std::string_view path);
// The last line a layout reads (every earlier line must be present too).
int LinesRead(DropFileType type);

struct DropFileCaller {
  CallerRecord caller;
  int descriptor = -1;  // DOOR32.SYS comm type 1 or 2: the inherited handle of line 2
  // DOOR32.SYS naming no usable line, as the caller record holds it (0 and empty when it names one).
  int unusableError = 0;
  std::string unusable;
};

// Line 2 of a DOOR32.SYS of comm type 1 or 2 as a descriptor number: decimal digits with blanks
// around them, at most INT_MAX. Nothing when the line is anything else ("-1", "abc", "12x").
std::optional<int> Door32Handle(std::string_view line);

// Cuts text into lines at LF, CR LF or a lone CR, as a line-input statement reads them. Ctrl-Z
// ends the text (DOS editors and some BBS packages put one at the end); a last line without an
// end counts. Lines beyond kMaxLineLength bytes keep only their start.
class LineSplitter {
 public:
  static constexpr std::size_t kMaxLineLength = 32767;
  explicit LineSplitter(std::size_t wanted) : wanted_(wanted) {}
  void Feed(std::string_view bytes);
  // True once the wanted lines are in, or the text has ended.
  bool Done() const { return lines_.size() >= wanted_ || ended_; }
  // Ends the text: a pending last line counts. Returns the lines (at most the wanted ones).
  std::vector<std::string> Finish();

 private:
  void EndLine();
  std::size_t wanted_;
  std::vector<std::string> lines_;
  std::string line_;
  bool lineStarted_ = false;
  bool afterCr_ = false;
  bool ended_ = false;
};

// A name line (user, first, last, real name or alias) as the door keeps text, in CP437: a line of
// well-formed UTF-8 holding at least one character beyond ASCII, as a Linux BBS may write it, is
// converted (a character CP437 has no form for becomes "?"); any other line is CP437 already.
// The other lines are numbers and words of ASCII, and are read as they stand.
std::string NameText(std::string_view line);

// The caller record from the lines of a layout; lines must hold at least LinesRead(type).
// Applies the rule that a connect rate of 0 is a local call (com port "0"), except in DOOR32.SYS,
// whose comm type says whether the call is remote.
DropFileCaller CallerFromDropFile(DropFileType type, const std::vector<std::string>& lines);

// The first lines of text; throws RunTimeError 62 (input past end of file) when it ends sooner.
std::vector<std::string> DropFileLines(std::string_view text, std::size_t wanted);

// The path of an existing file: path itself, or else a name in path's directory that differs
// from path's name only in letter case. Nothing when there is neither.
std::optional<std::string> FindFileAnyCase(FileSystem& files, const std::string& path);

// Reads the drop file at path. Nothing when no file is found there (in any letter case) or the
// path names no known layout; RunTimeError 62 when the file is shorter than its layout.
std::optional<DropFileCaller> ReadDropFile(FileSystem& files, const std::string& path);

}  // namespace brelk
