// Staged move picker of the normal search. Generation is lazy: captures only
// after the hash and second moves, quiet moves only after the killers, so a
// node that cuts off early never generates or sorts its quiet moves; the
// captures are selected one at a time instead of sorted.
#include "search/movepick.h"

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/checks.h"
#include "board/movelist.h"
#include "board/movetest.h"
#include "frontend/settings.h"
#include "search/history.h"
#include "search/see.h"

namespace {

constexpr int MAX_DEFERRED = 16;                 // PickerState::deferredCaptures
constexpr int ALL_UNDER_PROMOTIONS_DEPTH = 6 * ONE_PLY;   // half plies: from here every under-promotion is tried
constexpr Move KILLER_BITS = 0xffffff;           // from, to, promotion type and castling flags
// A history value moves towards the limit (reward) or towards 0 (penalty)
// by depth / 2^HISTORY_RATE_SHIFT of the way each time.
constexpr int32_t HISTORY_LIMIT = 32768;
constexpr int HISTORY_RATE_SHIFT = 10;

// Evasion scores: the hash move, then captures minus the mover's type.
constexpr uint32_t EVASION_HASH_SCORE = 0x40000000;
constexpr uint32_t EVASION_CAPTURE_SCORE = 0x20000000;

// Tie keys of equal-scored captures by promotion type (none, knight, bishop,
// rook, queen); en passant goes before all of them.
constexpr uint32_t promotionTieBonus[8] = {0, 0x3000, 0, 0x2000, 0x1000, 0, 0, 0};
constexpr uint32_t EN_PASSANT_TIE_BONUS = 0x4000;

// May the hash or second move be tried here. A stored move may come from a
// position whose key collided with this one: isMovePlausible refutes what the
// board can refute.
int isPlausible(const SearchBlock& block, Move move) {
#ifdef VESK_STANDARD_CASTLING
  // Castling only between the standard squares, which makeMove checks in
  // full (the right, the rook and the squares between): an own man on from
  // and none on to is enough here.
  if (move & MOVE_CASTLE)
    return colourOfWord(block.board[moveFrom(move)]) == block.sideToMove &&
           colourOfWord(block.board[moveTo(move)]) != block.sideToMove;
#endif
  return isMovePlausible(block, move);
}

// Hands out the hash or second move before any list exists: the child's list
// starts behind the ply's still empty one.
Move handOutStored(SearchBlock& block, const PickerState& state, Move move) {
  block.listStart[block.ply + 1] = state.cursor + 1;
  return move;
}

// The capture at the cursor or behind it with the highest score, equal scores
// by captureTieKey; the cursor moves past it. The chosen entry is written at
// the cursor, so the entries before the cursor are the moves already handed
// out (the check stages look there for repeats).
Move selectCapture(SearchBlock& block, PickerState& state) {
  MoveEntry* list = block.moveStack;
  const uint32_t first = state.cursor++, end = block.listStart[block.ply + 1];
  MoveEntry best = list[first];
  for (uint32_t i = first + 1; i < end; i++) {
    if (list[i].score > best.score ||
        (list[i].score == best.score && captureTieKey(list[i].move) > captureTieKey(best.move))) {
      const MoveEntry later = list[i];
      list[i] = best;
      best = later;
    }
  }
  list[first] = best;
  return best.move;
}

// The next capture by selection that is not the hash move; 0 at the end of
// the list. No exchange test: these nodes look only for a capture that lifts
// them to the window.
Move nextCaptureButHash(SearchBlock& block, PickerState& state) {
  while (state.cursor < block.listStart[block.ply + 1]) {
    const Move move = selectCapture(block, state);
    if (move != state.hashMove) return move;
  }
  return 0;
}

// Killer slot of the ply when it differs from the moves handed out before it
// (the hash move, the second move, slot 0 for slot 1) and fits the board;
// completed with its pawn flags. Records it in killersReturned; 0 when none.
Move tryKiller(SearchBlock& block, PickerState& state, int slot) {
  Move killer = block.killers[block.ply][slot];
  state.killersReturned[slot] = 0;
  if (killer == (state.hashMove & KILLER_BITS) || killer == (state.secondMove & KILLER_BITS)) return 0;
  if (slot == 1 && killer == block.killers[block.ply][0]) return 0;
  if (!isPseudoLegal(block, killer)) return 0;   // also refuses 0, captures and promotions
  completeMoveFlags(block, killer);
  state.killersReturned[slot] = killer;
  return killer;
}

// Quiet moves of the ply's list by the chosen history table, highest first.
void orderQuietMoves(SearchBlock& block, uint32_t historySelect) {
  const auto& table = historyTable[historySelect];
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++) {
    MoveEntry& entry = block.moveStack[i];
    entry.score = table[moveTo(entry.move)][block.board[moveFrom(entry.move)]].load(std::memory_order_relaxed);
  }
  sortMoves(block);
}

