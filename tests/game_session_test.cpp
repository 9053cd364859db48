// The game as an interface plays it through the engine program: positions
// that are refused, moves that are taken back or refused, promotions, long
// games, several best lines, resignation and protocol switches.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_process.h"
#include "tests/scratch_directory.h"

namespace {

// The engine after its UCI handshake, with a small table.
struct UciGame : EngineProcess {
  UciGame() {
    startUci();
    send("setoption name Hash value 8");
  }
  // The move of the next "bestmove" line, or "" when none comes.
  std::string bestMove() {
    if (!waitFor("bestmove ")) return "";
    const std::string line = lastLine().substr(9);
    return line.substr(0, line.find(' '));
  }
};

// The engine after its xboard handshake, recording moves only.
struct XboardGame : EngineProcess {
  // The move of the next "bestmove" line, once the engine speaks UCI.
  std::string bestMoveOf() {
    if (!waitFor("bestmove ")) return "";
    return lastLine().substr(9);
  }
  XboardGame() {
    startXboard();
    send("force");
  }
  // Sends ping n and waits for its pong: every line before it has been handled.
  bool sync(int n) {
    send("ping " + std::to_string(n));
    return waitFor("pong " + std::to_string(n));
  }
};

const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

// Positions no game can reach: each is refused and the game stays as it was.
const char* const REFUSED_FENS[] = {
    "8/8/8/8/8/8/8/8 w - - 0 1",                                      // no kings
    "rnbqkbnr/pppppppp/8/8/8 w - - 0 1",                              // too few squares
    "k7/8/8/8/8/8/8/K6P w - - 0 1",                                   // pawn on the first rank
    "4k3/8/8/8/8/Q7/QRRBBNNK/QQQQQQQQ w - - 0 1",                     // ten queens
};

TEST(RefusedPosition, UciLineIsIgnoredAndTheGameStaysAsItWas) {
  for (const char* fen : REFUSED_FENS) {
    UciGame engine;
    engine.send(std::string("position fen ") + MATE_IN_ONE);
    engine.send(std::string("position fen ") + fen + " moves e2e4");
    ASSERT_TRUE(engine.waitFor("Illegal position")) << fen;
    engine.send("go depth 3");
    EXPECT_EQ(engine.bestMove(), "a1a8") << fen;
  }
}

TEST(RefusedPosition, SetboardIsIgnoredAndTheGameStaysAsItWas) {
  for (const char* fen : REFUSED_FENS) {
    XboardGame engine;
    engine.send(std::string("setboard ") + MATE_IN_ONE);
    engine.send(std::string("setboard ") + fen);
    ASSERT_TRUE(engine.waitFor("Illegal position")) << fen;
    engine.send("a1a8");
    EXPECT_TRUE(engine.waitFor("1-0 {White wins}")) << fen;
    EXPECT_TRUE(engine.linesStartingWith("Illegal move").empty()) << fen;
  }
}

// A knight dance of plies half-moves from the start position, which it
// reaches again after every fourth ply.
std::string knightDance(int plies) {
  static const char* const steps[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
  std::string moves;
  for (int i = 0; i < plies; i++) moves += steps[i % 4];
  return moves;
}

// A game longer than the game record holds still gets a move on every "go":
// the record keeps what repetitions need, and the next position line, which
// repeats the whole game, goes on from the stored one.
TEST(LongUciGame, EveryGoGetsABestMove) {
  UciGame engine;
  const std::string game = "position startpos moves" + knightDance(800);
  engine.send(game);
  engine.send("go depth 3");
  const std::string ours = engine.bestMove();
  ASSERT_FALSE(ours.empty());
  EXPECT_TRUE(ours[1] == '1' || ours[1] == '2') << ours;   // white is to move
  const std::string reply = ours == "e2e4" ? "e7e5" : "e7e6";
  engine.send(game + " " + ours + " " + reply);
  engine.send("go depth 3");
  const std::string next = engine.bestMove();
  EXPECT_FALSE(next.empty());
  EXPECT_TRUE(engine.linesStartingWith("Illegal move").empty());
  EXPECT_TRUE(engine.linesStartingWith("ERROR").empty());
}

// A protocol switch during a search stops the search first, then switches:
// the new interface gets its answer without asking for the search's end.
TEST(ProtocolSwitch, DuringASearchStopsItFirst) {
  {
    UciGame engine;
    engine.send("position startpos");
    engine.send("go infinite");
    ASSERT_TRUE(engine.waitFor("info depth 3"));
    engine.send("xboard");
    ASSERT_TRUE(engine.waitFor("feature done=1", 20));
    EXPECT_EQ(engine.linesStartingWith("bestmove ").size(), 1u);
    engine.send("ping 3");
    EXPECT_TRUE(engine.waitFor("pong 3"));
  }
  {
    XboardGame engine;
    engine.send("post");
    engine.send("analyze");
    ASSERT_TRUE(engine.waitFor(" 3 "));   // a thinking line of depth 3
    engine.send("uci");
    ASSERT_TRUE(engine.waitFor("uciok", 20));
    engine.send("isready");
    EXPECT_TRUE(engine.waitFor("readyok"));
    // No analysis goes on in the new protocol.
    engine.send("go depth 2");
    EXPECT_FALSE(engine.bestMoveOf().empty());
  }
}

// --- Typed moves ---

// undo takes back one ply and remove two: the moves after them are legal only
// from the position taken back to.
TEST(TypedMoves, UndoAndRemoveTakeMovesBack) {
  struct Case {
    const char* moves;       // sent one line each, after "new" and "force"
  } cases[] = {
      {"e2e4 undo e2e3"},                 // e2e3 needs the pawn back on e2
      {"e2e4 e7e5 undo e7e6"},            // black to move again, its pawn on e7
      {"e2e4 e7e5 remove e2e3"},          // white to move again, both pawns back
      {"e2e4 remove e2e3"},               // remove after one ply takes back that one
      {"e2e4 e7e5 undo undo d2d4 d7d5"},
  };
  for (const Case& c : cases) {
    XboardGame engine;
    engine.send("new");
    engine.send("force");
    std::string moves = c.moves;
    for (size_t start = 0; start < moves.size();) {
      const size_t end = moves.find(' ', start);
      engine.send(moves.substr(start, end == std::string::npos ? std::string::npos : end - start));
      start = end == std::string::npos ? moves.size() : end + 1;
    }
    ASSERT_TRUE(engine.sync(1)) << c.moves;
    EXPECT_TRUE(engine.linesStartingWith("Illegal move").empty()) << c.moves;
  }
}

// A typed move that is no legal move is answered with its text and changes nothing.
TEST(TypedMoves, IllegalMoveIsAnsweredAndChangesNothing) {
  XboardGame engine;
  engine.send("new");
  engine.send("force");
  for (const char* move : {"e2e5", "e7e5", "e1g1", "a1a1"}) {
    engine.send(move);
    EXPECT_TRUE(engine.waitFor(std::string("Illegal move: ") + move)) << move;
  }
  engine.send("e2e4");
  engine.send("e7e5");
  ASSERT_TRUE(engine.sync(2));
  EXPECT_EQ(engine.linesStartingWith("Illegal move").size(), 4u);
}

// A typed promotion takes the piece its fifth letter names, a queen without
// one: the queen and the rook mate here, the knight does not.
TEST(TypedMoves, PromotionTakesTheNamedPiece) {
  struct Case {
    const char* move;
    bool mates;
  } cases[] = {
      {"c7c8", true}, {"c7c8q", true}, {"c7c8r", true}, {"c7c8R", true}, {"c7c8n", false}, {"c7c8b", false},
  };
  for (const Case& c : cases) {
    XboardGame engine;
    engine.send("setboard k7/2P5/1K6/8/8/8/8/8 w - - 0 1");
    engine.send(c.move);
    engine.send("a8b8");   // legal only when black is not mated
    ASSERT_TRUE(engine.sync(1)) << c.move;
    EXPECT_EQ(!engine.linesStartingWith("1-0 {White wins}").empty(), c.mates) << c.move;
    EXPECT_EQ(!engine.linesStartingWith("Illegal move").empty(), c.mates) << c.move;
  }
}

// --- Searches ---

// The score and the first move of the last "info multipv n" line.
struct MultiPvLine {
  int score = 0;
  std::string move;
};

MultiPvLine lastMultiPvLine(const EngineProcess& engine, int n) {
  const auto lines = engine.linesStartingWith("info multipv " + std::to_string(n) + " ");
  MultiPvLine line;
  if (lines.empty()) return line;
  const std::string& text = lines.back();
  const size_t score = text.find(" score cp ");
  const size_t mate = text.find(" score mate ");
  line.score = score != std::string::npos ? std::stoi(text.substr(score + 10))
               : mate != std::string::npos ? 100000 - std::stoi(text.substr(mate + 12)) : 0;
  const size_t pv = text.find(" pv ");
  if (pv != std::string::npos) line.move = text.substr(pv + 4, text.find(' ', pv + 4) - pv - 4);
  return line;
}

// With MultiPV 2 the search finds the two best moves, each with its own
// score: the mate first, then the best of the rest.
TEST(MultiPvSearch, TwoLinesHoldTheTwoBestMoves) {
  UciGame engine;
  engine.send("setoption name MultiPV value 2");
  engine.send("position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
  engine.send("go depth 6");
  ASSERT_EQ(engine.bestMove(), "a1a8");
  const MultiPvLine first = lastMultiPvLine(engine, 1), second = lastMultiPvLine(engine, 2);
  EXPECT_EQ(first.move, "a1a8");
  ASSERT_FALSE(second.move.empty());
  EXPECT_NE(second.move, "a1a8");
  EXPECT_GT(first.score, second.score);
  EXPECT_TRUE(engine.linesStartingWith("info multipv 3 ").empty());
}

// --- Resignation ---

// With RESIGN set and a time control, the engine resigns on its third move in
// a row scored as lost, unless its opponent is short of time.
TEST(Resignation, ThirdHopelessMoveResignsUnlessTheOpponentIsShortOfTime) {
  for (bool opponentHasTime : {true, false}) {
    ScratchDirectory directory("vesk-resign-");
    writeFile(directory / "vesk.cfg", "RESIGN 1\nTT_SIZE 8\n");
    EngineProcess engine(directory.string());
    engine.send("xboard");
    engine.send("new");
    engine.send("level 10 5 0");
    engine.send("force");
    engine.send("setboard 4k3/8/8/8/8/8/8/QR2K3 b - -");
    const char* const whiteMoves[] = {"b1b2", "b2b3"};   // no position repeats
    const std::string opponentClock = opponentHasTime ? "otim 30000" : "otim 1000";
    // 4.5 s for ten moves: enough that a loaded machine still finishes the
    // first iteration, below the 5 s a switch to the decisive search needs.
    engine.send("time 450");
    engine.send(opponentClock);
    engine.send("go");
    for (int move = 0; move < 3; move++) {
      ASSERT_TRUE(engine.waitFor(move < 2 || !opponentHasTime ? "move " : "resign")) << move;
      if (move == 2) break;
      engine.send("time 450");
      engine.send(opponentClock);
      engine.send(whiteMoves[move]);
    }
    engine.send("ping 1");
    ASSERT_TRUE(engine.waitFor("pong 1"));
    EXPECT_EQ(engine.linesStartingWith("resign").size(), opponentHasTime ? 1u : 0u);
    EXPECT_TRUE(engine.linesStartingWith("Illegal move").empty());
  }
}

}  // namespace
