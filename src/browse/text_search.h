// The text search of the main menu: every entry holding a piece of text in any of its ten text
// fields, listed in the table layout 17 to a page, and any record opened on the form.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/record_codec.h"
#include "database/data_file.h"
#include "screens/screen_context.h"

namespace brelk {

void TextSearch(ScreenContext& ctx);

// The search text as the scan compares it: upper-cased (UpperForSearch: a to z and CP437's
// accented pairs), blanks kept.
std::string SearchKey(std::string_view typed);

// Whether the stored record holds key (from SearchKey) in one of the ten searched fields: name,
// location, sysop, software, both phones, net address and the three comments. Each field is
// compared with zero bytes as blanks, trimmed at both ends and upper-cased the same way, so a key
// ending in a blank never matches at a field's end and an empty field never matches, not even an
// empty key.
bool RecordMatches(codec::Bytes record, std::string_view key);

// The record numbers of the matching records, in file order, from one read of BRELK.DAT. Record
// numbers stop at 32767, as everywhere.
std::vector<std::int16_t> FindMatches(BbsDataFile& data, std::string_view typed);

}  // namespace brelk
