// Index keys and the two forms of the index sort: the literal Shell sort, and the same passes
// on packed ranks, each pass finished by stable sorts of its chains when it grows expensive.
#include "database/index_sort.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace brelk {

std::string NameKey(const BbsEntry& e) {
  std::string key(entry::kBbsNameWidth, ' ');
  codec::PutText(std::span(reinterpret_cast<std::uint8_t*>(key.data()), key.size()), 0, key.size(), e.bbsName);
  return key;
}

std::string PhoneKey(const BbsEntry& e) {
  std::string key(entry::kNode1PhoneWidth, ' ');
  codec::PutText(std::span(reinterpret_cast<std::uint8_t*>(key.data()), key.size()), 0, key.size(), e.node1Phone);
  return key;
}

std::string UpdatedKey(std::int32_t day) {
  const std::uint32_t biased = static_cast<std::uint32_t>(day) ^ 0x80000000u;
  char text[16];
  std::snprintf(text, sizeof text, "%010u", biased);
  return text;
}

std::string BaudKey(std::int32_t maxBaud) {
  const std::string padded = "00000" + std::to_string(maxBaud);
  return padded.substr(padded.size() - 5);
}

void SortKeys(std::span<std::string> keys, std::span<std::int16_t> recs, bool ascending) {
  const std::size_t n = keys.size();
  // Positions are those of the 1-based lists: position p is element p - 1.
  auto key = [&](std::size_t p) -> std::string& { return keys[p - 1]; };
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    for (std::size_t i = gap; i <= n - 1; ++i) {
      for (std::size_t j = i - gap + 1; j >= 1; j -= gap) {
        const int order = key(j).compare(key(j + gap));
        if (ascending ? order <= 0 : order >= 0) break;
        std::swap(key(j), key(j + gap));
        std::swap(recs[j - 1], recs[j + gap - 1]);
        if (j <= gap) break;  // j - gap would pass position 1
      }
    }
  }
}

namespace {

// A rank and its record packed into one word, rank in the high half, so a pass moves one word.
using Packed = std::uint64_t;
inline std::uint32_t RankOf(Packed p) { return static_cast<std::uint32_t>(p >> 32); }

template <bool kAscending>
inline bool OutOfOrder(Packed earlier, std::uint32_t laterRank) {
  return kAscending ? RankOf(earlier) > laterRank : RankOf(earlier) < laterRank;
}

// One pass of the Shell sort for one gap, as the literal sort makes it, unless it takes more
// than budget exchanges. Then it stops where it is: every chain of positions one gap apart is
// partly insertion-sorted, and no element has yet passed one with an equal rank, so a stable
// sort of each chain from there ends exactly where the insertion sort would have.
template <bool kAscending>
bool ShellPassWithin(std::vector<Packed>& items, std::size_t gap, std::size_t budget) {
  const std::size_t n = items.size();
  std::size_t exchanges = 0;
  for (std::size_t i = gap; i < n; ++i) {
    const Packed moving = items[i];
    const std::uint32_t rank = RankOf(moving);
    std::size_t j = i;
    while (j >= gap && OutOfOrder<kAscending>(items[j - gap], rank)) {
      items[j] = items[j - gap];
      j -= gap;
      if (++exchanges > budget) {
        items[j] = moving;
        return false;
      }
    }
    items[j] = moving;
  }
  return true;
}

template <bool kAscending>
void StableSortEachChain(std::vector<Packed>& items, std::size_t gap, std::vector<Packed>& chain) {
  const std::size_t n = items.size();
  for (std::size_t start = 0; start < gap; ++start) {
    chain.clear();
    for (std::size_t p = start; p < n; p += gap) chain.push_back(items[p]);
    std::stable_sort(chain.begin(), chain.end(), [](Packed a, Packed b) { return OutOfOrder<kAscending>(b, RankOf(a)); });
    std::size_t k = 0;
    for (std::size_t p = start; p < n; p += gap) items[p] = chain[k++];
  }
}

template <bool kAscending>
void SortChains(std::vector<Packed>& items, std::size_t exchangesPerElement) {
  const std::size_t n = items.size();
  std::vector<Packed> chain;
  chain.reserve(n);
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    if (!ShellPassWithin<kAscending>(items, gap, exchangesPerElement * n))
      StableSortEachChain<kAscending>(items, gap, chain);
  }
}

}  // namespace

void SortByRank(std::span<std::uint32_t> ranks, std::span<std::int16_t> recs, bool ascending,
                std::size_t exchangesPerElement) {
  std::vector<Packed> items(ranks.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i] = (static_cast<Packed>(ranks[i]) << 32) | static_cast<std::uint16_t>(recs[i]);
  if (ascending)
    SortChains<true>(items, exchangesPerElement);
  else
    SortChains<false>(items, exchangesPerElement);
  for (std::size_t i = 0; i < items.size(); ++i) {
    ranks[i] = RankOf(items[i]);
    recs[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(items[i] & 0xFFFF));
  }
}

}  // namespace brelk
