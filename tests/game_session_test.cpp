// The game as an interface plays it through the engine program: positions
// that are refused, moves that are taken back or refused, promotions, long
// games, several best lines, resignation and protocol switches.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine_session.h"

namespace {

// The engine after its UCI handshake, with a small table.
struct UciGame : EngineSession {
  UciGame() {
    send("uci");
    waitFor("uciok");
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
struct XboardGame : EngineSession {
  // The move of the next "bestmove" line, once the engine speaks UCI.
  std::string bestMoveOf() {
    if (!waitFor("bestmove ")) return "";
    return lastLine().substr(9);
  }
  XboardGame() {
    send("xboard");
    send("protover 2");
    waitFor("feature done=1");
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

}  // namespace
