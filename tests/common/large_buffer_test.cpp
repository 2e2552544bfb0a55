/*
 * Checks a movable byte buffer and an arena that hands out aligned pieces. A new buffer must read
 * as zero, and a move must leave its source empty. The arena test fills each piece with a letter
 * at once but reads them back only after the last allocation, so an overlap shows as a wrong
 * letter.
 */
#include "common/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

TEST(LargeBuffer, StartsZeroedAndMovesItsRoom) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{5000}, std::size_t{3 * 1024 * 1024 + 7}}) {
    SCOPED_TRACE(size);
    LargeBuffer buffer(size);
    ASSERT_EQ(buffer.size(), size);
    EXPECT_EQ(buffer.data()[0], 0);
    EXPECT_EQ(buffer.data()[size - 1], 0);
    std::memset(buffer.data(), 'x', size);

    LargeBuffer moved(std::move(buffer));
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_EQ(moved.size(), size);
    EXPECT_EQ(moved.data()[size - 1], 'x');
    moved.shrink(1);
    EXPECT_EQ(moved.view(), "x");
  }
}

// Many small pieces, some aligned, one larger than a block: none overlaps
// another, and each keeps what was written to it.
TEST(LargeArena, HandsOutSeparateAlignedPieces) {
  constexpr std::size_t kBlock = 4096;
  LargeArena arena(kBlock);
  struct Piece {
    char* data;
    std::size_t size;
    char fill;
  };
  std::vector<Piece> pieces;
  const std::size_t sizes[] = {1, 7, 64, 1000, 3 * kBlock, 13, 0, 4000, 5};
  const std::size_t alignments[] = {1, 8, 16, 64};
  for (int round = 0; round < 20; ++round) {
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      // Shifting by the round pairs each size with each of the four alignments over the 20 rounds,
      // the empty and the oversized piece included.
      const std::size_t alignment = alignments[(round + i) % std::size(alignments)];
      auto* const data = static_cast<char*>(arena.allocate(sizes[i], alignment));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % alignment, 0u);
      // The letters repeat every 26 pieces, but pieces handed out one after another differ, so an
      // overlap between neighbours is visible.
      const auto fill = static_cast<char>('a' + pieces.size() % 26);
      std::memset(data, fill, sizes[i]);
      pieces.push_back({data, sizes[i], fill});
    }
  }
  for (const Piece& piece : pieces) {
    EXPECT_EQ(std::string(piece.data, piece.size), std::string(piece.size, piece.fill));
  }
}

}  // namespace
}  // namespace tolvane
