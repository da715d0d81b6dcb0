// Pieces of an image: lookup by record number, and the images a change leaves.
#include "database/data_image.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace brelk {

DataImage::DataImage(std::vector<Piece> pieces) {
  for (Piece& piece : pieces) {
    if (piece.records <= 0) continue;
    count_ += piece.records;
    ends_.push_back(count_);
    pieces_.push_back(std::move(piece));
  }
}

std::size_t DataImage::PieceOf(std::int64_t r) const {
  if (r < 1 || r > count_) throw std::out_of_range("record " + std::to_string(r) + " of an image of " + std::to_string(count_));
  return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), r - 1) - ends_.begin());
}

codec::Bytes DataImage::Record(std::int64_t r) const {
  const std::size_t k = PieceOf(r);
  const std::int64_t first = ends_[k] - pieces_[k].records;
  return codec::Bytes(pieces_[k].bytes + static_cast<std::size_t>(r - 1 - first) * kEntrySize, kEntrySize);
}

DataImage DataImage::Appended(std::vector<std::uint8_t> records) const {
  std::vector<Piece> pieces = pieces_;
  const auto count = static_cast<std::int64_t>(records.size() / kEntrySize);
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(records));
  pieces.push_back(Piece{owner, owner->data(), count});
  return DataImage(std::move(pieces));
}

std::pair<std::vector<DataImage::Piece>, std::vector<DataImage::Piece>> DataImage::AroundRecord(std::int64_t r) const {
  const std::size_t at = PieceOf(r);
  const Piece& held = pieces_[at];
  const std::int64_t before = r - 1 - (ends_[at] - held.records);
  std::vector<Piece> head(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(at));
  head.push_back(Piece{held.owner, held.bytes, before});
  std::vector<Piece> tail{Piece{held.owner, held.bytes + static_cast<std::size_t>(before + 1) * kEntrySize,
                                held.records - before - 1}};
  tail.insert(tail.end(), pieces_.begin() + static_cast<std::ptrdiff_t>(at) + 1, pieces_.end());
  return {std::move(head), std::move(tail)};
}

DataImage DataImage::Replaced(std::int64_t r, const EntryBytes& record) const {
  auto [pieces, tail] = AroundRecord(r);
  auto owner = std::make_shared<const EntryBytes>(record);
  pieces.push_back(Piece{owner, owner->data(), 1});
  pieces.insert(pieces.end(), tail.begin(), tail.end());
  return DataImage(std::move(pieces));
}

DataImage DataImage::Removed(std::int64_t r) const {
  auto [pieces, tail] = AroundRecord(r);
  pieces.insert(pieces.end(), tail.begin(), tail.end());
  return DataImage(std::move(pieces));
}

}  // namespace brelk
