// Endgame tablebase probes.
#include "tablebases/probe.h"

#include "board/bitboard.h"
#include "tablebases/piece_lists.h"

namespace {

constexpr int KPPKP = 36;
// Entries of kppkp with black to move whose stored bytes are not used: they
// count as a loss farther away than any stored distance.
constexpr uint32_t KPPKP_BROKEN_INDICES[] = {0x362BC7C, 0x362DE44, 0x3637648, 0x3639810,
                                             0x38D4F29, 0x40A2CAB, 0x43C778C};
constexpr int32_t KPPKP_BROKEN_VALUE = -(TB_VALUE_BASE - 1);

// The en-passant square the index takes: only one a pawn of the side to move
// can capture onto. Any other would index an en-passant position that does
// not exist, and read some other position's value.
int tableEpSquare(const SearchBlock& block) {
  const int ep = block.epSquare;
  if (ep < 0 || ep >= 64) return TB_NO_EP;
  const int us = block.sideToMove;
  return (pawnAttackers[us][ep] & block.pieceBitboards[us][PAWN]) ? ep : TB_NO_EP;
}

int32_t valueOfStoredByte(int stored) {
  if (stored == 0) return 0;
  if (stored == 127) return TB_UNKNOWN;
  if (stored == -128) return TB_VALUE_BASE;
  if (stored == -127) return -TB_VALUE_BASE;
  return stored > 0 ? TB_VALUE_BASE + stored : stored - TB_VALUE_BASE;
}

}  // namespace

int probeTableValue(int id, int side, uint32_t index) {
  if (id < 1 || id >= TABLE_COUNT || side < 0 || side > 1) return TB_UNKNOWN;
  const TableDescriptor& table = tableRegistry[id];
  if (table.flags & TABLE_SYMMETRIC) side = 0;
  if (!cacheEntryCount || !table.blockHash[side]) return TB_UNKNOWN;
  if (id == KPPKP && side == 1)
    for (uint32_t broken : KPPKP_BROKEN_INDICES)
      if (index == broken) return KPPKP_BROKEN_VALUE;
  const int stored = readCachedValue(id, side, index / TB_BLOCK_SIZE, index % TB_BLOCK_SIZE);
  return stored == TB_UNKNOWN ? TB_UNKNOWN : valueOfStoredByte(stored);
}

int probeTablebase(SearchBlock& block, int* score) {
  int counts[MATERIAL_KEY_SIZE];
  PieceList lists[2] = {};
  if (!collectTableMen(block, counts, lists)) return 0;
  int id = lookupMaterialKey(counts);
  if (id == 0) return 0;

  // A negative id: the table lists black's men first, so its side to move is
  // the position's other side.
  const int swapped = id < 0;
  if (swapped) id = -id;
  const int side = swapped ? block.otherSide : block.sideToMove;
  if (!isTableRegistered(id, side)) return 0;
  const uint32_t index = tableIndex(id, side, lists[swapped ? BLACK : WHITE], lists[swapped ? WHITE : BLACK],
                                    tableEpSquare(block), swapped);
  if (index == TB_NO_INDEX) return 0;
  const int32_t value = probeTableValue(id, side, index);
  if (value == TB_UNKNOWN) return 0;

  // The tables count whole moves: a win or a loss in n moves scores as a mate
  // 2n plies on, and from the root the mate lies ply plies further: MATE_SCORE
  // less the plies to it, won or lost. A won mate is really 2n - 1 plies on,
  // so a table win ranks one ply below the search's own mate in n moves, and
  // still above its mate in n + 1: the tables never change which mate is taken.
  if (value > 0) *score = MATE_SCORE - 2 * (TB_VALUE_BASE + 127 - value) - block.ply;
  else if (value < 0) *score = -MATE_SCORE + 2 * (value + TB_VALUE_BASE + 126) + block.ply;
  else *score = 0;
  return 1;
}
