// The xboard handler: what each command leaves for the game loop and the
// running search, the clocks and limits it sets, typed moves and the ponder
// hit, and the feature lines as the program prints them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "board/types.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "frontend/words.h"
#include "frontend/xboard.h"
#include "search/decisive.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/engine_process.h"
#include "tests/line_match.h"
#include "tests/move_helpers.h"
#include "tests/scratch_directory.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char* const LEVEL_ERROR = "ERROR (wrong number of parameters): level <nmoves> <min> <inc>\n";

// What the engine is doing when a line arrives.
enum class Mode { IDLE, OWN_SEARCH, PONDER, ANALYSIS };

class Xboard : public ::testing::Test {
 protected:
  // The state a fresh engine has after "xboard" and "new": white to move, no
  // side played, 5 seconds a move.
  void SetUp() override {
    setUpFen(START);
    engineFlags = FLAG_XBOARD | FLAG_POST;
    pendingCommand = CMD_NONE;
    abortCode = ABORT_NONE;
    gameState = GameState{};
    timeState = TimeState{};
    timeState.baseTime = timeState.moveTime = 500;
    timeState.clocks[WHITE] = timeState.clocks[BLACK] = 500;
    setMode(Mode::IDLE);
    userMoveText[0] = '\0';
    std::strcpy(gameState.commandText, "x");   // shows whether a handler wrote it
  }
  // No search, ponder search or analysis stays marked as running, and nothing
  // is left pending for a game loop.
  void TearDown() override {
    setMode(Mode::IDLE);
    pendingCommand = CMD_NONE;
    abortCode = ABORT_NONE;
  }

  static void setMode(Mode mode) {
    searching = mode != Mode::IDLE;
    timeState.pondering = mode == Mode::PONDER;
    analyzing = mode == Mode::ANALYSIS;
  }

  // Hands one line to the handler as the dispatcher does (first word up to a
  // blank, then the rest) and returns what it printed.
  static std::string send(const std::string& line) {
    static char buffer[512];
    std::strncpy(buffer, line.c_str(), sizeof buffer - 1);
    char* rest = buffer;
    char* word = takeWord(rest, " ");
    pendingCommand = CMD_NONE;
    testing::internal::CaptureStdout();
    handleXboard(word, rest);
    return testing::internal::GetCapturedStdout();
  }
};

