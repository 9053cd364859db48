// Passed pawns. Every passed pawn and candidate gets a bonus by rank and,
// in the endgame, for a free and safe path and for the kings' distances to
// its stop square. When a side is down to at most a rook, its opponent's
// passers are raced: which side has a passer the enemy king cannot catch,
// who queens first, and whether the first queen checks or stops the other.
//
// Both colours run the same code; ranks are counted from the moving side
// (0 = its first rank) and turned back into board ranks where squares are
// needed. Files are not mirrored.
#include "eval/passers.h"

#include <cstdlib>

#include "board/bitboard.h"

namespace {

// By the pawn's rank counted from its own side.
constexpr int32_t passedBonusMg[8] = {0, 0, 0, 978, 2900, 5800, 9642, 9642};
constexpr int32_t passedBonusEg[8] = {292, 292, 292, 672, 1418, 2546, 4040, 4040};
constexpr int32_t passedNoOwnBlockerEg[8] = {0, 0, 0, 52, 156, 314, 524, 524};
constexpr int32_t passedNoEnemyBlockerEg[8] = {0, 0, 0, 266, 788, 1576, 2622, 2622};
constexpr int32_t passedSafePathEg[8] = {0, 0, 0, 202, 600, 1202, 2000, 2000};
constexpr int32_t passedEnemyKingEg[8] = {0, 0, 0, 262, 778, 1558, 2590, 2590};   // per square of distance
constexpr int32_t passedOwnKingEg[8] = {0, 0, 0, 132, 390, 782, 1300, 1300};

constexpr int RACE_ROOK_MATERIAL = 500;   // races are judged up to this much enemy material
constexpr int RACE_WON = 51200;           // a queen that cannot be stopped
constexpr int RACE_CHECKED = 3200;        // a queen met at once by the other side's queen
constexpr int PAIR_VS_ROOK = 19200;       // two far-advanced connected passers against a rook
constexpr int PAIR_VS_MINOR_LEVEL = 6400; // ... against a minor piece, pawns on one rank
constexpr int PAIR_VS_MINOR = 960;        // ... against a minor piece, pawns on two ranks

constexpr int NO_RACE = 127;
constexpr int PAIR_RACE = 16;             // a connected pair that the king alone cannot hold

// One colour's race, built while its passers are visited.
struct RaceState {
  int moves = NO_RACE;         // moves its best unstoppable passer needs to promote
  int queenSquare = NO_SQUARE; // where that passer promotes
  int pawnRank = 0;            // its rank from its own side; 0 for a pair
  bool blocked = false;        // a man stands ahead of it on its file
  bool escorted = false;       // it only runs with its king's help and the tempo
  bool pair = false;           // two passers the king cannot both catch
  bool connectedPair = false;  // moves is PAIR_RACE
  int extraTempo = 0;          // the defender, to move, catches a pair one move later
  int slowMoves = NO_RACE;     // fewest moves of a passer its king can catch
  int stoppable = 0;           // passers recorded as stoppable
  int firstRank = 0, firstFile = 0;   // the first recorded (the higher file)
  int lastRank = 0, lastFile = 0;     // the last recorded
};

inline int forward(int colour) { return colour == WHITE ? NORTH : SOUTH; }
inline int backward(int colour) { return colour == WHITE ? SOUTH : NORTH; }
inline int relativeRank(int colour, int square) { return colour == WHITE ? rankOf(square) : 7 - rankOf(square); }
inline int boardRank(int colour, int rank) { return colour == WHITE ? rank : 7 - rank; }
inline int relativeSquare(int colour, int file, int rank) { return makeSquare(file, boardRank(colour, rank)); }

// King distance from square to a point given by file and board rank (the
// point may lie one rank off the board beyond a pawn of the last rank).
inline int distanceTo(int square, int file, int rank) {
  const int df = std::abs(fileOf(square) - file), dr = std::abs(rankOf(square) - rank);
  return df > dr ? df : dr;
}
inline int distance(int a, int b) { return distanceTo(a, fileOf(b), rankOf(b)); }

// Would a queen of the other colour arriving on square check kingColour's king?
int testKingLine(const SearchBlock& block, int kingColour, int square, int rank) {
  const int king = block.kingSquare[kingColour];
  const int d = directionBetween[king][square];
  if (d < 0) return 0;
  const int blocker = firstBlocker(block, king, d);
  if (blocker == NO_SQUARE && distance(king, square) > 1) return 1;
  // Straight towards the enemy's promotion rank, the promoting pawn itself
  // may be the only man between king and queen.
  return d == backward(kingColour) && blocker != NO_SQUARE && rankOf(blocker) == rank;
}

void setRace(RaceState& race, int moves, int queenSquare, int pawnRank, bool blocked, bool escorted) {
  race.moves = moves;
  race.queenSquare = queenSquare;
  race.pawnRank = pawnRank;
  race.blocked = blocked;
  race.escorted = escorted;
  race.pair = false;
}

void setPairRace(RaceState& race, int moves, int queenSquare) {
  setRace(race, moves, queenSquare, 0, false, false);
  race.pair = true;
}

// The race rules for one passer of us on square (rank r from our side),
// against an enemy with at most a rook. Returns the endgame score it adds.
int racePasser(const SearchBlock& block, int us, int square, int r, const PawnHashEntry& entry,
               RaceState& race) {
  const int them = us ^ 1;
  const int file = fileOf(square);
  const int ownKing = block.kingSquare[us], enemyKing = block.kingSquare[them];
  const int defenderTempo = block.sideToMove == them;
  const int attackerTempo = 1 - defenderTempo;
  const int enemyMaterial = block.nonPawnMaterial[them];

  if (enemyMaterial) {
    // Connected passers on the 6th and 7th against one piece.
    if (r < 5) return 0;
    const unsigned left = block.pawnFiles[us][file];   // file - 1; entry 0 is empty beside the a-file
    const bool leftOn7th = left >> boardRank(us, 6) & 1;
    const bool leftOn6th = left >> boardRank(us, 5) & 1;
    if (!(leftOn6th || leftOn7th) || !(entry.passedFiles[us] >> (file - 1) & 1)) return 0;
    const int r2 = leftOn7th ? 6 : 5;
    if (7 - r < distance(enemyKing, square) - defenderTempo &&
        7 - r2 < distance(enemyKing, relativeSquare(us, file - 1, r2)) - defenderTempo) {
      if (enemyMaterial == RACE_ROOK_MATERIAL) return PAIR_VS_ROOK;
      return r == r2 ? PAIR_VS_MINOR_LEVEL : PAIR_VS_MINOR;
    }
    return 0;
  }

  if (7 - r >= race.moves) return 0;
  const int enemyKingRank = relativeRank(us, enemyKing);
  const int queenSquare = relativeSquare(us, file, 7);
  const int blocker = firstBlocker(block, square, forward(us));
  const bool blocked = blocker != NO_SQUARE;
  const int doubleStep = r == 1;
  const int runMoves = (blocked ? 8 - r : 7 - r) - doubleStep;

  // Rule of the square.
  if (enemyKingRank < r - defenderTempo || distance(enemyKing, square) > 7 - r + defenderTempo) {
    setRace(race, runMoves, queenSquare, r, blocked, false);
    return 0;
  }

  const int ownFileGap = std::abs(fileOf(ownKing) - file), enemyFileGap = std::abs(fileOf(enemyKing) - file);
  const int ownToPawn = distance(ownKing, square), enemyToPawn = distance(enemyKing, square);
  const int ownToQueen = distance(ownKing, queenSquare), enemyToQueen = distance(enemyKing, queenSquare);
  if (ownFileGap <= enemyFileGap && ownToPawn <= enemyToPawn && ownToQueen <= enemyToQueen) {
    // Escorted by our king. A rook pawn whose path is blocked is still held
    // when the enemy king reaches the square two files in from the blocker.
    bool held = false;
    if ((file == 0 || file == 7) && blocked)
      held = distance(enemyKing, makeSquare(file == 0 ? 2 : 5, rankOf(blocker))) <= defenderTempo;
    if (!held) {
      setRace(race, runMoves, queenSquare, r, blocked, false);
      return 0;
    }
  } else if (ownFileGap - attackerTempo <= enemyFileGap && ownToPawn - attackerTempo <= enemyToPawn &&
             ownToQueen - attackerTempo <= enemyToQueen && std::abs(fileOf(ownKing) - fileOf(enemyKing)) > 1) {
    // Escorted once our king has made its move.
    setRace(race, 8 - r - doubleStep, queenSquare, r, blocked, true);
    return 0;
  }

  // The enemy king catches it.
  if (!(enemyKingRank >= r && enemyToPawn <= 7 - r) && 7 - r < race.slowMoves) race.slowMoves = 7 - r;
  if (race.stoppable == 0) {
    race.firstRank = r;
    race.firstFile = file;
  } else {
    race.lastRank = r;
    race.lastFile = file;
  }
  race.stoppable++;
  return 0;
}

// Two passers the enemy king can each catch, but not both.
void raceStoppablePair(const SearchBlock& block, int us, RaceState& race) {
  const int them = us ^ 1;
  const int enemyKing = block.kingSquare[them];
  const int attackerTempo = block.sideToMove == us;
  const int m1 = 7 - race.firstRank, m2 = 7 - race.lastRank;
  const int f1 = race.firstFile, f2 = race.lastFile;
  const int gap = f1 - f2;
  if (m1 > m2) {
    if (m1 < gap + attackerTempo && m1 < race.moves) setPairRace(race, m1, relativeSquare(us, f1, 7));
  } else if (m1 < m2) {
    if (m2 < gap + attackerTempo && m2 < race.moves) setPairRace(race, m2, relativeSquare(us, f2, 7));
  } else if (m1 < gap && m1 < race.moves) {
    setPairRace(race, m1, relativeSquare(us, us == WHITE ? f1 : f2, 7));
    const int kingFile = fileOf(enemyKing);
    if (block.sideToMove == them && 7 - relativeRank(us, enemyKing) < m1 && f1 - kingFile < m1 &&
        kingFile - f2 < m1) {
      race.moves = m1 + 1;
      race.extraTempo = 1;
    }
  }
  if (race.moves == NO_RACE && gap == 1 && std::abs(race.firstRank - race.lastRank) <= 1) {
    setPairRace(race, PAIR_RACE, NO_SQUARE);
    race.connectedPair = true;
  }
}

void withdrawPair(RaceState& race) {
  race.moves = NO_RACE;
  race.pair = race.connectedPair = false;
}

// Bonus pass over the colour's passed and candidate files, h-file first,
// with the race rules for its passers. Adds our terms, our view, to mg and eg.
void scoreColourPassers(const SearchBlock& block, const PawnHashEntry& entry, int us, RaceState& race,
                        int32_t& mg, int32_t& eg) {
  const int them = us ^ 1;
  const Bitboard ourAttacks = block.attackMaps[block.ply][us];
  const Bitboard theirAttacks = block.attackMaps[block.ply][them];
  const int enemyMaterial = block.nonPawnMaterial[them];
  const unsigned files = entry.passedFiles[us] | entry.candidateFiles[us];
  for (int file = 7; file >= 0; file--) {
    if (!(files >> file & 1)) continue;
    const unsigned onFile = block.pawnFiles[us][file + 1];
    const int square = makeSquare(file, us == WHITE ? 31 - __builtin_clz(onFile) : __builtin_ctz(onFile));
    const int r = relativeRank(us, square);
    mg += passedBonusMg[r];
    eg += passedBonusEg[r];
    if (r >= 3) {
      if (enemyMaterial) {
        const Bitboard ahead = rayMask[square][forward(us)];
        if (!(ahead & block.occupiedBy[us])) eg += passedNoOwnBlockerEg[r];
        if (!(ahead & block.occupiedBy[them])) eg += passedNoEnemyBlockerEg[r];
        if (r >= 5 && !(ahead & theirAttacks & ~ourAttacks)) eg += passedSafePathEg[r];
      }
      const int stopRank = boardRank(us, r + 1);
      eg += passedEnemyKingEg[r] * distanceTo(block.kingSquare[them], file, stopRank) -
            passedOwnKingEg[r] * distanceTo(block.kingSquare[us], file, stopRank);
    }
    if ((entry.candidateFiles[us] >> file & 1) || enemyMaterial > RACE_ROOK_MATERIAL) continue;
    eg += racePasser(block, us, square, r, entry, race);
  }
  if (race.stoppable >= 2) raceStoppablePair(block, us, race);
}

// Our passer queens first. The score it earns for us.
int winRace(const SearchBlock& block, int us, const RaceState& ours, const RaceState& theirs) {
  // A slow enemy passer that queens as soon as ours may still save them,
  // unless their king is out of reach of our pawn or our queen checks it.
  if (theirs.slowMoves > ours.moves % PAIR_RACE || ours.pair) return RACE_WON;
  const int them = us ^ 1;
  const int enemyKing = block.kingSquare[them];
  const int pawnSquare = relativeSquare(us, fileOf(ours.queenSquare), ours.pawnRank);
  if (relativeRank(us, enemyKing) < ours.pawnRank - 1 || distance(enemyKing, pawnSquare) > 8 - ours.pawnRank ||
      (testKingLine(block, them, ours.queenSquare, boardRank(us, ours.pawnRank)) && ours.moves <= theirs.slowMoves))
    return RACE_WON;
  return 0;
}

// Does our queening square control theirs: the long diagonal between them
// empty, or our passer right in front of theirs on one file?
bool controlsQueeningSquare(const SearchBlock& block, int us, const RaceState& ours, const RaceState& theirs) {
  const int ourQueen = ours.queenSquare, theirQueen = theirs.queenSquare;
  const int ourFile = fileOf(ourQueen), theirFile = fileOf(theirQueen);
  if ((ourFile == 0 && theirFile == 7) || (ourFile == 7 && theirFile == 0))
    return !(rayMask[ourQueen][directionBetween[ourQueen][theirQueen]] & block.occupied);
  if (ourFile != theirFile) return false;
  const int ourPawn = relativeSquare(us, ourFile, ours.pawnRank);
  const int theirPawn = relativeSquare(us ^ 1, theirFile, theirs.pawnRank);
  return firstBlocker(block, theirPawn, forward(us)) == ourPawn;
}

// Squares from which our king holds a blocked enemy a-pawn (aFile) or
// h-pawn while our passer queens on the neighbouring file.
bool inRookPawnRegion(int square, int us, bool aFile) {
  const int file = aFile ? fileOf(square) : 7 - fileOf(square);
  const int rank = relativeRank(us, square);
  return (rank <= 3 && file <= 4) || (rank == 4 && file <= 3) || (rank == 5 && file == 1);
}

// Both sides queen on the same move and it is our turn to test what the
// first queen achieves. The score it earns for us.
int judgeQueening(const SearchBlock& block, int us, const RaceState& ours, const RaceState& theirs) {
  const int them = us ^ 1;
  const int enemyKing = block.kingSquare[them];
  // Our new queen checks their king, so their pawn never queens in time.
  if (!theirs.blocked && !theirs.escorted && !ours.pair &&
      testKingLine(block, them, ours.queenSquare, boardRank(us, ours.pawnRank)) &&
      enemyKing != theirs.queenSquare) {
    if (distance(enemyKing, theirs.queenSquare) <= 2 &&
        std::abs(fileOf(ours.queenSquare) - fileOf(theirs.queenSquare)) != 1)
      return RACE_CHECKED;
    return RACE_WON;
  }
  if (theirs.pair) return 0;
  if (controlsQueeningSquare(block, us, ours, theirs)) {
    const int info = kingRayInfo[theirs.queenSquare][enemyKing];
    const int k = info >= 0 ? info & 15 : 15;
    if (!theirs.blocked && !theirs.escorted) return k < 2 ? 0 : k == 2 ? RACE_CHECKED : RACE_WON;
    return k < 3 ? 0 : RACE_WON;
  }
  if (!theirs.blocked) return 0;
  const int theirFile = fileOf(theirs.queenSquare), ourFile = fileOf(ours.queenSquare);
  const int ownKing = block.kingSquare[us];
  const bool rookPawnCase = (theirFile == 0 && ourFile == 1 && inRookPawnRegion(ownKing, us, true)) ||
                            (theirFile == 7 && ourFile == 6 && inRookPawnRegion(ownKing, us, false));
  if (!rookPawnCase) return 0;
  const int ourPawn = relativeSquare(us, ourFile, ours.pawnRank);
  return (rayMask[ourPawn][backward(us)] & block.occupied) ? 0 : RACE_WON;
}

}  // namespace

