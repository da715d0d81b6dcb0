// The sort keys of the four index files and the Shell sort that orders them. The order of equal
// keys is part of the index file format, so it follows the halving-gap Shell sort exactly.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "database/bbs_entry.h"

namespace brelk {

// NAMES.NDX: bbsName as stored, all 40 bytes, trailing blanks included.
std::string NameKey(const BbsEntry& e);
// PHONE.NDX: node1Phone as stored, all 20 bytes.
std::string PhoneKey(const BbsEntry& e);
// UPDAT.NDX: ten decimal digits of the day number plus 2^31. The bias maps every int32, the
// negative ones too, onto 0 .. 4294967295 in the same order, so text order is numeric order
// everywhere (a plain zero-padded number would put -1 after 0). Day numbers of real saves are
// never negative, and the key only decides an order: no file holds it.
std::string UpdatedKey(std::int32_t day);
// MBAUD.NDX: the decimal form of maxBaud ("-" first when negative) behind "00000", last five
// characters kept: 28800 -> "28800", 9600 -> "09600", 0 -> "00000", 115200 -> "15200".
std::string BaudKey(std::int32_t maxBaud);

// The index files' sort, step for step: a Shell sort with gaps n/2, n/4, ... 1 whose inner loop
// stops at the first pair already in order, so equal keys are never exchanged. keys and recs
// are the lists 1..n of the index rebuild, held here at positions 0..n-1; both are reordered.
// Keys compare as unsigned bytes, with no case folding. This is the definition of the order;
// the rebuild reaches the same order faster through SortByRank.
void SortKeys(std::span<std::string> keys, std::span<std::int16_t> recs, bool ascending);

// The same result as SortKeys for keys replaced by their ranks (any numbers whose order and
// equalities are those of the keys), in O(n log^2 n) even for inputs that drive the Shell sort
// to n^2/8 exchanges. Each pass of the Shell sort is an insertion sort of every chain of
// positions one gap apart, and an insertion sort that never moves an element past an equal one
// is exactly a stable sort of each chain: so a pass of short chains runs as an odd-even
// transposition sort of its rows, the last pass (gap 1) as a counting sort, and the others as
// the literal inner loop, four chains at a time, while that stays cheap; a pass that stops
// being cheap is finished by a stable sort of each chain, which gives the identical order.
// "Cheap" ends after exchangesPerElement * n exchanges in a pass. Four is several times what a
// pass normally costs (about 18 exchanges per element over all the passes for 32,767 random
// keys); tests set 0 to send every insertion pass that moves anything through the stable sorts.
// At most 65536 elements (recs are 16-bit).
void SortByRank(std::span<std::uint32_t> ranks, std::span<std::int16_t> recs, bool ascending,
                std::size_t exchangesPerElement = 4);

}  // namespace brelk
