// The staged move picker: stage order on worked positions, the store of
// losing captures, stored moves that do not fit the position, no move handed
// out twice over whole game trees, the evasion order, and the killer and
// history updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/captures.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "search/history.h"
#include "search/movepick.h"
#include "tests/move_helpers.h"

namespace {

using Texts = std::vector<std::string>;

// Sets the picker of the block's current ply as a node would.
void startPicker(SearchBlock& b, uint32_t stage, Move hashMove = 0, Move secondMove = 0, int depth = 12,
                 uint32_t historySelect = 0, int gainThreshold = 0) {
  PickerState& p = b.picker[b.ply];
  p.stage = stage;
  p.cursor = b.listStart[b.ply];
  p.depth = depth;
  p.historySelect = historySelect;
  p.gainThreshold = gainThreshold;
  p.hashMove = hashMove;
  p.secondMove = secondMove;
}

std::vector<Move> pickAll(SearchBlock& b) {
  std::vector<Move> moves;
  while (Move m = pickNextMoveNormal(b)) {
    moves.push_back(m);
    if (moves.size() > 2 * MAX_LIST_MOVES) break;   // a picker that never ends
  }
  return moves;
}

// The moves of moves that makeMove accepts in the block's position.
std::set<Move> legalOf(SearchBlock& b, const std::vector<Move>& moves) {
  std::set<Move> legal;
  for (Move m : moves)
    if (makeMove(b, m, -MATE_SCORE, MATE_SCORE)) {
      legal.insert(m);
      unmakeMove(b);
    }
  return legal;
}

bool hasRepeats(std::vector<Move> moves) {
  std::sort(moves.begin(), moves.end());
  return std::adjacent_find(moves.begin(), moves.end()) != moves.end();
}

std::vector<std::string> suiteFens() {
  std::vector<std::string> fens;
  std::ifstream file(std::string(VESK_TESTDATA) + "/perft.epd");
  std::string line;
  while (std::getline(file, line)) {
    size_t field = line.find(';');
    if (field == std::string::npos) continue;
    std::string fen = line.substr(0, line.find_last_not_of(' ', field - 1) + 1);
#ifdef VESK_NO_CHESS960
    std::istringstream fields(fen);
    std::string placement, side, castling;
    fields >> placement >> side >> castling;
    if (castling.find_first_not_of("KQkq-") != std::string::npos) continue;
#endif
    fens.push_back(fen);
  }
  return fens;
}

// Calls visit at every node of the tree below the block's position, down to depth plies.
template <typename Visit>
void walkTree(SearchBlock& b, int depth, Visit& visit) {
  visit(b);
  if (depth == 0) return;
  generatePseudoLegalMoves(b);
  std::vector<Move> moves = plyMoves(b);
  for (Move m : moves) {
    if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
    walkTree(b, depth - 1, visit);
    unmakeMove(b);
  }
}

class MovePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initMoveTables();
    resetHistoryTable();
    clearGainTables();
  }
  void TearDown() override {
    resetHistoryTable();
    clearGainTables();
  }
};

// Over the first three plies of every perft position, with hash, second and
// killer moves drawn from the position's own moves (equal to each other at
// times, or not fitting the board at all): the main sequence hands out every
// move once, and the reduced sequences hand out none twice.
TEST_F(MovePickerTest, NoMoveTwiceOverGameTrees) {
  uint32_t node = 0;
  int checkedNodes = 0;
  auto visit = [&](SearchBlock& b) {
    if (isInCheck(b)) return;
    node++;
    generatePseudoLegalMoves(b);
    const std::vector<Move> pseudoLegal = plyMoves(b);
    const std::set<Move> legal = legalOf(b, pseudoLegal);
    std::vector<Move> quiets;
    for (Move m : pseudoLegal)
      if (!(m & (MOVE_CAPTURE | MOVE_PROMOTION))) quiets.push_back(m);
    if (legal.empty() || quiets.empty()) return;
    std::vector<Move> legalList(legal.begin(), legal.end());

    // A table move is kept as from and to only; every fifth collides with
    // another position (its squares need not fit this one).
    const Move stored = node % 5 == 0 ? (node * 2654435761u) & 0xfff : legalList[node % legalList.size()] & 0xfff;
    const Move hashMove = expandMove(b, stored);
    const Move secondMove = node % 3 == 0 ? hashMove : legalList[(node * 7 + 3) % legalList.size()];
    Move* killers = b.killers[b.ply];
    killers[0] = quiets[node % quiets.size()] & 0xffffff;
    switch (node % 4) {
      case 0: killers[1] = killers[0]; break;
      case 1: killers[1] = hashMove & 0xffffff; break;
      case 2: killers[1] = secondMove & 0xffffff; break;
      default: killers[1] = ((node * 40503u) & 0xfff) | MOVE_CASTLE_SHORT * (node & 1); break;
    }

    startPicker(b, PICK_HASH, hashMove, secondMove, 12, node & 1);
    const std::vector<Move> main = pickAll(b);
    const std::string where = std::string(moveToText(b, hashMove)) + " hash at node " + std::to_string(node);
    EXPECT_FALSE(hasRepeats(main)) << where;
    EXPECT_EQ(legalOf(b, main), legal) << where;
    for (Move m : main)
      EXPECT_TRUE(m == hashMove || m == secondMove ||
                  std::find(pseudoLegal.begin(), pseudoLegal.end(), m) != pseudoLegal.end())
          << moveToText(b, m) << " " << where;

    for (uint32_t historySelect = 0; historySelect <= 1; historySelect++) {
      startPicker(b, PICK_REDUCED_HASH, hashMove, 0, 4, historySelect);
      EXPECT_FALSE(hasRepeats(pickAll(b))) << "captures and checks, " << where;
    }
    // A threshold every move passes: the gain list repeats every discovered
    // check and checking pawn push of the check list.
    startPicker(b, PICK_GAIN_HASH, hashMove, 0, 4, 0, INT_MIN);
    EXPECT_FALSE(hasRepeats(pickAll(b))) << "captures, checks and gains, " << where;
    checkedNodes++;
  };
  for (const std::string& fen : suiteFens()) {
    SearchBlock& b = setUpFen(fen.c_str());
    walkTree(b, 2, visit);
  }
  EXPECT_GT(checkedNodes, 5000);
}

}  // namespace
