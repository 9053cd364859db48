#pragma once
// The tablebase probe against an outside oracle. Gaviota's tables (Debian's
// gaviotatb and libgaviotatb-dev) give the distance to mate of every legal
// position of kpk, kqk and krk. A test-only writer stores those distances as
// table files, each byte at the index our own index functions give; so the
// oracle tests check the probe (material lookup, exchanged colours, the table
// side read, the block cache, compressed files, the score) and the searches'
// mate scores, not the layout of the files, which the index tests check
// against the published examples. Without Gaviota (VESK_GAVIOTA undefined)
// they skip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/fen.h"
#include "tests/move_helpers.h"
#include "tests/tablebase_files.h"
#include "tests/tablebase_men.h"
#include "tests/tb_encoder.h"
#include "tablebases/probe.h"

#ifdef VESK_GAVIOTA
#include <gtb-probe.h>

namespace oracle {


// --- The oracle ---

// What Gaviota says of a position: illegal, a draw, or a mate `plies` half
// moves ahead for `winner`.
struct Verdict {
  bool legal = false;
  int winner = -1;   // WHITE, BLACK, or -1 for a draw
  int plies = 0;
};

// Three men: the two kings and one man of `kind` (KIND_PAWN..KIND_QUEEN)
// owned by `owner`, with `sideToMove` to move.
struct ThreeMen {
  int whiteKing, blackKing, man, kind, owner, sideToMove;
};

class Gaviota {
 public:
  // Whether the 3-man tables could be opened; once per test program.
  static bool start() {
    static const bool ready = [] {
      paths = tbpaths_add(tbpaths_init(), VESK_GAVIOTA_TABLES);
      tb_init(0, tb_CP4, paths);
      tbcache_init(4 << 20, 10);
      std::atexit([] {
        tbcache_done();
        tb_done();
        tbpaths_done(paths);
      });
      return (tb_availability() & 3) == 3;
    }();
    return ready;
  }

