// Fuzzes the BBS entry record decoder: any 481 bytes decode, encode back to the same bytes, and
// the visible-text helpers accept every field.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "database/bbs_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelk::EntryBytes record{};
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const brelk::BbsEntry entry = brelk::DecodeEntry(record);
  if (brelk::EncodeEntry(entry) != record) __builtin_trap();
  for (const std::string* field : {&entry.enteredBy, &entry.bbsName, &entry.location, &entry.sysop, &entry.software,
                                   &entry.node1Phone, &entry.node2Phone, &entry.netAddress, &entry.comment1,
                                   &entry.comment2, &entry.comment3}) {
    const std::string visible = brelk::VisibleText(*field);
    if (visible.size() > field->size() || brelk::HasText(*field) != !visible.empty()) __builtin_trap();
    // Stored again at the field's width, the visible value reads back the same.
    const std::string stored = brelk::StoredText(visible, field->size());
    if (stored.size() != field->size() || brelk::VisibleText(stored) != visible) __builtin_trap();
  }
  return 0;
}
