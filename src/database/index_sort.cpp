// Index keys and the two forms of the index sort: the literal Shell sort, and the same passes on
// ranks packed one word an element, each run the cheapest exact way for its chains' length.
#include "database/index_sort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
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

// One element of the emulation in one 32-bit word: its rank in the high half (turned round for a
// descending sort, so every pass sorts ascending) and its record in the low half, the top bit
// flipped so that a signed comparison orders words as their unsigned ranks. A word is out of
// order before another when its rank is the higher one: ranks alone decide, never records.
using Word = std::int32_t;
constexpr std::uint32_t kRecordBits = 0xFFFF;
constexpr std::uint32_t kTopBit = 0x80000000u;

inline Word MakeWord(std::uint32_t rank, std::int16_t rec) {
  return static_cast<Word>(((rank << 16) | static_cast<std::uint16_t>(rec)) ^ kTopBit);
}
inline std::uint32_t RankOf(Word w) { return (static_cast<std::uint32_t>(w) ^ kTopBit) >> 16; }
inline std::int16_t RecordOf(Word w) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(w & 0xFFFF)); }
inline bool OutOfOrder(Word earlier, Word later) { return earlier > (later | static_cast<Word>(kRecordBits)); }

// Four words side by side (GCC and Clang vector extensions: SSE2 on x86-64, plain code elsewhere).
typedef Word Lanes __attribute__((vector_size(16)));
constexpr std::size_t kLanes = 4;
inline Lanes LoadLanes(const Word* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreLanes(Word* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
inline bool AnyLane(Lanes mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}
constexpr Lanes kRecordLanes = {static_cast<Word>(kRecordBits), static_cast<Word>(kRecordBits),
                                static_cast<Word>(kRecordBits), static_cast<Word>(kRecordBits)};

// A pass whose chains are at most this long runs as an odd-even transposition sort of the rows
// of gap words: each of its rounds compares every row with the next, column by column, and swaps
// a pair that is out of order. Only neighbours in a chain are ever swapped and only when out of
// order, so equal ranks never pass each other and the result is the insertion sort's; a chain
// of L elements is sorted after L rounds. Below this length that is a few vector operations per
// element, well under what the insertion sort's mispredicted branches cost.
constexpr std::size_t kTranspositionRows = 16;

void TranspositionPass(std::vector<Word>& w, std::size_t gap) {
  const std::size_t n = w.size();
  const std::size_t rows = (n + gap - 1) / gap;
  bool quietRound = false;
  for (std::size_t round = 0; round < rows; ++round) {
    bool swapped = false;
    for (std::size_t row = round % 2; row + 1 < rows; row += 2) {
      Word* upper = w.data() + row * gap;
      Word* lower = upper + gap;
      const std::size_t width = std::min(gap, n - (row + 1) * gap);
      std::size_t c = 0;
      Lanes any = {0, 0, 0, 0};
      for (; c + kLanes <= width; c += kLanes) {
        const Lanes a = LoadLanes(upper + c), b = LoadLanes(lower + c);
        const Lanes out = a > (b | kRecordLanes);
        const Lanes flip = (a ^ b) & out;
        StoreLanes(upper + c, a ^ flip);
        StoreLanes(lower + c, b ^ flip);
        any |= out;
      }
      swapped = swapped || AnyLane(any);
      for (; c < width; ++c) {
        if (OutOfOrder(upper[c], lower[c])) {
          std::swap(upper[c], lower[c]);
          swapped = true;
        }
      }
    }
    // Two rounds in a row without a swap: every neighbouring pair is in order.
    if (!swapped && quietRound) return;
    quietRound = !swapped;
  }
}

// The literal inner loop from the hole at j: the elements a gap apart above it that are out of
// order with moving move down one gap each, and moving takes the last hole; exchanges counts the
// moves.
inline void SinkInto(Word* a, std::size_t j, std::size_t gap, Word moving, std::size_t& exchanges) {
  while (j >= gap && OutOfOrder(a[j - gap], moving)) {
    a[j] = a[j - gap];
    j -= gap;
    ++exchanges;
  }
  a[j] = moving;
}

// One pass as the literal sort makes it (its inner loop, position by position), unless it takes
// more than budget exchanges: then it stops where it is. Every chain is then partly insertion
// sorted and no element has yet passed one of equal rank, so a stable sort of each chain from
// there ends exactly where the insertion sort would have.
bool InsertionPassWithin(std::vector<Word>& w, std::size_t gap, std::size_t budget) {
  std::size_t exchanges = 0;
  for (std::size_t i = gap; i < w.size(); ++i) {
    SinkInto(w.data(), i, gap, w[i], exchanges);
    if (exchanges > budget) return false;
  }
  return true;
}

// The same pass with four neighbouring positions inserted at once: with gap >= 4 they belong to
// four different chains, and at every step the lanes still moving stand side by side (each a
// whole number of gaps below its start), so one vector compare and one masked store move them
// all. A lane stops at its first element in order, as the literal inner loop does.
bool LanePassWithin(std::vector<Word>& w, std::size_t gap, std::size_t budget) {
  const std::size_t n = w.size();
  Word* const a = w.data();
  std::size_t exchanges = 0;
  std::size_t i = gap;
  for (; i + kLanes <= n; i += kLanes) {
    const Lanes moving = LoadLanes(a + i);
    const Lanes movingHigh = moving | kRecordLanes;
    Lanes above = LoadLanes(a + i - gap);
    Lanes active = above > movingHigh;
    if (!AnyLane(active)) continue;
    Lanes steps = {0, 0, 0, 0};
    std::size_t depth = 0;
    bool pastTop = false;  // lane 0 has no element a gap further up, the others may still have
    for (;;) {
      Word* hole = a + i - depth * gap;
      const Lanes here = LoadLanes(hole);
      StoreLanes(hole, (here & ~active) | (above & active));
      steps -= active;
      ++depth;
      if (i < (depth + 1) * gap) {
        pastTop = true;
        break;
      }
      const Lanes next = LoadLanes(a + i - (depth + 1) * gap);
      active &= next > movingHigh;
      if (!AnyLane(active)) break;
      above = next;
    }
    Word stepsOf[kLanes], movingOf[kLanes], activeOf[kLanes];
    std::memcpy(stepsOf, &steps, sizeof steps);
    std::memcpy(movingOf, &moving, sizeof moving);
    std::memcpy(activeOf, &active, sizeof active);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t j = i + lane - static_cast<std::size_t>(stepsOf[lane]) * gap;
      if (pastTop && activeOf[lane] != 0) {
        SinkInto(a, j, gap, movingOf[lane], exchanges);
      } else {
        a[j] = movingOf[lane];
      }
      exchanges += static_cast<std::size_t>(stepsOf[lane]);
    }
    if (exchanges > budget) return false;
  }
  for (; i < n; ++i) {
    SinkInto(a, i, gap, a[i], exchanges);
    if (exchanges > budget) return false;
  }
  return true;
}

void StableSortEachChain(std::vector<Word>& w, std::size_t gap, std::vector<Word>& chain) {
  const std::size_t n = w.size();
  for (std::size_t start = 0; start < gap; ++start) {
    chain.clear();
    for (std::size_t p = start; p < n; p += gap) chain.push_back(w[p]);
    std::stable_sort(chain.begin(), chain.end(), [](Word x, Word y) { return OutOfOrder(y, x); });
    std::size_t k = 0;
    for (std::size_t p = start; p < n; p += gap) w[p] = chain[k++];
  }
}

// The last pass, gap 1, is one stable sort of the whole list by rank: a counting sort, with no
// comparisons at all.
void CountingPass(std::vector<Word>& w, std::uint32_t rankCount) {
  std::vector<std::uint32_t> start(static_cast<std::size_t>(rankCount) + 1, 0);
  for (Word x : w) ++start[RankOf(x) + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<Word> sorted(w.size());
  for (Word x : w) sorted[start[RankOf(x)]++] = x;
  w.swap(sorted);
}

}  // namespace

void SortByRank(std::span<std::uint32_t> ranks, std::span<std::int16_t> recs, bool ascending,
                std::size_t exchangesPerElement) {
  const std::size_t n = ranks.size();
  if (n < 2) return;
  // Ranks as 16-bit numbers in the same order: kept as they are when they fit, else replaced by
  // their places among the distinct ranks (fewer than 65536 when n is, as for any index).
  if (n > 65536) throw std::length_error("SortByRank: more than 65536 elements");
  std::vector<std::uint32_t> distinct;
  std::uint32_t top = *std::max_element(ranks.begin(), ranks.end());
  if (top > 0xFFFF) {
    distinct.assign(ranks.begin(), ranks.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    top = static_cast<std::uint32_t>(distinct.size() - 1);
  }
  const auto small = [&](std::uint32_t rank) {
    const std::uint32_t r = distinct.empty()
                                ? rank
                                : static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), rank) -
                                                             distinct.begin());
    return ascending ? r : top - r;
  };
  std::vector<Word> w(n);
  for (std::size_t i = 0; i < n; ++i) w[i] = MakeWord(small(ranks[i]), recs[i]);

  std::vector<Word> chain;
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    if ((n + gap - 1) / gap <= kTranspositionRows) {
      TranspositionPass(w, gap);
    } else if (gap == 1) {
      CountingPass(w, top + 1);
    } else {
      const std::size_t budget = exchangesPerElement * n;
      const bool finished = gap >= kLanes ? LanePassWithin(w, gap, budget) : InsertionPassWithin(w, gap, budget);
      if (!finished) StableSortEachChain(w, gap, chain);
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = ascending ? RankOf(w[i]) : top - RankOf(w[i]);
    ranks[i] = distinct.empty() ? r : distinct[r];
    recs[i] = RecordOf(w[i]);
  }
}

}  // namespace brelk
