#pragma once
// The position record: one SearchBlock holds a position and everything a
// search of it needs per ply, so a thread can search a block without locks.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "platform/spinlock.h"

constexpr int MAX_THREADS = 16;
constexpr int PLY_ROWS = 64;             // plies 0..62 of a search and one spare
constexpr int MOVE_STACK_SIZE = 3072;    // all move lists of one line of play
constexpr int MAX_HISTORY = 800;         // game plies of gameHistory and checkState
constexpr int PV_ROWS = 63;
constexpr int PV_ROW_LENGTH = 65;

struct MoveEntry {
  Move move;
  uint32_t score;   // ordering key, compared unsigned, highest first
};

// State of the position before move k, and move k itself (written by make-move).
struct HistoryRecord {
  Move move;                    // 0 for a null move
  uint32_t capturedType;        // NO_PIECE for quiet moves, en passant, castling, null
  int32_t castleRights;
  int32_t epSquare;
  int32_t fiftyCounter;
  uint32_t materialSignature;
  int32_t evalAfter;            // static score after the move, side to move there
  int32_t lazyCount;            // consecutive lazy evaluations up to the position after
  uint64_t hashKey;
  uint64_t pawnKey;
};

// Per-ply state of the staged move picker (written by the node, advanced by the picker).
struct PickerState {
  uint32_t stage;
  uint32_t cursor;              // next moveStack index to examine
  int32_t depth;                // remaining depth of the node, half plies
  uint32_t historySelect;
  int32_t gainThreshold;
  Move hashMove;
  Move secondMove;
  Move killersReturned[4];
  Move deferredCaptures[16];
  int32_t deferredCount;
};

// Kind-specific words of a split point. A node that shares its remaining
// moves with idle threads stores, besides the split fields every kind has,
// the record of its kind (splitKind, and the search family, say which); each
// worker continues the node's move loop from its own copy of the block. Words
// marked "shared" are read and written in the splitting block itself, under
// its blockLock, by every thread at the split point.

// PV nodes (normal kinds 0 and 1, decisive kind 0). No extension is owed to
// the moves a split hands out: the first-move extension serves the move the
// node searched before it split.
struct PvSplitWords {
  int32_t parentEval;           // the parent's static score, the node's parentEval argument
  Move previousMove;            // the move that led to the node (recapture extension)
};

// Deep zero-window node not in check (normal kind 2).
struct ZeroWindowSplitWords {
  int32_t movesSearched;        // shared: moves counted so far, pruned ones included
  int32_t lateMoveBase;         // base of the late-move futility tests
  int32_t lateReduction;        // reduction of late quiet moves, half plies
  uint32_t historySelect;       // history table the node's moves update
  Move excludedMove;            // the move nobody searches at this node, 0 = none
  int32_t prunedMark;           // shared: 0, or SPLIT_PRUNED once a thread skipped or pruned a move
  uint64_t probeKey;            // the key the node probes and stores under
};

// Nodes in check that hand out their prepared evasion list (normal kinds 3
// and 5, decisive kind 2).
struct EvasionSplitWords {
  uint32_t nextEvasion;         // shared: moveStack index of the next evasion to hand out
  int32_t movesSearched;        // shared: moves counted so far (normal kind 3, decisive kind 2)
  Move excludedMove;            // normal kind 3: the move nobody searches here, 0 = none
};

// Shallow zero-window node not in check (normal kind 4).
struct ShallowSplitWords {
  int32_t movesSearched;        // shared: moves searched so far
  uint32_t historySelect;       // history table the node's moves update
  int32_t prunedMark;           // shared: 0, or SPLIT_PRUNED once a thread pruned a move
};

// Decisive zero-window node not in check (decisive kind 1).
struct DecisiveZeroWindowSplitWords {
  int32_t movesSearched;        // shared: moves counted so far
  int32_t futilityMargin;       // the node's futility margin of its depth
  int32_t reductionBase;        // reduction of late moves, half plies
  int32_t droppedMark;          // shared: 0, or SPLIT_PRUNED once a thread dropped a move by futility
};