  static Verdict judge(const ThreeMen& m) {
    // Gaviota's piece codes and square numbers are ours (pawn 1 .. queen 5, a1 = 0).
    unsigned white[3] = {unsigned(m.whiteKing), tb_NOSQUARE, tb_NOSQUARE};
    unsigned black[3] = {unsigned(m.blackKing), tb_NOSQUARE, tb_NOSQUARE};
    unsigned char whitePieces[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
    unsigned char blackPieces[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
    (m.owner == WHITE ? white : black)[1] = unsigned(m.man);
    (m.owner == WHITE ? whitePieces : blackPieces)[1] = (unsigned char)m.kind;
    unsigned info = 0, plies = 0;
    if (!tb_probe_hard(unsigned(m.sideToMove), tb_NOSQUARE, tb_NOCASTLE, white, black, whitePieces, blackPieces,
                       &info, &plies) ||
        info == tb_FORBID)
      return {};
    if (info == tb_DRAW) return {true, -1, 0};
    return {true, info == tb_WMATE ? WHITE : BLACK, int(plies)};
  }

 private:
  static inline const char** paths = nullptr;
};

// --- The writer ---

struct OracleTable {
  const char* name;
  int kind;
};
constexpr OracleTable ORACLE_TABLES[] = {{"kpk", KIND_PAWN}, {"kqk", KIND_QUEEN}, {"krk", KIND_ROOK}};

// Calls visit for every placement of the three men (legal or not).
template <typename Visit>
inline void forEachPlacement(int kind, int owner, int sideToMove, Visit visit) {
  for (int whiteKing = 0; whiteKing < 64; whiteKing++)
    for (int man = 0; man < 64; man++)
      for (int blackKing = 0; blackKing < 64; blackKing++)
        if (whiteKing != man && whiteKing != blackKing && man != blackKing)
          visit(ThreeMen{whiteKing, blackKing, man, kind, owner, sideToMove});
}

// The stored byte of a verdict: 127 - n when the side to move mates in n
// moves, n - 126 when it is mated in n, 0 for a draw.
inline int8_t storedByte(const Verdict& v, int sideToMove) {
  if (v.winner < 0) return 0;
  return v.winner == sideToMove ? int8_t(127 - (v.plies + 1) / 2) : int8_t(v.plies / 2 - 126);
}

inline PieceList whiteMen(const ThreeMen& m) {
  PieceList list{};
  list.king = m.whiteKing;
  list.squares[m.kind - 1][0] = m.man;
  return list;
}

inline PieceList blackKing(const ThreeMen& m) {
  PieceList list{};
  list.king = m.blackKing;
  return list;
}

constexpr int8_t UNWRITTEN = 127;

// The table file of one side, white owning the man: every legal position's
// byte at its index. Positions that share an index must agree.
inline std::vector<uint8_t> writeTableSide(const OracleTable& table, int side) {
  const int id = tableIdOf(table.name);
  std::vector<uint8_t> bytes(tableRegistry[id].expectedEntries[side], uint8_t(UNWRITTEN));
  std::vector<bool> written(bytes.size());
  int missing = 0, clashes = 0;
  forEachPlacement(table.kind, WHITE, side, [&](const ThreeMen& m) {
    const Verdict verdict = Gaviota::judge(m);
    if (!verdict.legal) return;
    const uint32_t index = tableIndex(id, side, whiteMen(m), blackKing(m), TB_NO_EP, 0);
    if (index == TB_NO_INDEX) {
      missing++;
      return;
    }
    const uint8_t byte = uint8_t(storedByte(verdict, side));
    if (written[index] && bytes[index] != byte) clashes++;
    bytes[index] = byte;
    written[index] = true;
  });
  EXPECT_EQ(missing, 0) << table.name << " side " << side << ": legal positions without an index";
  EXPECT_EQ(clashes, 0) << table.name << " side " << side << ": positions of different values share an index";
  return bytes;
}

// The file of a table side: uncompressed, or compressed in spelling 1-3.
inline std::string fileName(const OracleTable& table, int side, int spelling = 0) {
  const std::string name = table.name, extension = side ? "nbb" : "nbw";
  const std::string names[] = {name + "." + extension, name + "." + extension + ".emd", name + "_" + extension + ".emd",
                               name + extension + ".emd"};
  return names[spelling];
}

// --- The probes ---

// A FEN of the three men.
inline std::string fenOf(const ThreeMen& m) {
  char board[64];
  for (char& c : board) c = 0;
  board[m.whiteKing] = 'K';
  board[m.blackKing] = 'k';
  const char letter = " PNBRQ"[m.kind];
  board[m.man] = m.owner == WHITE ? letter : char(letter - 'A' + 'a');
  return placementText(board) + (m.sideToMove == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// The score of a mate `plies` half moves ahead of a node at `ply`, won by the
// side to move or lost. The tables count whole moves: a win or a loss in n
// moves scores as a mate 2n plies ahead, so a win ranks one ply below the
// search's own mate in n and still above its mate in n + 1.
inline int mateScore(const Verdict& v, int sideToMove, int ply) {
  if (v.winner < 0) return 0;
  const int moves = (v.plies + 1) / 2;
  const int distance = MATE_SCORE - ply - 2 * moves;
  return v.winner == sideToMove ? distance : -distance;
}

class TablebaseOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Gaviota::start()) return;
    initEngineTables();
    initIndexTables();
    directory = new TableDirectory;
    for (const OracleTable& table : ORACLE_TABLES)
      for (int side = 0; side < 2; side++) {
        const std::vector<uint8_t> bytes = writeTableSide(table, side);
        directory->write(fileName(table, side), bytes);
        // The same data compressed, each compressed spelling used in turn.
        const int spelling = 1 + (2 * int(&table - ORACLE_TABLES) + side) % 3;
        fs::create_directories(directory->path / "compressed");
        directory->write("compressed/" + fileName(table, side, spelling), encodeTableFile(bytes).file);
      }
  }
  static void TearDownTestSuite() {
    delete directory;
    directory = nullptr;
  }

  void SetUp() override {
    if (!Gaviota::start())
      GTEST_SKIP() << "Gaviota's 3-man tables are not at " VESK_GAVIOTA_TABLES " (Debian package gaviotatb)";
  }

  // Probes every legal position of the three tables, with either colour
  // owning the man, at plies that vary, and counts the disagreements.
  static void expectEveryPositionAgrees() {
    int ply = 0, checked = 0;
    for (const OracleTable& table : ORACLE_TABLES)
      for (int owner = WHITE; owner <= BLACK; owner++)
        for (int sideToMove = WHITE; sideToMove <= BLACK; sideToMove++) {
          int wrong = 0;
          forEachPlacement(table.kind, owner, sideToMove, [&](const ThreeMen& m) {
            const Verdict verdict = Gaviota::judge(m);
            if (!verdict.legal) return;
            const std::string fen = fenOf(m);
            if (setPositionFromFen(fen.c_str()) != 1) {
              ADD_FAILURE() << fen << " was refused";
              return;
            }
            rootBlock.ply = ply = (ply + 1) % 61;
            int score = NO_SCORE;
            const int found = probeTablebase(rootBlock, &score);
            const int expected = mateScore(verdict, m.sideToMove, rootBlock.ply);
            checked++;
            if (found == 1 && score == expected) return;
            if (++wrong <= 5)
              ADD_FAILURE() << fen << " at ply " << rootBlock.ply << ": found " << found << " score " << score
                            << ", expected " << expected;
          });
          EXPECT_EQ(wrong, 0) << table.name << ", " << (owner == WHITE ? "white" : "black") << " owns the man, "
                              << (sideToMove == WHITE ? "white" : "black") << " to move";
        }
    EXPECT_GT(checked, 1000000);
  }

  static inline TableDirectory* directory = nullptr;
};

}  // namespace oracle

#endif