// Generates the ply's next list behind the entries already handed out rather
// than over them, so that later stages can tell a move returned before.
template <typename Generate>
void generateBehind(SearchBlock& block, Generate generate) {
  uint32_t& start = block.listStart[block.ply];
  const uint32_t saved = start;
  start = block.listStart[block.ply + 1];
  generate();
  start = saved;
}

bool isListedBefore(const SearchBlock& block, uint32_t index, Move move) {
  for (uint32_t i = block.listStart[block.ply]; i < index; i++)
    if (block.moveStack[i].move == move) return true;
  return false;
}

// The next entry of a check or gain-quiet list that is neither the hash move
// nor a move handed out before: the check generator may list a move twice
// and may list a pawn capture the capture stage returned; a gain quiet may be
// one of the checks. onlyChecksRepeat: the list holds no captures and only
// its checking moves can be repeats, so only they are looked up.
Move nextNewMove(SearchBlock& block, PickerState& state, bool onlyChecksRepeat) {
  while (state.cursor < block.listStart[block.ply + 1]) {
    const uint32_t index = state.cursor++;
    const Move move = block.moveStack[index].move;
    if (move == state.hashMove) continue;
    if ((!onlyChecksRepeat || givesCheck(block, move)) && isListedBefore(block, index, move)) continue;
    return move;
  }
  return 0;
}

// The history entry of a quiet move, with its mover still on the
// from-square; none for captures and promotions, which never touch it.
std::atomic<uint32_t>* quietHistoryEntry(const SearchBlock& block, Move move, uint32_t historySelect) {
  if (move & (MOVE_CAPTURE | MOVE_PROMOTION)) return nullptr;
  return &historyTable[historySelect][moveTo(move)][block.board[moveFrom(move)]];
}

}  // namespace

uint32_t captureTieKey(Move move) {
  return promotionTieBonus[movePromotion(move)] | ((move & MOVE_EN_PASSANT) ? EN_PASSANT_TIE_BONUS : 0) |
         uint32_t(moveFrom(move)) << 6 | uint32_t(moveTo(move));
}

Move pickNextMoveNormal(SearchBlock& block) {
  const int ply = block.ply;
  PickerState& state = block.picker[ply];
  const Bitboard enemies = block.occupiedBy[block.otherSide];
  const Bitboard enemyPawns = block.pieceBitboards[block.otherSide][PAWN];
  for (;;) {
    switch (state.stage) {
      case PICK_PREPARED:
        if (state.cursor >= block.listStart[ply + 1]) return 0;
        return pickBestMoveNormal(block, state.cursor++);

      // Main sequence.
      case PICK_HASH:
        state.stage = PICK_SECOND;
        if (isPlausible(block, state.hashMove)) return handOutStored(block, state, state.hashMove);
        [[fallthrough]];
      case PICK_SECOND:
        state.stage = PICK_GEN_CAPTURES;
        // A second move equal to the hash move has been handed out already.
        if (state.secondMove != state.hashMove && isPlausible(block, state.secondMove))
          return handOutStored(block, state, state.secondMove);
        continue;
      case PICK_CAPTURES_FIRST:
        block.listStart[ply + 1] = state.cursor + 1;
        state.stage = PICK_GEN_CAPTURES;
        [[fallthrough]];
      case PICK_GEN_CAPTURES:
        state.deferredCount = 0;
        generateCaptures(block, enemies, state.depth >= ALL_UNDER_PROMOTIONS_DEPTH,
                         analyzing.load(std::memory_order_relaxed));
        state.stage = PICK_CAPTURES;
        [[fallthrough]];
      case PICK_CAPTURES:
        while (state.cursor < block.listStart[ply + 1]) {
          const Move move = selectCapture(block, state);
          if (move == state.hashMove || move == state.secondMove) continue;
          if (isSeeSafe(block, move)) return move;
          // Losing captures wait for the end; once the store is full they
          // come in their place.
          if (state.deferredCount == MAX_DEFERRED) return move;
          state.deferredCaptures[state.deferredCount++] = move;
        }
        state.stage = PICK_KILLER_1;
        if (Move killer = tryKiller(block, state, 0)) return killer;
        [[fallthrough]];
      case PICK_KILLER_1:
        state.stage = PICK_GEN_QUIETS;
        if (Move killer = tryKiller(block, state, 1)) return killer;
        [[fallthrough]];
      case PICK_GEN_QUIETS:
        state.cursor = block.listStart[ply];
        generateQuietMoves(block);
        orderQuietMoves(block, state.historySelect);
        state.stage = PICK_QUIETS;
        [[fallthrough]];
      case PICK_QUIETS:
        while (state.cursor < block.listStart[ply + 1]) {
          const Move move = block.moveStack[state.cursor++].move;
          if (move == state.hashMove || move == state.secondMove || move == state.killersReturned[0] ||
              move == state.killersReturned[1])
            continue;
          return move;
        }
        state.cursor = 0;
        state.stage = PICK_DEFERRED;
        [[fallthrough]];
      case PICK_DEFERRED:
        if (int32_t(state.cursor) < state.deferredCount) return state.deferredCaptures[state.cursor++];
        return 0;

      // Captures, then checking moves.
      case PICK_REDUCED_HASH:
        state.stage = PICK_REDUCED_GEN_CAPTURES;
        if (isPlausible(block, state.hashMove)) return handOutStored(block, state, state.hashMove);
        [[fallthrough]];
      case PICK_REDUCED_GEN_CAPTURES:
        generateCaptures(block, state.historySelect == 1 ? enemies & ~enemyPawns : enemies, 0, 0);
        state.stage = PICK_REDUCED_CAPTURES;
        [[fallthrough]];
      case PICK_REDUCED_CAPTURES:
        if (Move move = nextCaptureButHash(block, state)) return move;
        generateBehind(block, [&] {
          generateChecks(block, state.historySelect == 1 ? enemyPawns : 0, 0, 0);
        });
        state.stage = PICK_REDUCED_CHECKS;
        [[fallthrough]];
      case PICK_REDUCED_CHECKS:
        return nextNewMove(block, state, false);

      // Captures, checking moves, then quiet moves of a large enough gain.
      case PICK_GAIN_HASH:
        state.stage = PICK_GAIN_GEN_CAPTURES;
        if (isPlausible(block, state.hashMove)) return handOutStored(block, state, state.hashMove);
        [[fallthrough]];
      case PICK_GAIN_GEN_CAPTURES:
        generateCaptures(block, enemies, 0, 0);
        state.stage = PICK_GAIN_CAPTURES;
        [[fallthrough]];
      case PICK_GAIN_CAPTURES:
        if (Move move = nextCaptureButHash(block, state)) return move;
        generateBehind(block, [&] { generateChecks(block, 0, 0, 0); });
        state.stage = PICK_GAIN_CHECKS;
        [[fallthrough]];
      case PICK_GAIN_CHECKS:
        if (Move move = nextNewMove(block, state, false)) return move;
        generateBehind(block, [&] { generateGainQuiets(block, state.gainThreshold); });
        state.stage = PICK_GAIN_QUIETS;
        [[fallthrough]];
      case PICK_GAIN_QUIETS:
        return nextNewMove(block, state, true);

      default:
        return 0;
    }
  }
}