struct TimeControl {
  int movesPerControl, baseTime, increment, moveTime, maxDepth, whiteClock, blackClock;
  bool operator==(const TimeControl&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TimeControl& t) {
  return out << "mps " << t.movesPerControl << " base " << t.baseTime << " inc " << t.increment << " move "
             << t.moveTime << " depth " << t.maxDepth << " clocks " << t.whiteClock << "/" << t.blackClock;
}

TimeControl currentTimeControl() {
  const TimeState& t = timeState;
  return {t.movesPerControl, t.baseTime, t.increment, t.moveTime, t.maxDepth, t.clocks[WHITE], t.clocks[BLACK]};
}

TEST_F(Xboard, LevelStAndSdSetTheTimeControl) {
  const TimeControl unchanged{0, 500, 0, 500, 60, 500, 500};
  struct Case {
    const char* line;
    TimeControl expected;
    int abort;
    const char* output;
  } cases[] = {
      // The move time of a control marks a timed game: twice the time per move.
      {"level 40 5 0", {40, 30000, 0, 1500, 60, 30000, 30000}, ABORT_STOP, ""},
      {"level 0 2 12", {0, 12000, 1200, 12000, 60, 12000, 12000}, ABORT_STOP, ""},
      {"level 40 5:30 0", {40, 33000, 0, 1650, 60, 33000, 33000}, ABORT_STOP, ""},
      {"level 40\t0:30\t2", {40, 3000, 200, 150, 60, 3000, 3000}, ABORT_STOP, ""},
      {"level 40 99999999999 0", {40, INT_MAX, 0, 2 * (INT_MAX / 40), 60, INT_MAX, INT_MAX}, ABORT_STOP, ""},
      {"level 40 5", unchanged, ABORT_NONE, LEVEL_ERROR},
      {"level 40", unchanged, ABORT_NONE, LEVEL_ERROR},
      {"level", unchanged, ABORT_NONE, LEVEL_ERROR},
      {"st 10", {0, 0, 0, 1000, 60, 1000, 1000}, ABORT_NONE, ""},
      {"st 0", {0, 0, 0, 1, 60, 1, 1}, ABORT_NONE, ""},
      {"st", unchanged, ABORT_NONE, ""},
      {"sd 8", {0, 0, 0, 0, 8, 0, 0}, ABORT_NONE, ""},
      {"sd 100", {0, 0, 0, 0, 60, 0, 0}, ABORT_NONE, ""},
      {"sd 65544", {0, 0, 0, 0, 8, 0, 0}, ABORT_NONE, ""},   // a 16-bit number
      {"sd", unchanged, ABORT_NONE, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(send(c.line), c.output) << c.line;
    EXPECT_EQ(currentTimeControl(), c.expected) << c.line;
    EXPECT_EQ(abortCode, c.abort) << c.line;
  }
}

TEST_F(Xboard, TimeAndOtimSetTheClocksAndTheLag) {
  struct Case {
    const char* line;
    const char* fen;
    int computerSide, movesPerControl, baseTime, ownClock;
    int whiteClock, blackClock, lagEstimate;
  } cases[] = {
      {"time 6000", START, WHITE, 0, 0, 6030, 6000, 500, 31},
      {"time 6100", START, BLACK, 0, 0, 6000, 500, 6100, 1},      // the interface's clock runs behind
      {"time 5000", START, WHITE, 0, 0, 10000, 5000, 500, 200},   // at most two seconds
      // Never more than the time per move of the control allows.
      {"time 5800", START, WHITE, 40, 6000, 6030, 5800, 500, 130},
      {"time 6000", START, WHITE, 40, 1200, 6200, 6000, 500, 20},
      // Playing no side, the engine is taken to play the side that does not move.
      {"time 4000", START, SIDE_NONE, 0, 0, 0, 500, 4000, 20},
      {"time 4000", BLACK_TO_MOVE, SIDE_NONE, 0, 0, 0, 4000, 500, 20},
      {"otim 3000", START, WHITE, 0, 0, 500, 500, 3000, 20},
      {"otim 3000", START, BLACK, 0, 0, 500, 3000, 500, 20},
      {"otim 3000", BLACK_TO_MOVE, SIDE_NONE, 0, 0, 0, 500, 3000, 20},
      {"time", START, WHITE, 0, 0, 500, 500, 500, 20},
      {"otim", START, WHITE, 0, 0, 500, 500, 500, 20},
  };
  for (const Case& c : cases) {
    SetUp();
    setUpFen(c.fen);
    gameState.computerSide = c.computerSide;
    timeState.movesPerControl = c.movesPerControl;
    timeState.baseTime = c.baseTime;
    if (c.computerSide != SIDE_NONE)
      timeState.clocks[c.computerSide] = c.ownClock;
    send(c.line);
    EXPECT_EQ(timeState.clocks[WHITE], c.whiteClock) << c.line << " " << c.fen;
    EXPECT_EQ(timeState.clocks[BLACK], c.blackClock) << c.line << " " << c.fen;
    EXPECT_EQ(timeState.lagEstimate, c.lagEstimate) << c.line << " " << c.fen;
  }
}

TEST_F(Xboard, CommandsLeaveWorkForTheGameLoopAndStopTheSearch) {
  struct Case {
    const char* line;
    Mode mode;
    int forceMode;
    int pending, abort;
  } cases[] = {
      {"new", Mode::OWN_SEARCH, 0, CMD_NEW_GAME, ABORT_STOP},
      {"analyze", Mode::IDLE, 0, CMD_ANALYZE, ABORT_STOP},
      {"force", Mode::OWN_SEARCH, 0, CMD_FORCE, ABORT_STOP},
      {"force", Mode::IDLE, 1, CMD_NONE, ABORT_NONE},   // already in force mode
      {"go", Mode::IDLE, 1, CMD_GO, ABORT_STOP},
      {"go", Mode::PONDER, 0, CMD_GO, ABORT_STOP},
      {"go", Mode::ANALYSIS, 0, CMD_GO, ABORT_STOP},
      {"go", Mode::OWN_SEARCH, 0, CMD_NONE, ABORT_NONE},
      {"undo", Mode::IDLE, 0, CMD_UNDO, ABORT_STOP},
      {"remove", Mode::PONDER, 0, CMD_UNDO, ABORT_STOP},
      {"quit", Mode::ANALYSIS, 0, CMD_QUIT, ABORT_STOP},
      {"playother", Mode::IDLE, 1, CMD_NONE, ABORT_STOP},
      {"result 1-0 {White mates}", Mode::PONDER, 0, CMD_NONE, ABORT_STOP},
      {"?", Mode::OWN_SEARCH, 0, CMD_NONE, ABORT_MOVE_NOW},
      {"?", Mode::PONDER, 0, CMD_NONE, ABORT_STOP},   // a move word then: it names no squares
      {"easy", Mode::PONDER, 0, CMD_NONE, ABORT_STOP},
      {"easy", Mode::OWN_SEARCH, 0, CMD_NONE, ABORT_NONE},
      {"ping 7", Mode::OWN_SEARCH, 0, CMD_NONE, ABORT_NONE},
      {"ping 7", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      // Commands that are no moves and leave the search alone.
      {".", Mode::ANALYSIS, 0, CMD_NONE, ABORT_NONE},
      {"bk", Mode::ANALYSIS, 0, CMD_NONE, ABORT_NONE},
      {"hint", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      {"draw", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      {"name Some Player", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      {"protover 2", Mode::IDLE, 0, CMD_NONE, ABORT_NONE},
      {"computer", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      {"hard", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      {"post", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
      {"nopost", Mode::PONDER, 0, CMD_NONE, ABORT_NONE},
  };
  for (const Case& c : cases) {
    SetUp();
    setMode(c.mode);
    gameState.forceMode = c.forceMode;
    send(c.line);
    EXPECT_EQ(pendingCommand, c.pending) << c.line;
    EXPECT_EQ(abortCode, c.abort) << c.line;
  }
}

TEST_F(Xboard, UndoTakesBackOnePlyAndRemoveTwo) {
  send("remove");
  EXPECT_STREQ(gameState.commandText, "2");
  EXPECT_EQ(pendingCommand, CMD_UNDO);
  send("undo");   // one ply, whatever the earlier line left in the command text
  EXPECT_STREQ(gameState.commandText, "");
  EXPECT_EQ(pendingCommand, CMD_UNDO);
}

TEST_F(Xboard, GameStateCommands) {
  // "playother": the engine plays the side that does not move, force mode ends.
  gameState.forceMode = 1;
  setUpFen(BLACK_TO_MOVE);
  send("playother");
  EXPECT_EQ(gameState.computerSide, WHITE);
  EXPECT_EQ(gameState.forceMode, 0);

  send("result 1/2-1/2 {Draw}");
  EXPECT_EQ(gameState.gameOver, 1);

  setMode(Mode::ANALYSIS);
  send("quit");
  EXPECT_EQ(analyzing, 0);
}

TEST_F(Xboard, ExitRestoresTheLimitsOnlyAfterAnalysis) {
  gameState.savedMoveTime = 1234;
  gameState.savedMaxDepth = 9;
  timeState.moveTime = 0;
  send("exit");   // not analysing: the limits stay
  EXPECT_EQ(timeState.moveTime, 0);
  EXPECT_EQ(timeState.maxDepth, 60);
  EXPECT_EQ(abortCode, ABORT_STOP);

  setMode(Mode::ANALYSIS);
  send("exit");
  EXPECT_EQ(timeState.moveTime, 1234);
  EXPECT_EQ(timeState.maxDepth, 9);
  EXPECT_EQ(analyzing, 0);
}

TEST_F(Xboard, FlagCommands) {
  struct Case {
    const char* line;
    uint32_t before, after;
  } cases[] = {
      {"hard", FLAG_XBOARD, FLAG_XBOARD | FLAG_PONDER},
      {"easy", FLAG_XBOARD | FLAG_PONDER | FLAG_POST, FLAG_XBOARD | FLAG_POST},
      {"post", FLAG_XBOARD, FLAG_XBOARD | FLAG_POST},
      {"nopost", FLAG_XBOARD | FLAG_POST | FLAG_PONDER, FLAG_XBOARD | FLAG_PONDER},
      {"computer", FLAG_XBOARD, FLAG_XBOARD | FLAG_COMPUTER_OPPONENT},
  };
  for (const Case& c : cases) {
    engineFlags = c.before;
    send(c.line);
    EXPECT_EQ(engineFlags, c.after) << c.line;
  }
}

TEST_F(Xboard, PingIsAnsweredWithItsNumber) {
  EXPECT_EQ(send("ping 7"), "pong 7\n");
  EXPECT_EQ(send("ping  12"), "pong 12\n");
  EXPECT_EQ(send("ping"), "pong \n");
}

TEST_F(Xboard, MoveWordsAreCheckedBeforeTheyAreRead) {
  struct Case {
    const char* word;
    int from, to;
    char promotion;
  } cases[] = {
      {"e2e4", 12, 28, 0},
      {"e7e8n", 52, 60, 'n'},
      {"a1h8", 0, 63, 0},
      {"h8a1q", 63, 0, 'q'},
      // No move: too short, too long, or a character outside the board.
      {"e", -1, -1, 0},
      {"e2", -1, -1, 0},
      {"e2e", -1, -1, 0},
      {"e2e4q5", -1, -1, 0},
      {"i2e4", -1, -1, 0},   // a file past h must not wrap onto the next rank
      {"e9e4", -1, -1, 0},
      {"e2e0", -1, -1, 0},
      {"`2e4", -1, -1, 0},
      {"accepted", -1, -1, 0},
      {"usermove", -1, -1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    std::strcpy(userMoveText, "-");
    send(c.word);
    EXPECT_EQ(gameState.userMoveFrom, c.from) << c.word;
    EXPECT_EQ(gameState.userMoveTo, c.to) << c.word;
    EXPECT_EQ(gameState.userMovePromotion, c.promotion) << c.word;
    // The game loop names the typed word when the squares make no legal move.
    EXPECT_STREQ(userMoveText, c.from >= 0 ? c.word : "-") << c.word;
    EXPECT_EQ(abortCode, ABORT_STOP) << c.word;
    EXPECT_EQ(pendingCommand, CMD_NONE) << c.word;
  }
}

TEST_F(Xboard, MovesWaitWhileTheEngineSearchesItsOwnMove) {
  setMode(Mode::OWN_SEARCH);
  send("e2e4");
  EXPECT_EQ(gameState.userMoveFrom, -1);
  EXPECT_EQ(abortCode, ABORT_NONE);
}

TEST_F(Xboard, TypedMoveEqualToThePredictedOneIsAPonderHit) {
  const Move e2e4 = makeMoveWord(12, 28, MOVE_PAWN | MOVE_DOUBLE_PUSH);
  const Move e7e8q = makeMoveWord(52, 60, MOVE_PAWN | promotionBits(QUEEN));
  struct Case {
    Move predicted;
    Mode mode;
    const char* word;
    bool hit;
  } cases[] = {
      {e2e4, Mode::PONDER, "e2e4", true},
      {e2e4, Mode::PONDER, "e2e4q", true},   // the fifth character counts for promotions only
      {e2e4, Mode::PONDER, "d2d4", false},
      {e2e4, Mode::PONDER, "e2e3", false},
      {e7e8q, Mode::PONDER, "e7e8q", true},
      {e7e8q, Mode::PONDER, "e7e8n", false},
      {e7e8q, Mode::PONDER, "e7e8", false},
      {e2e4, Mode::ANALYSIS, "e2e4", false},   // no ponder search runs
  };
  for (const Case& c : cases) {
    SetUp();
    setMode(c.mode);
    gameState.ponderMove = c.predicted;
    gameState.lastPly = 4;
    send(c.word);
    if (c.hit) {
      // The move is already on the board: nothing is left for the game loop to play.
      EXPECT_EQ(abortCode, ABORT_PONDERHIT) << c.word;
      EXPECT_EQ(gameState.userMoveFrom, -1) << c.word;
      EXPECT_EQ(gameState.userMoveTo, -1) << c.word;
      EXPECT_EQ(gameState.lastPly, 5) << c.word;
    } else {
      EXPECT_EQ(abortCode, ABORT_STOP) << c.word;
      EXPECT_EQ(gameState.userMoveFrom, squareFromText(c.word)) << c.word;
      EXPECT_EQ(gameState.userMoveTo, squareFromText(c.word + 2)) << c.word;
      EXPECT_EQ(gameState.lastPly, 4) << c.word;
    }
  }
}

TEST_F(Xboard, SetboardHandsOverFourFieldsCutToFit) {
  const std::string longPlacement(300, 'p');
  struct Case {
    std::string line;
    const char* commandText;   // null: the line is ignored
  } cases[] = {
      {"setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"},
      {"setboard \t8/8/8/8/8/8/8/K6k\tw - -", "8/8/8/8/8/8/8/K6k w - -"},
      {"setboard 8/8/8/8/8/8/8/K6k w", "8/8/8/8/8/8/8/K6k w  "},
      {"setboard " + longPlacement + " bw KQkqKQ e3x 0 1", nullptr},
      {"setboard", nullptr},
  };
  std::string cut = longPlacement.substr(0, 80) + " b KQkq e3";
  cases[3].commandText = cut.c_str();
  for (const Case& c : cases) {
    SetUp();
    send(c.line);
    if (!c.commandText) {
      EXPECT_STREQ(gameState.commandText, "x") << c.line;
      EXPECT_EQ(pendingCommand, CMD_NONE) << c.line;
      continue;
    }
    EXPECT_STREQ(gameState.commandText, c.commandText) << c.line;
    EXPECT_EQ(pendingCommand, CMD_SET_POSITION) << c.line;
    EXPECT_EQ(abortCode, ABORT_STOP) << c.line;
  }
}

TEST_F(Xboard, HintNamesThePredictedMoveOrTheAnalysisMove) {
  const Move e7e5 = makeMoveWord(52, 36, MOVE_PAWN | MOVE_DOUBLE_PUSH);
  const Move g1f3 = makeMoveWord(6, 21);
  gameState.ponderMove = e7e5;
  rootBlock.pv[0][0] = g1f3;
  rootBlock.pvLength[0] = 1;
  struct Case {
    Mode mode;
    int pvLength;
    const char* output;
  } cases[] = {
      {Mode::PONDER, 1, "Hint: e7e5\n"},
      {Mode::ANALYSIS, 1, "Hint: g1f3\n"},
      {Mode::ANALYSIS, 0, ""},
      {Mode::OWN_SEARCH, 1, ""},
      {Mode::IDLE, 1, ""},
  };
  for (const Case& c : cases) {
    setMode(c.mode);
    rootBlock.pvLength[0] = c.pvLength;
    EXPECT_EQ(send("hint"), c.output);
  }
}

TEST_F(Xboard, StatusLineOnlyWhileAnalysing) {
  for (Mode mode : {Mode::IDLE, Mode::OWN_SEARCH, Mode::PONDER}) {
    setMode(mode);
    EXPECT_EQ(send("."), "");
  }
  setMode(Mode::ANALYSIS);
  EXPECT_EQ(send(".").rfind("stat01: ", 0), 0u);
  // The decisive mode answers with the decisive search's line, which stays
  // silent below the depth where a handed-over analysis left off.
  gameState.decisiveMode = 1;
  decisiveState.startDepth = 18;
  decisiveState.root.iterationDepth = 16;
  EXPECT_EQ(send("."), "");
  decisiveState.root.iterationDepth = 18;
  const std::string status = send(".");
  EXPECT_TRUE(matchesWithNumbers(status, "stat01: # # 9 ", true)) << status;
  decisiveState.root = RootState();
  decisiveState.startDepth = 2;
  gameState.decisiveMode = 0;
}

// --- The program, fed through a pipe ---

// Runs the program in a fresh directory with input written into its pipe; the
// output after the banner's two lines, and the name on its first line.
struct PipeRun {
  std::string name, output;
};

PipeRun runThroughPipe(const std::string& input) {
  ScratchDirectory directory("vesk-xboard-");
  EngineLaunch launch;
  launch.directory = directory.string();
  launch.input = input;
  const EngineRun run = runEngine(launch);
  EXPECT_EQ(run.exitCode, 0);
  PipeRun result;
  const size_t nameEnd = run.output.find('\n');
  result.name = run.output.substr(0, nameEnd);
  result.output = run.output.substr(run.output.find('\n', nameEnd + 1) + 1);
  return result;
}

TEST(XboardProgram, AnnouncesItsFeaturesAndAnswersWhileRunning) {
  PipeRun run = runThroughPipe("xboard\nping 7\nlevel 40 5\nping\nquit\n");
  const std::string features =
      "feature ping=1 setboard=1 san=0 time=1 draw=0\n"
      "feature sigint=0 sigterm=0 reuse=1 analyze=1\n"
      "feature myname=\"" + run.name + "\" name=1\n"
      "feature playother=1 colors=0\n"
      "feature variants=\"normal\"\n"
      "feature done=1\n";
  const size_t statusEnd = run.output.find("Threads: 1\n\n");
  ASSERT_NE(statusEnd, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(0, std::strlen("feature done=0\n")), "feature done=0\n");
  EXPECT_EQ(run.output.substr(statusEnd + std::strlen("Threads: 1\n\n")),
            features + "pong 7\n" + LEVEL_ERROR + "pong \n");
}

}  // namespace
