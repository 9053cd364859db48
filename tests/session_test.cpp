// Whole sessions with the engine program, as a chess interface holds them:
// UCI and xboard commands through pipes, checked line by line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/engine_process.h"
#include "tests/scratch_directory.h"

namespace {

// The engine after its UCI handshake.
struct UciSession : EngineProcess {
  UciSession() { startUci(); }
};

// The score and PV of the last "info" line that has both.
std::string lastInfoWith(const EngineProcess& session, const std::string& part) {
  const auto infos = session.linesStartingWith("info ");
  for (auto it = infos.rbegin(); it != infos.rend(); ++it)
    if (it->find(part) != std::string::npos) return *it;
  return "";
}

TEST(UciSessionTest, FindsAMateInOne) {
  UciSession engine;
  engine.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  engine.send("go depth 4");
  ASSERT_TRUE(engine.waitFor("bestmove"));
  EXPECT_EQ(engine.lastLine(), "bestmove a1a8");
  const std::string info = lastInfoWith(engine, " pv ");
  EXPECT_NE(info.find("score mate 1 "), std::string::npos) << info;
  EXPECT_NE(info.find(" pv a1a8"), std::string::npos) << info;
}

TEST(UciSessionTest, AnswersIsReadyDuringASearchAndStops) {
  UciSession engine;
  engine.send("position startpos moves e2e4");
  engine.send("go infinite");
  ASSERT_TRUE(engine.waitFor("info depth 3"));
  engine.send("isready");
  ASSERT_TRUE(engine.waitFor("readyok"));
  engine.send("stop");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  EXPECT_NE(engine.lastLine(), "bestmove 0000");
  engine.send("quit");
  EXPECT_EQ(engine.finish(), 0);
}

TEST(UciSessionTest, SingleLegalMoveStopsAfterThreePlies) {
  UciSession engine;
  engine.send("position fen k7/8/8/8/8/8/8/KR6 b - - 0 1");
  engine.send("go wtime 60000 btime 60000");
  ASSERT_TRUE(engine.waitFor("bestmove"));
  EXPECT_EQ(engine.lastLine(), "bestmove a8a7");
  EXPECT_TRUE(engine.linesStartingWith("info depth 4").empty());
  EXPECT_FALSE(engine.linesStartingWith("info depth 3").empty());
}

TEST(UciSessionTest, MatedSideHasNoMove) {
  UciSession engine;
  engine.send("position startpos moves f2f3 e7e5 g2g4 d8h4");
  ASSERT_TRUE(engine.waitFor("0-1 {Black wins}"));
  engine.send("go");
  ASSERT_TRUE(engine.waitFor("ERROR (no legal moves): think"));
  ASSERT_TRUE(engine.waitFor("bestmove"));
  EXPECT_EQ(engine.lastLine(), "bestmove 0000");
}

TEST(UciSessionTest, TimedMovesAndPonderHit) {
  UciSession engine;
  engine.send("setoption name Ponder value true");
  engine.send("position startpos moves d2d4 d7d5");
  engine.send("go depth 5");   // a line of several moves, whatever the machine's speed
  ASSERT_TRUE(engine.waitFor("bestmove "));
  const std::string best = engine.lastLine();
  const size_t ponder = best.find(" ponder ");
  ASSERT_NE(ponder, std::string::npos) << best;
  const std::string ourMove = best.substr(9, ponder - 9), reply = best.substr(ponder + 8);

  engine.send("position startpos moves d2d4 d7d5 " + ourMove + " " + reply);
  engine.send("go ponder wtime 2000 btime 2000");
  ASSERT_TRUE(engine.waitFor("info depth 2"));
  engine.send("ponderhit");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  EXPECT_NE(engine.lastLine(), "bestmove 0000");
}

// Commands that would re-create the tables under a running search wait for
// its end and are then carried out in the order they came. A protocol switch
// among them stops the search.
TEST(UciSessionTest, TableCommandsWaitForTheSearchToEnd) {
  UciSession engine;
  engine.send("position startpos");
  engine.send("go infinite");
  ASSERT_TRUE(engine.waitFor("info depth 3"));
  const size_t searchLines = engine.lines().size();
  engine.send("setoption name Hash value 16");
  engine.send("isready");
  ASSERT_TRUE(engine.waitFor("readyok"));
  engine.send("uci");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  ASSERT_TRUE(engine.waitFor("uciok"));
  EXPECT_EQ(engine.linesStartingWith("    Transposition Table: 16384 KB", searchLines).size(), 1u);
  EXPECT_EQ(engine.linesStartingWith("option name Hash type spin default 16 ", searchLines).size(), 1u);
}

// A ponder search on a position without moves has no expected move on the
// board: stopping it takes nothing back, and the next position goes on from
// the start position.
TEST(UciSessionTest, PonderStopWithoutMovesTakesNothingBack) {
  UciSession engine;
  engine.send("position startpos");
  engine.send("go ponder");
  ASSERT_TRUE(engine.waitFor("info depth 2"));
  engine.send("stop");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  engine.send("position startpos moves e2e4");
  engine.send("go depth 3");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  // Black is to move after e2e4: a move of a black man.
  const std::string move = engine.lastLine().substr(9);
  EXPECT_TRUE(move[1] == '7' || move[1] == '8') << move;
}

// The move of a "bestmove" line, without its ponder part.
std::string bestMoveOf(const std::string& line) {
  const std::string move = line.substr(std::string("bestmove ").size());
  return move.substr(0, move.find(' '));
}

// Waits for the PV line of an iteration of the given depth (in plies).
bool waitForPvAtDepth(EngineProcess& engine, int depth) {
  const std::string mark = " depth " + std::to_string(depth) + " ";
  while (engine.waitFor("info score"))
    if (engine.lastLine().find(mark) != std::string::npos) return true;
  return false;
}

// A ponder search stopped without a ponder hit (a ponder miss) answers with
// the first move of the line it found, not with the empty move: while it
// searches, and after it has finished and waits for the interface, in the
// normal search and in the decisive one. The engine first plays some moves
// itself, searching to a depth limit that the ponder search then keeps (or
// that its clock words lift); with a queen up both its scores say the game
// is decided, so that it ponders with the decisive search. The answer must be
// a legal move of the position pondered on.
TEST(UciSessionTest, PonderMissAnswersWithTheFoundLinesMove) {
  struct Case {
    const char* name;
    const char* position;
    const char* moves;        // played before the engine's own moves
    const char* engineGo;     // the engine plays two moves with it, or none when null
    const char* ponderGo;
    int stopAfterDepth;       // plies of the last line before the stop
  } cases[] = {
      {"normal, while searching", "position startpos", "e2e4 e7e5", nullptr, "go ponder", 6},
      {"normal, waiting at the end", "position startpos", "", "go depth 3", "go ponder", 3},
      {"decisive, while searching", "position fen 4k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", "", "go depth 5",
       "go ponder wtime 600000 btime 600000", 6},
      {"decisive, waiting at the end", "position fen 4k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", "", "go depth 5",
       "go ponder", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UciSession engine;
    std::string moves = c.moves;
    auto positionLine = [&] { return std::string(c.position) + (moves.empty() ? "" : " moves " + moves); };
    for (int i = 0; c.engineGo && i < 2; i++) {
      engine.send(positionLine());
      engine.send(c.engineGo);
      ASSERT_TRUE(engine.waitFor("bestmove "));
      moves += (moves.empty() ? "" : " ") + bestMoveOf(engine.lastLine());
    }
    engine.send(positionLine());
    engine.send(c.ponderGo);
    ASSERT_TRUE(waitForPvAtDepth(engine, c.stopAfterDepth));
    engine.send("stop");
    ASSERT_TRUE(engine.waitFor("bestmove "));
    const std::string move = bestMoveOf(engine.lastLine());
    EXPECT_NE(move, "0000");

    const size_t before = engine.lines().size();
    moves += " " + move;
    engine.send(positionLine());
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor("readyok"));
    EXPECT_TRUE(engine.linesStartingWith("Illegal move", before).empty()) << move;
  }
}

// An analysis of a decided position that reaches depth 8 within a second
// goes over to the decisive search, which clears the table first. A "stop"
// that comes right after the last line of the normal search, before the
// decisive search has a line of its own, answers with the move of that last
// line. A large table makes the clear long enough for the stop to land in it.
TEST(UciSessionTest, StopAtTheHandOverAnswersWithTheLastLinesMove) {
  UciSession engine;
  engine.send("setoption name Hash value 256");
  engine.send("isready");
  ASSERT_TRUE(engine.waitFor("readyok"));
  engine.send("position fen 8/8/2k5/4K3/8/8/8/7R w - - 0 1");
  engine.send("go infinite");
  ASSERT_TRUE(waitForPvAtDepth(engine, 8));
  const std::string line = engine.lastLine();
  engine.send("stop");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  const std::string move = bestMoveOf(engine.lastLine());
  EXPECT_NE(move, "0000");
  EXPECT_NE(line.find(" pv " + move), std::string::npos) << line << " / " << move;
}

TEST(UciSessionTest, IllegalMoveInPositionKeepsTheMovesBeforeIt) {
  UciSession engine;
  engine.send("position startpos moves e2e4 e7e5 e1e3 d7d5");
  ASSERT_TRUE(engine.waitFor("Illegal move: e1e3"));
  engine.send("go depth 2");
  ASSERT_TRUE(engine.waitFor("bestmove "));
  // White is to move after e2e4 e7e5: a move of a white man.
  const std::string move = engine.lastLine().substr(9);
  EXPECT_TRUE(move[1] == '1' || move[1] == '2') << move;
}

TEST(XboardSessionTest, AnswersATypedMoveAndKeepsPlaying) {
  EngineProcess engine;
  ASSERT_TRUE(engine.startXboard());
  engine.send("new");
  engine.send("st 1");
  engine.send("e2e4");
  ASSERT_TRUE(engine.waitFor("move "));
  engine.send("ping 7");
  ASSERT_TRUE(engine.waitFor("pong 7"));
  engine.send("force");
  engine.send("quit");
  EXPECT_EQ(engine.finish(), 0);
}

// The engine ponders on the reply it expects after its first move; the reply
// arrives (a ponder hit) or another move does (a miss), and either way the
// engine answers. (Later moves may leave a line too short to ponder on.)
TEST(XboardSessionTest, PonderHitAndMiss) {
  for (bool hit : {true, false}) {
    EngineProcess engine;
    ASSERT_TRUE(engine.startXboard());
    engine.send("new");
    engine.send("hard");
    engine.send("st 1");
    engine.send("e2e4");
    ASSERT_TRUE(engine.waitFor("move "));
    engine.send("hint");
    ASSERT_TRUE(engine.waitFor("Hint: "));
    const std::string expected = engine.lastLine().substr(6);
    std::string reply = expected;
    if (!hit) reply = expected == "d2d4" ? "a2a3" : "d2d4";
    engine.send(reply);
    ASSERT_TRUE(engine.waitFor("move ")) << (hit ? "no answer after the ponder hit " : "no answer after the miss ") << reply;
    EXPECT_TRUE(engine.linesStartingWith("Illegal move").empty());
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
  }
}

TEST(XboardSessionTest, ResultLines) {
  struct Case {
    const char* fen;
    const char* move;
    const char* result;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "1-0 {White wins}"},
      {"k7/8/1Q6/8/8/8/8/7K w - - 0 1", "h1g2", "1/2-1/2 {Stalemate}"},
  };
  for (const Case& c : cases) {
    EngineProcess engine;
    engine.send("xboard");
    engine.send("force");
    engine.send(std::string("setboard ") + c.fen);
    engine.send(c.move);
    EXPECT_TRUE(engine.waitFor(c.result)) << c.fen;
  }
}

// Without memory for its tables the engine says so and ends with exit code 1.
// (An address-sanitizer build reserves more address space than the limit.)
TEST(ProgramMemory, RefusedTablesEndTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers need more address space than the limit allows";
#elif defined(VESK_PROGRAM_EMULATED)
  GTEST_SKIP() << "the limit would bound the emulator, not the engine it runs";
#else
  ScratchDirectory directory("vesk-memory-");
  writeFile(directory / "vesk.cfg", "TT_SIZE 1024\n");
  EngineLaunch launch;
  launch.directory = directory.string();
  launch.feed = Feed::FILE;
  launch.input = "uci\n";
  launch.addressSpaceLimit = uint64_t(400) << 20;   // far less than the 1 GB table
  const EngineRun run = runEngine(launch);
  EXPECT_NE(run.output.find("ERROR (not enough memory): initApp\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.exitCode, 1);
#endif
}

}  // namespace
