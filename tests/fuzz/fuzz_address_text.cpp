// Fuzzes the internet address both ways in: the input as a typed address (read as one, or refused
// with a message safe for a terminal), and as a record whose reserved bytes may hold one (an
// address read there is written back to the very same bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "database/address_text.h"
#include "database/internet_address.h"

namespace {

using namespace brelk;

// What a text reads as, shown and read again, is the same address, and it can be stored.
void CheckShownAgain(const InternetAddress& a) {
  const TypedAddress again = ParseAddressText(AddressText(a));
  if (!again.address || again.address->host != a.host || again.address->telnetPort != a.telnetPort ||
      again.address->sshPort != a.sshPort || again.address->rloginPort != a.rloginPort)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TypedAddress typed = ParseAddressText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (typed.address.has_value() == !typed.problem.empty()) __builtin_trap();
  for (char c : typed.problem)
    if (c < 0x20 || c > 0x7E) __builtin_trap();
  if (typed.address) {
    CheckShownAgain(*typed.address);
    BbsEntry e;
    if (!SetInternetAddress(e, *typed.address) || ReadInternetAddress(e) != typed.address) __builtin_trap();
  }

  EntryBytes record{};
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const BbsEntry entry = DecodeEntry(record);
  if (const std::optional<InternetAddress> stored = ReadInternetAddress(entry)) {
    BbsEntry copy = entry;
    if (!SetInternetAddress(copy, *stored) || copy.reserved != entry.reserved) __builtin_trap();
    CheckShownAgain(*stored);
  }
  if (const std::optional<InternetAddress> checked = AddressForChecks(entry)) CheckShownAgain(*checked);
  return 0;
}