struct SearchBlock {
  // --- The position: board .. killers is copied whole when a node is handed
  // to another thread, so it must hold plain data only. ---
  uint32_t board[128];          // 0..63 squares; 64..127 always EMPTY
  int32_t sideToMove;
  int32_t otherSide;
  int32_t castleRights;         // CASTLE_* bits
  int32_t epSquare;             // -1 when none
  int32_t fiftyCounter;         // plies since the last pawn move or capture
  int32_t pieceCount[2][6];
  int32_t menCount;
  int32_t nonPawnMaterial[2];
  uint32_t materialSignature;
  Bitboard occupied;
  Bitboard occupiedRotFile;
  Bitboard occupiedRotA1H8;
  Bitboard occupiedRotH1A8;
  Bitboard occupiedBy[2];
  Bitboard pieceBitboards[2][6];
  Bitboard attackMaps[PLY_ROWS][2];   // per ply, squares attacked by each colour (filled by evaluate)
  uint8_t pawnFiles[2][10];           // [colour][1 + file]: bit r = pawn on rank r
  int32_t kingSquare[2];
  uint64_t hashKey;
  uint64_t pawnKey;
  int32_t ply;                  // distance from the search root
  int32_t gamePly;              // index of the next gameHistory record
  uint64_t nodeCount;           // nodes searched in this block

  // Split point of this node: the fields every kind has, then its kind's record.
  int32_t splitKind;            // which node function split (SPLIT_KIND_*)
  int32_t splitDepth;           // remaining depth of the node, half plies
  int32_t splitAlpha;           // the node's alpha (beta - 1 for a zero window); raised by merged results
  int32_t splitBeta;
  uint32_t splitFlags;          // the node's flags; SPLIT_CUTOFF set by a worker that settled the node
  Move splitBestMove;           // best move so far (in a worker's block: its own)
  int32_t splitBestScore;       // best score so far (in a worker's block: its result)
  int32_t splitEval;            // static score of the node (not the kinds in check)
  union {
    PvSplitWords splitPv;
    ZeroWindowSplitWords splitZeroWindow;
    EvasionSplitWords splitEvasions;
    ShallowSplitWords splitShallow;
    DecisiveZeroWindowSplitWords splitDecisiveZeroWindow;
  };

  Move killers[PLY_ROWS][4];
  // --- End of the leading part. ---

  int32_t positionalEval[PLY_ROWS];   // final score (white's view) minus material, per ply
  PickerState picker[PLY_ROWS];
  MoveEntry moveStack[MOVE_STACK_SIZE];
  uint32_t listStart[PLY_ROWS + 1];   // ply p owns moveStack[listStart[p] .. listStart[p+1])
  HistoryRecord gameHistory[MAX_HISTORY];
  uint32_t checkState[MAX_HISTORY];   // check state of the position after k moves
  Move pv[PV_ROWS][PV_ROW_LENGTH];
  int32_t pvLength[PLY_ROWS];

  // Tree of split blocks: shared between threads. The lock has a cache line
  // of its own: the workers of a split point take it for every move, while
  // the master spins on activeHelpers and the owner reads stopFlag.
  alignas(CACHE_LINE) SpinLock blockLock;
  alignas(CACHE_LINE) int32_t ownerThread;   // 0 = main thread; also picks the pawn hash table
  SearchBlock* childBlocks[MAX_THREADS];
  SearchBlock* parentBlock;
  std::atomic<int32_t> activeHelpers;
  std::atomic<int32_t> stopFlag;       // 1 = stop; on rootBlock also "no search running"
};

// Bytes of the leading part (board .. killers) that a split copies whole.
constexpr size_t POSITION_COPY_BYTES = offsetof(SearchBlock, positionalEval);

// The game position.
extern SearchBlock rootBlock;

// Side to move: is it in check in the block's current position?
inline bool isInCheck(const SearchBlock& block) {
  return isInCheckState(block.checkState[block.gamePly]);
}

// Fixed Zobrist keys: the book and analysis files depend on them, never change them.
extern const uint64_t zobristPiece[2][6][64];
extern const uint64_t zobristCastle[16];
extern const uint64_t zobristEnPassant[64];   // non-zero only on ranks 3 and 6
constexpr uint64_t zobristSide = 0xc139b61d3da793b1ULL;

// materialSignature contributions: count index in the low 24 bits, pawn-unit balance on top.
extern const int32_t materialSignatureDelta[2][8];
extern const int32_t pieceValue[8];
constexpr int MAT_INDEX_MASK = 0xffffff;

// Keys and signature of a block computed from scratch (for checks and tests).
uint64_t computeHashKey(const SearchBlock& block);
uint64_t computePawnKey(const SearchBlock& block);
uint32_t computeMaterialSignature(const SearchBlock& block);