int testWhiteKingLine(const SearchBlock& block, int square, int rank) {
  return testKingLine(block, WHITE, square, rank);
}

int testBlackKingLine(const SearchBlock& block, int square, int rank) {
  return testKingLine(block, BLACK, square, rank);
}

void evaluatePassedPawns(const SearchBlock& block, const PawnHashEntry& entry, int32_t scores[2]) {
  if (!(entry.passedFiles[WHITE] | entry.candidateFiles[WHITE] | entry.passedFiles[BLACK] |
        entry.candidateFiles[BLACK]))
    return;
  RaceState white, black;
  int32_t whiteMg = 0, whiteEg = 0, blackMg = 0, blackEg = 0;
  scoreColourPassers(block, entry, WHITE, white, whiteMg, whiteEg);
  scoreColourPassers(block, entry, BLACK, black, blackMg, blackEg);
  int32_t eg = whiteEg - blackEg;

  // A connected pair counts only while the other side cannot answer with
  // two stoppable passers of its own.
  if (white.stoppable >= 2 && black.stoppable >= 2) {
    if (white.connectedPair) withdrawPair(white);
    if (black.connectedPair) withdrawPair(black);
  }

  const int stm = block.sideToMove;   // the defender's tempo against white's passers
  const int w = white.moves, b = black.moves;
  if (w != NO_RACE || b != NO_RACE) {
    if (w < b + white.extraTempo - stm)
      eg += winRace(block, WHITE, white, black);
    else if (b < w + black.extraTempo - (1 - stm))
      eg -= winRace(block, BLACK, black, white);
    else if (b != w - (1 - stm))
      eg += judgeQueening(block, WHITE, white, black);
    else
      eg -= judgeQueening(block, BLACK, black, white);
  }
  scores[0] += whiteMg - blackMg;
  scores[1] += eg;
}
