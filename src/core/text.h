// Fixed-width stored texts as their readers use them, and letter case the way the door has always
// compared keys and names: a to z only, so bytes of the PC character set above 127 never change,
// whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace brelk {

// NUL bytes become blanks, then blanks are trimmed at both ends.
std::string CleanField(std::string_view text);
// A stored settings text as its readers use it: NUL bytes (a field never edited) are blanks,
// trailing blanks removed.
std::string FieldText(std::string_view stored);
// Lower case with a capital at the start and after each of "' -.".
std::string NameCase(std::string_view name);
// Letter case of a to z only, as the door has always compared keys and names: bytes of the PC
// character set above 127 never change, whatever the locale.
char UpperAscii(char c);
char LowerAscii(char c);
std::string UpperAscii(std::string_view text);
// Trailing blanks removed (the settings' RTRIM).
std::string TrimRight(std::string_view text);


}  // namespace brelk
