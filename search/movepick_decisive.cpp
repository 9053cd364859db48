// Staged move picker and sorting routines of the decisive search. As in the
// normal picker, generation is lazy: captures only after the hash move, quiet
// moves only after the killers, and captures are selected one at a time
// rather than sorted, so a node that cuts off early pays for little.
#include "search/movepick_decisive.h"

#include <algorithm>
#include <iterator>

#include "board/captures.h"
#include "board/movelist.h"
#include "board/movetest.h"
#include "frontend/settings.h"
#include "search/history.h"
#include "search/movepick.h"
#include "search/see.h"

namespace {

constexpr Move KILLER_BITS = 0xffffff;   // from, to, promotion type and castling flags
constexpr int ALL_UNDER_PROMOTIONS = 1;

std::atomic<uint32_t>& historyOf(const SearchBlock& block, Move move) {
  return historyTable[0][moveTo(move)][block.board[moveFrom(move)]];
}

// Killer slot k of the ply, completed with its board flags, when it fits the
// position (isPseudoLegal also refuses 0, captures and promotions) and is no
// move returned before: the hash move and the earlier slots are compared by
// their completed words. Records it in killersReturned[k] (0 when refused).
Move tryKiller(SearchBlock& block, PickerState& state, int k) {
  state.killersReturned[k] = 0;
  Move killer = block.killers[block.ply][k];
  if (!isPseudoLegal(block, killer)) return 0;
  completeMoveFlags(block, killer);
  if (killer == state.hashMove) return 0;
  for (int j = 0; j < k; j++)
    if (killer == state.killersReturned[j]) return 0;
  state.killersReturned[k] = killer;
  return killer;
}

// The first killer from slot k on; the stage then names the slot returned
// (DPICK_KILLER_1 + slot), or DPICK_GEN_QUIETS with 0 when none is left.
Move nextKiller(SearchBlock& block, PickerState& state, int k) {
  for (; k < DECISIVE_KILLERS; k++) {
    if (Move killer = tryKiller(block, state, k)) {
      state.stage = DPICK_KILLER_1 + uint32_t(k);
      return killer;
    }
  }
  state.stage = DPICK_GEN_QUIETS;
  return 0;
}

bool isReturnedBefore(const PickerState& state, Move move) {
  return move == state.hashMove || std::find(std::begin(state.killersReturned), std::end(state.killersReturned),
                                             move) != std::end(state.killersReturned);
}

}  // namespace

Move pickNextMoveDecisive(SearchBlock& block) {
  const int ply = block.ply;
  PickerState& state = block.picker[ply];
  for (;;) {
    switch (state.stage) {
      case DPICK_PREPARED:
        if (state.cursor >= block.listStart[ply + 1]) return 0;
        return pickBestMoveDecisive(block, state.cursor++);
      case DPICK_HASH:
        state.stage = DPICK_GEN_CAPTURES;
        // From here on hashMove is the word the generators would give the
        // same move, or 0 when it was not returned.
        if (validateMove(block, state.hashMove)) {
          completeMoveFlags(block, state.hashMove);
          block.listStart[ply + 1] = state.cursor + 1;   // the child's list starts behind it
          return state.hashMove;
        }
        state.hashMove = 0;
        [[fallthrough]];
      case DPICK_GEN_CAPTURES:
        state.deferredCount = 0;
        generateCaptures(block, block.occupiedBy[block.otherSide], ALL_UNDER_PROMOTIONS,
                         analyzing.load(std::memory_order_relaxed));
        state.stage = DPICK_CAPTURES;
        [[fallthrough]];
      case DPICK_CAPTURES:
        while (state.cursor < block.listStart[ply + 1]) {
          const Move move = pickBestMoveDecisive(block, state.cursor++);
          if (move == state.hashMove) continue;
          // Losing captures wait for the end; once the store is full they
          // come in their place.
          if (isSeeSafe(block, move) || state.deferredCount == int32_t(std::size(state.deferredCaptures)))
            return move;
          state.deferredCaptures[state.deferredCount++] = move;
        }
        if (Move killer = nextKiller(block, state, 0)) return killer;
        continue;
      case DPICK_KILLER_1:
      case DPICK_KILLER_2:
      case DPICK_KILLER_3:
        if (Move killer = nextKiller(block, state, int(state.stage - DPICK_KILLER_1) + 1)) return killer;
        continue;
      case DPICK_GEN_QUIETS:
        state.cursor = block.listStart[ply];
        generateQuietMoves(block);
        sortQuietsByHistoryDecisive(block);
        state.stage = DPICK_QUIETS;
        [[fallthrough]];
      case DPICK_QUIETS:
        while (state.cursor < block.listStart[ply + 1]) {
          const Move move = block.moveStack[state.cursor++].move;
          if (!isReturnedBefore(state, move)) return move;
        }
        state.cursor = 0;
        state.stage = DPICK_DEFERRED;
        [[fallthrough]];
      case DPICK_DEFERRED:
        if (int32_t(state.cursor) < state.deferredCount) return state.deferredCaptures[state.cursor++];
        return 0;
      default:
        return 0;
    }
  }
}

