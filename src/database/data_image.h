// BRELK.DAT's whole records as one reading of the file found them, or as a change made under the
// data lock left them. An image never changes once made and is shared, so the scans of one locked
// operation and the index builds on their own threads all read one copy while the list goes on
// changing; a change makes a new image out of the old one's pieces without copying them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "database/bbs_entry.h"

namespace brelk {

class DataImage {
 public:
  // A run of whole records in file order, kept alive by owner.
  struct Piece {
    std::shared_ptr<const void> owner;
    const std::uint8_t* bytes = nullptr;
    std::int64_t records = 0;
  };

  DataImage() = default;
  explicit DataImage(std::vector<Piece> pieces);

  std::int64_t RecordCount() const { return count_; }
  // Record r, 1 .. RecordCount().
  codec::Bytes Record(std::int64_t r) const;
  const std::vector<Piece>& pieces() const { return pieces_; }
  // fn(recordNumber, record bytes) for every record in order.
  template <class Fn>
  void ForEachRecord(Fn&& fn) const;

  // The image with whole records (a multiple of 481 bytes) after its last record.
  DataImage Appended(std::vector<std::uint8_t> records) const;
  // The image with record r (1 .. RecordCount()) replaced, or taken out.
  DataImage Replaced(std::int64_t r, const EntryBytes& record) const;
  DataImage Removed(std::int64_t r) const;

 private:
  // Which piece holds record r (1 .. RecordCount(), else std::out_of_range).
  std::size_t PieceOf(std::int64_t r) const;
  // The pieces of the records before record r, then those of the records after it.
  std::pair<std::vector<Piece>, std::vector<Piece>> AroundRecord(std::int64_t r) const;
  std::vector<Piece> pieces_;
  std::vector<std::int64_t> ends_;  // records up to and including each piece
  std::int64_t count_ = 0;
};

template <class Fn>
void DataImage::ForEachRecord(Fn&& fn) const {
  std::int32_t r = 0;
  for (const Piece& piece : pieces_)
    for (std::int64_t k = 0; k < piece.records; ++k) {
      const std::uint8_t* rec = piece.bytes + static_cast<std::size_t>(k) * kEntrySize;
      // A record is eight cache lines and a scan reads a few fields of each, a stride the
      // hardware does not follow on its own: the record eight ahead is fetched whole.
      for (std::size_t line = 0; line < kEntrySize; line += 64) __builtin_prefetch(rec + 8 * kEntrySize + line);
      fn(++r, codec::Bytes(rec, kEntrySize));
    }
}

}  // namespace brelk