Move pickBestMoveNormal(SearchBlock& block, uint32_t index) {
  MoveEntry best = block.moveStack[index];
  for (uint32_t i = index + 1; i < block.listStart[block.ply + 1]; i++) {
    if (block.moveStack[i].score > best.score) {
      const MoveEntry later = block.moveStack[i];
      block.moveStack[i] = best;
      best = later;
    }
  }
  return best.move;
}

void orderEvasionsNormal(SearchBlock& block, Move hashMove, uint32_t historySelect) {
  const Move* killers = block.killers[block.ply];
  const auto& table = historyTable[historySelect];
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++) {
    MoveEntry& entry = block.moveStack[i];
    const Move key = entry.move & KILLER_BITS;
    const int from = moveFrom(entry.move), to = moveTo(entry.move);
    if (hashMove && key == (hashMove & KILLER_BITS))
      entry.score = EVASION_HASH_SCORE;
    else if (block.board[to] != EMPTY)
      entry.score = EVASION_CAPTURE_SCORE - uint32_t(typeOfWord(block.board[from]));
    else if (key == killers[0])
      entry.score = SCORE_KILLER_0;
    else if (key == killers[1])
      entry.score = SCORE_KILLER_1;
    else
      entry.score = table[to][block.board[from]].load(std::memory_order_relaxed);
  }
  sortMoves(block);
}

void updateKillers(SearchBlock& block, Move move) {
  if (move & (MOVE_CAPTURE | MOVE_PROMOTION)) return;
  Move* slots = block.killers[block.ply];
  const Move key = move & KILLER_BITS;
  if (slots[0] == key) return;
  slots[1] = slots[0];
  slots[0] = key;
}

// Lost updates between threads only change the move order.
void rewardHistory(const SearchBlock& block, Move move, uint32_t historySelect, int depth) {
  if (std::atomic<uint32_t>* entry = quietHistoryEntry(block, move, historySelect)) {
    const int32_t h = int32_t(entry->load(std::memory_order_relaxed));
    entry->store(uint32_t(h + (((HISTORY_LIMIT - h) * depth) >> HISTORY_RATE_SHIFT)), std::memory_order_relaxed);
  }
}

void penaliseHistory(const SearchBlock& block, Move move, uint32_t historySelect, int depth) {
  if (std::atomic<uint32_t>* entry = quietHistoryEntry(block, move, historySelect)) {
    const int32_t h = int32_t(entry->load(std::memory_order_relaxed));
    entry->store(uint32_t(h - ((h * depth) >> HISTORY_RATE_SHIFT)), std::memory_order_relaxed);
  }
}