// The same selection step as the normal picker's.
Move pickBestMoveDecisive(SearchBlock& block, uint32_t index) { return pickBestMoveNormal(block, index); }

void sortQuietsByHistoryDecisive(SearchBlock& block) {
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++) {
    MoveEntry& entry = block.moveStack[i];
    entry.score = historyOf(block, entry.move).load(std::memory_order_relaxed);
  }
  sortMoves(block);
}

void orderMovesDecisive(SearchBlock& block, Move hashMove) {
  const Move* killers = block.killers[block.ply];
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++) {
    MoveEntry& entry = block.moveStack[i];
    const Move key = entry.move & KILLER_BITS;
    const uint32_t victim = block.board[moveTo(entry.move)];
    if (hashMove && key == (hashMove & KILLER_BITS)) {
      entry.score = DECISIVE_HASH_SCORE;
    } else if (victim != EMPTY && !(entry.move & MOVE_CASTLE)) {
      entry.score = DECISIVE_CAPTURE_SCORE + 16 * uint32_t(typeOfWord(victim)) -
                    uint32_t(typeOfWord(block.board[moveFrom(entry.move)]));
    } else {
      const Move* slot = std::find(killers, killers + DECISIVE_KILLERS, key);
      entry.score = slot != killers + DECISIVE_KILLERS ? DECISIVE_KILLER_SCORE[slot - killers]
                                                       : historyOf(block, entry.move).load(std::memory_order_relaxed);
    }
  }
  sortMoves(block);
}

void orderEvasionsDecisive(SearchBlock& block) {
  // Board words carry the colour, but every victim in one list has the same
  // colour, so victims still compare by type.
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++) {
    MoveEntry& entry = block.moveStack[i];
    const uint32_t victim = block.board[moveTo(entry.move)];
    entry.score = victim == EMPTY ? 0 : victim * 256 - block.board[moveFrom(entry.move)] + 256;
  }
  sortMoves(block);
}

void sortMoveListDecisive(SearchBlock& block) { sortMoves(block); }

int copyMoveList(Move* dst, const Move* src, int capacity) {
  int count = 0;
  while (count < capacity - 1 && src[count]) {
    dst[count] = src[count];
    count++;
  }
  dst[count] = 0;
  return count;
}

void resetHistoryDecisive() {
  for (auto& square : historyTable[0])
    for (std::atomic<uint32_t>& entry : square) entry.store(DECISIVE_HISTORY_START, std::memory_order_relaxed);
}

void updateKillersDecisive(SearchBlock& block, Move move) {
  if (move & (MOVE_CAPTURE | MOVE_PROMOTION)) return;
  Move* slots = block.killers[block.ply];
  const Move key = move & KILLER_BITS;
  // Move to front: the slots before the move's own (or before the last one,
  // which it overwrites when it holds none of the first three) move down one.
  int k = 0;
  while (k < DECISIVE_KILLERS - 1 && slots[k] != key) k++;
  for (; k > 0; k--) slots[k] = slots[k - 1];
  slots[0] = key;
}

void rewardHistoryDecisive(const SearchBlock& block, Move move, int depth) {
  if (move & (MOVE_CAPTURE | MOVE_PROMOTION)) return;
  if (block.board[moveFrom(move)] >= uint32_t(HISTORY_WORDS)) return;   // no mover on the from-square
  std::atomic<uint32_t>& entry = historyOf(block, move);
  const uint64_t plies = uint64_t(depth / ONE_PLY >= 0 ? depth / ONE_PLY : -(depth / ONE_PLY));
  // Lost updates between threads only change the move order.
  const uint64_t raised = entry.load(std::memory_order_relaxed) + plies * plies;
  entry.store(uint32_t(std::min<uint64_t>(raised, DECISIVE_HISTORY_LIMIT)), std::memory_order_relaxed);
}
