// The UCI protocol: the handshake, options, clocks and position lines as an
// interface sends them, and what each leaves for the game loop and the search.
#include <gtest/gtest.h>

#include <cctype>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval/material.h"
#include "frontend/deferred.h"
#include "frontend/dispatch.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "tests/engine_process.h"
#include "tests/move_helpers.h"
#include "tests/scratch_directory.h"
#include "tests/uci_reply.h"

namespace {

namespace fs = std::filesystem;

// The standard start position, used by SetUp and as the default position of the go cases.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The engine in UCI mode with a small table, at the start position, idle.
class UciTest : public ::testing::Test {
 protected:
  // The table is freed first, so the allocation below follows the 8 MB mask set by resetSettings
  // rather than a size a previous test chose.
  void SetUp() override {
    freeHashTables();
    resetSettings();
    ASSERT_EQ(allocHashTables(), 1);
    clearHashTables();
    setUpFen(START);
    engineFlags = FLAG_UCI | FLAG_POST;
    searching = 0;
    abortCode = ABORT_NONE;
    pendingCommand = CMD_NONE;
    analyzing = 0;
    timeState.pondering = 0;
  }
  // The table goes, so that no later test meets it with another transMask,
  // and so do the tablebases a path option loaded (or looked for in vain).
  void TearDown() override {
    searching = 0;
    // A path option may have loaded tablebases, which must not leak into later tests.
    releaseTablebases();
    freeHashTables();
    setDefaultSettings();
    // A material option may have changed material scores, so the material table is rebuilt from
    // the restored defaults.
    rebuildMatInfo();
  }

  // Default settings in UCI mode, with the mask of the test's table.
  static void resetSettings() {
    setDefaultSettings();
    // 8 MB is the size uciHandshake(8, 1) expects in OptionDefaultsShowTheCurrentSettings.
    transMask = hashMaskForMegabytes(8);
    engineFlags = FLAG_UCI | FLAG_POST;
  }

  // Dispatches one input line as the game loop would and returns what it printed.
  static std::string send(const std::string& line) {
    // The dispatcher receives a writable buffer. snprintf cuts any line longer than
    // INPUT_BUFFER_SIZE - 1 characters, which is the limit the overlong-line tests rely on.
    static char buffer[INPUT_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, "%s", line.c_str());
    testing::internal::CaptureStdout();
    dispatchCommand(buffer);
    return testing::internal::GetCapturedStdout();
  }
};

// --- "uci", "isready" and the small commands ---

// Prints the reply to "uci" without re-creating the tables, as the dispatcher does first.
std::string handshake() {
  // handleUci takes writable word and rest strings, hence the arrays.
  char word[] = "uci", rest[] = "";
  testing::internal::CaptureStdout();
  handleUci(word, rest);
  return testing::internal::GetCapturedStdout();
}

TEST_F(UciTest, OptionDefaultsShowTheCurrentSettings) {
  EXPECT_EQ(handshake(), uciHandshake(8, 1));

  // Every value below differs from its default. PruningLevel -2000 lies outside the advertised
  // minimum, and the reply still reports it as the default.
  transMask = hashMaskForMegabytes(256);
  maxThreads = 4;
  setTextSetting(egtbPath, "/tb");
  egtbCacheMB = 64;
  engineFlags |= FLAG_PONDER | FLAG_RESIGN | FLAG_LEARN | FLAG_PRESERVE_HASH;
  setTextSetting(bookPath, "other.bin");
  setTextSetting(analysisFilePath, "analysis.txt");
  analysisMinDepth = 12;
  pruningLevel = -2000;
  drawContemptScore = 15;
  minEgtbDepth = 7;
  materialImportance = -4;
  minorVsPawnsScore = 1;
  rookVsPawnsScore = 2;
  rookVsMinorScore = 3;
  twoMinorsVsRookScore = 4;
  threeMinorsVsQueenScore = 5;
  twoRooksVsQueenScore = 6;
  std::string reply = handshake();
  // Put back at once so transMask again matches the 8 MB table allocated in SetUp.
  transMask = hashMaskForMegabytes(8);

  for (const char* line : {
           "option name Hash type spin default 256 min 1 max 1024\n",
           "option name NalimovPath type string default /tb\n",
           "option name NalimovCache type spin default 64 min 1 max 128\n",
           "option name MaxThreads type spin default 4 min 1 max 16\n",
           "option name Ponder type check default true\n",
           "option name CanResign type check default true\n",
           "option name EnableBookLearning type check default true\n",
           "option name BookPath type string default other.bin\n",
           "option name PreserveHash type check default true\n",
           "option name SaveAnalysisFile type string default analysis.txt\n",
           "option name SaveAnalysisMinDepth type spin default 12 min 0 max 32\n",
           "option name PruningLevel type spin default -2000 min -1000 max 100\n",
           "option name DrawContemptScore type spin default 15 min -100 max 100\n",
           "option name MinEgtbDepth type spin default 7 min 2 max 100\n",
           "option name MaterialImportance type spin default -4 min -100 max 100\n",
           "option name Minor_vs_Pawns_Score type spin default 1 min -100 max 100\n",
           "option name Rook_vs_Pawns_Score type spin default 2 min -100 max 100\n",
           "option name Rook_vs_Minor_Score type spin default 3 min -30 max 30\n",
           "option name TwoMinors_vs_Rook_Score type spin default 4 min -100 max 100\n",
           "option name ThreeMinors_vs_Queen_Score type spin default 5 min -100 max 100\n",
           "option name TwoRooks_vs_Queen_Score type spin default 6 min -60 max 60\n",
       })
    EXPECT_NE(reply.find(line), std::string::npos) << line;
  // MultiPV keeps its default of 1, which is why it is checked apart from the changed settings.
  EXPECT_NE(reply.find("option name MultiPV type spin default 1 min 1 max 5\n"), std::string::npos);
}

TEST_F(UciTest, SmallCommandsLeaveTheirWork) {
  struct Case {
    const char* line;
    int analyzingBefore;
    int pending;
    int abort;
    int analyzingAfter;
  } cases[] = {
      {"ucinewgame", 0, CMD_NEW_GAME, ABORT_STOP, 0},
      {"ponderhit", 0, CMD_NONE, ABORT_PONDERHIT, 0},
      {"stop", 0, CMD_NONE, ABORT_STOP, 0},
      {"stop", 1, CMD_NONE, ABORT_STOP, 0},
      {"quit", 1, CMD_QUIT, ABORT_STOP, 0},
      {"QUIT", 0, CMD_QUIT, ABORT_STOP, 0},
      {"isready", 0, CMD_NONE, ABORT_NONE, 0},
      {"register later", 1, CMD_NONE, ABORT_NONE, 1},
  };
  // abortCode, analyzing and computerSide are reset for each case, so each line's effect is seen
  // alone.
  for (const Case& c : cases) {
    abortCode = ABORT_NONE;
    analyzing = c.analyzingBefore;
    gameState.computerSide = WHITE;
    std::string reply = send(c.line);
    // strcmp is nonzero for every line except "isready", so only that line expects a reply.
    EXPECT_EQ(reply, std::strcmp(c.line, "isready") ? "" : "readyok\n") << c.line;
    EXPECT_EQ(pendingCommand, c.pending) << c.line;
    EXPECT_EQ(abortCode.load(), c.abort) << c.line;
    EXPECT_EQ(analyzing.load(), c.analyzingAfter) << c.line;
  }
}

TEST_F(UciTest, StopRestoresTheLimitsOnlyAfterAnalysis) {
  gameState.savedMoveTime = 700;
  gameState.savedMaxDepth = 12;
  timeState.moveTime = 0;
  timeState.maxDepth = 60;
  gameState.computerSide = BLACK;
  send("stop");
  // Without analysis the limits stay as they are, while the computer side is reset to none.
  EXPECT_EQ(timeState.moveTime, 0);
  EXPECT_EQ(timeState.maxDepth, 60);
  EXPECT_EQ(gameState.computerSide, SIDE_NONE);

  analyzing = 1;
  send("stop");
  // After analysis the saved move time and depth come back.
  EXPECT_EQ(timeState.moveTime, 700);
  EXPECT_EQ(timeState.maxDepth, 12);
}

TEST_F(UciTest, DebugFollowsTheWordOn) {
  struct Case {
    const char* line;
    bool debugBefore;
    bool debugAfter;
  } cases[] = {
      {"debug on", false, true},   {"debug ON", false, true}, {"debug  On", false, true},
      {"debug off", true, false},  {"debug yes", true, false}, {"debug", true, true},
      {"debug", false, false},
  };
  // "on" in any case and with extra spaces turns debugging on. Any other word turns it off, and a
  // bare "debug" leaves it as it was.
  for (const Case& c : cases) {
    engineFlags = c.debugBefore ? (engineFlags | FLAG_DEBUG) : (engineFlags & ~FLAG_DEBUG);
    send(c.line);
    EXPECT_EQ((engineFlags & FLAG_DEBUG) != 0, c.debugAfter) << c.line;
  }
}

// --- "setoption" ---

TEST_F(UciTest, OptionNamesAreJoinedAndValuesTakenOneWord) {
  // The cases show names matched without regard to case and with the whitespace between name words
  // removed, so "Multi\tPV" is MultiPV. "Multi PV Lines" and the 300-character name are unknown
  // and leave the default 1. Only MultiPV, MaxThreads and NalimovCache are clamped, and
  // NalimovCache to at least 32. The other numbers are kept beyond their advertised ranges.
  struct Case {
    std::string line;
    std::function<long long()> setting;
    long long expected;
  } cases[] = {
      {"setoption name MultiPV value 3", [] { return multiPV; }, 3},
      {"setoption name MultiPV value 9", [] { return multiPV; }, 5},
      {"setoption name MultiPV value 0", [] { return multiPV; }, 1},
      {"setoption name MULTIPV VALUE 2", [] { return multiPV; }, 2},
      {"setoption name\tMulti\tPV\tvalue\t4", [] { return multiPV; }, 4},
      {"setoption name MultiPV", [] { return multiPV; }, 1},
      {"setoption name MultiPV value", [] { return multiPV; }, 1},
      {"setoption name Multi PV Lines value 3", [] { return multiPV; }, 1},
      {"setoption name MultiPV " + std::string(300, 'x') + " value 3", [] { return multiPV; }, 1},
      {"setoption name MaxThreads value 40", [] { return maxThreads; }, 16},
      {"setoption name MaxThreads value -3", [] { return maxThreads; }, 1},
      {"setoption name PruningLevel value -5000", [] { return pruningLevel; }, -5000},
      {"setoption name DrawContemptScore value 250", [] { return drawContemptScore; }, 250},
      {"setoption name MinEgtbDepth value 1", [] { return minEgtbDepth; }, 1},
      {"setoption name SaveAnalysisMinDepth value 40", [] { return analysisMinDepth; }, 40},
      {"setoption name NalimovCache value 1", [] { return egtbCacheMB; }, 32},
      {"setoption name NalimovCache value 500", [] { return egtbCacheMB; }, 128},
      {"setoption name NalimovCache value 64", [] { return egtbCacheMB; }, 64},
      {"setoption name Rook_vs_Minor_Score value 45", [] { return rookVsMinorScore; }, 45},
      {"setoption name MaterialImportance value -7", [] { return materialImportance; }, -7},
      {"setoption name Ponder value true", [] { return engineFlags & FLAG_PONDER; }, FLAG_PONDER},
      {"setoption name Ponder value T", [] { return engineFlags & FLAG_PONDER; }, FLAG_PONDER},
      {"setoption name Ponder value yes", [] { return engineFlags & FLAG_PONDER; }, 0},
      {"setoption name Ponder", [] { return engineFlags & FLAG_PONDER; }, 0},
      {"setoption name EnableBookLearning value true", [] { return engineFlags & FLAG_LEARN; }, FLAG_LEARN},
      {"setoption name CanResign value true", [] { return engineFlags & FLAG_RESIGN; }, FLAG_RESIGN},
      {"setoption name PreserveHash value true", [] { return engineFlags & FLAG_PRESERVE_HASH; },
       FLAG_PRESERVE_HASH},
#ifndef VESK_NO_CHESS960
      {"setoption name UCI_Chess960 value true", [] { return engineFlags & FLAG_CHESS960; }, FLAG_CHESS960},
#endif
      {"setoption name UCI_Opponent value GM 2800 computer Deep Thinker",
       [] { return engineFlags & FLAG_COMPUTER_OPPONENT; }, FLAG_COMPUTER_OPPONENT},
      {"setoption name UCI_Opponent value none none Computer",
       [] { return engineFlags & FLAG_COMPUTER_OPPONENT; }, FLAG_COMPUTER_OPPONENT},
      {"setoption name UCI_Opponent value IM 2400 human Some Player",
       [] { return engineFlags & FLAG_COMPUTER_OPPONENT; }, 0},
      {"setoption name UCI_Opponent value GM 2800", [] { return engineFlags & FLAG_COMPUTER_OPPONENT; }, 0},
      {"setoption name OwnBook value true", [] { return gameState.bookProbeCountdown; }, 3},
  };
  for (const Case& c : cases) {
    // Settings are reset for each case, so a flag expected to be 0 is not left over from an
    // earlier case.
    resetSettings();
    // Zeroed so that the 3 set by OwnBook shows.
    gameState.bookProbeCountdown = 0;
    EXPECT_EQ(send(c.line), "") << c.line;
    EXPECT_EQ(c.setting(), c.expected) << c.line;
  }
}

TEST_F(UciTest, TextOptionsKeepOneWord) {
  // Only the first word of the value is kept, so the path loses " men".
  send("setoption name NalimovPath value /tables/five men");
  EXPECT_STREQ(egtbPath, "/tables/five");
  // Setting the path loads tablebases at once. A directory without tables leaves zero pieces.
  EXPECT_EQ(egtbMaxPieces, 0);   // loaded at once: no tables there
  // The path needs a value: without one it stays.
  send("setoption name NalimovPath");
  EXPECT_STREQ(egtbPath, "/tables/five");
  send("setoption name NalimovPath value");
  EXPECT_STREQ(egtbPath, "/tables/five");

  send("setoption name BookPath value my.bin");
  EXPECT_STREQ(bookPath, "my.bin");
  send("setoption name BookPath value");
  // A BookPath line without a value restores the default book name, unlike NalimovPath.
  EXPECT_STREQ(bookPath, "VeskBook.bin");

  send("setoption name SaveAnalysisFile value a.txt");
  EXPECT_STREQ(analysisFilePath, "a.txt");
  send("setoption name SaveAnalysisFile");
  // A SaveAnalysisFile line without a value empties the path.
  EXPECT_STREQ(analysisFilePath, "");
}

// Every setting an option can change, as one text.
std::string settingsText() {
  // All option-controlled values joined in one string, so a single comparison shows any change.
  std::ostringstream text;
  text << engineFlags << ' ' << transMask << ' ' << egtbPath << ' ' << egtbCacheMB << ' ' << maxThreads << ' '
       << multiPV << ' ' << pruningLevel << ' ' << drawContemptScore << ' ' << minEgtbDepth << ' '
       << materialImportance << ' ' << minorVsPawnsScore << ' ' << rookVsPawnsScore << ' ' << rookVsMinorScore << ' '
       << twoMinorsVsRookScore << ' ' << threeMinorsVsQueenScore << ' ' << twoRooksVsQueenScore << ' '
       << analysisMinDepth << ' ' << gameState.bookProbeCountdown << ' ' << bookPath << ' ' << analysisFilePath;
  return text.str();
}

// An option that needs a value and has none changes nothing, whether the
// line ends after the name or after the word "value". (BookPath and
// SaveAnalysisFile are meant to go back to their defaults without one.)
TEST_F(UciTest, OptionsThatNeedAValueStayWithoutOne) {
  // Non-default values are set first, so a reset to a default would show as a change.
  for (const char* line : {"setoption name NalimovPath value /tb", "setoption name NalimovCache value 64",
                           "setoption name MultiPV value 3", "setoption name MaxThreads value 2",
                           "setoption name Ponder value true", "setoption name PruningLevel value 7",
                           "setoption name UCI_Opponent value GM 2800 computer X",
                           "setoption name MaterialImportance value 5"})
    send(line);
  // Set to 1 so that OwnBook setting it to 3 would show.
  gameState.bookProbeCountdown = 1;
  const std::string before = settingsText();
  const char* const names[] = {
      "Hash", "NalimovPath", "NalimovCache", "MaxThreads", "MultiPV", "UCI_Opponent", "UCI_Chess960", "Ponder",
      "CanResign", "OwnBook", "EnableBookLearning", "PreserveHash", "SaveAnalysisMinDepth", "PruningLevel",
      "DrawContemptScore", "MinEgtbDepth", "MaterialImportance", "Minor_vs_Pawns_Score", "Rook_vs_Pawns_Score",
      "Rook_vs_Minor_Score", "TwoMinors_vs_Rook_Score", "ThreeMinors_vs_Queen_Score", "TwoRooks_vs_Queen_Score"};
  for (const char* name : names)
    for (const char* ending : {"", " value", " value   "}) {
      const std::string line = std::string("setoption name ") + name + ending;
      EXPECT_EQ(send(line), "") << line;
      EXPECT_EQ(settingsText(), before) << line;
    }
}

// An analysis file: the FEN, its zero byte, the slot count and the slots
// (each one byte for a left-out slot or eight for an entry).
std::string analysisFile(const std::string& fen, uint32_t slots, size_t slotBytes) {
  // The file is the FEN, a zero byte, a 32-bit slot count (least significant byte first, byte i
  // holds bits 8i to 8i+7), then slotBytes of 0xff.
  std::string file = fen + '\0';
  for (int i = 0; i < 4; i++)
    file += char((slots >> (8 * i)) & 0xff);
  return file + std::string(slotBytes, '\xff');
}

// "Delete Analysis File" deletes the named file only when it is a regular file
// that holds an analysis; anything else stays, and nothing is said.
TEST_F(UciTest, DeleteAnalysisFileRemovesOnlyAnAnalysisFile) {
  // A random suffix keeps concurrent or repeated runs from sharing a directory.
  const fs::path directory = fs::temp_directory_path() / ("vesk-analysis-" + std::to_string(std::random_device()()));
  fs::create_directory(directory);
  const std::string fen = START;
  struct Case {
    const char* name;
    std::string content;   // written as a regular file, unless the name says otherwise
    bool deleted;
  } cases[] = {
      {"analysis", analysisFile(fen, 16, 16), true},
      {"entries", analysisFile(fen, 4, 32), true},
      {"text", "x", false},
      {"no slot count", fen + '\0' + "ab", false},
      {"too few slots", analysisFile(fen, 16, 15), false},
      {"too many slots", analysisFile(fen, 16, 16 * 8 + 1), false},
      {"slot count no power of two", analysisFile(fen, 12, 12), false},
      {"no FEN", analysisFile("hello world", 16, 16), false},
      {"directory", "", false},
      {"link to a text file", "x", false},
  };
  // SaveAnalysisFile is empty after SetUp, so the button has no file to act on.
  send("setoption name Delete Analysis File");   // no file named: nothing happens
  for (const Case& c : cases) {
    const fs::path path = directory / "file";
    const fs::path target = directory / "target";
    if (std::string(c.name) == "directory") {
      fs::create_directory(path);
    } else if (std::string(c.name) == "link to a text file") {
      std::ofstream(target, std::ios::binary) << c.content;
      // The named path is the link. The target holds the text, and neither may be removed or
      // replaced.
      fs::create_symlink(target, path);
    } else {
      std::ofstream(path, std::ios::binary) << c.content;
    }
    send("setoption name SaveAnalysisFile value " + path.string());
    EXPECT_EQ(send("setoption name Delete Analysis File"), "") << c.name;
    // symlink_status looks at the path itself, so a remaining link counts as present without being
    // followed.
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.deleted) << c.name;
    // remove_all also removes the directory case before the next case reuses the path.
    fs::remove_all(path);
    // If the target exists, it must still be a regular file.
    EXPECT_FALSE(fs::exists(target) && !fs::is_regular_file(target)) << c.name;
    fs::remove(target);
  }
  fs::remove_all(directory);
}

// An entry in the first bucket shows whether the table was cleared.
void markTable() { transTable[0].words = 0x12345; }
// A clear or a newly made table replaces the marked word, so a surviving mark means the table was
// left alone.
bool tableMarked() { return transTable[0].words == 0x12345; }

TEST_F(UciTest, TableOptionsTakeEffectAtOnce) {
  // Case, spaces between name words and any trailing value are all ignored for the button.
  for (const char* line : {"setoption name Clear Hash", "setoption name clear hash value now",
                           "setoption name CLEARHASH"}) {
    markTable();
    send(line);
    EXPECT_FALSE(tableMarked()) << line;
  }

  markTable();
  send("setoption name Hash value 16");
  EXPECT_EQ(transMask, hashMaskForMegabytes(16));
  EXPECT_FALSE(tableMarked());
  markTable();
  send("setoption name Hash value 16");
  EXPECT_FALSE(tableMarked()) << "the table is made anew also at the same size";
  send("setoption name Hash value 20");
  // 20 MB is rounded down to 16 MB, so the mask stays that of 16.
  EXPECT_EQ(transMask, hashMaskForMegabytes(16)) << "rounded down to a power of two";
  send("setoption name Hash");
  // A Hash line without a value changes nothing.
  EXPECT_EQ(transMask, hashMaskForMegabytes(16));

  // A changed material setting clears the table and rebuilds the material table.
  markTable();
  send("setoption name TwoRooks_vs_Queen_Score value 0");
  // The default value 0 is sent again, so nothing changes and the table keeps its mark.
  EXPECT_TRUE(tableMarked()) << "unchanged: nothing to rebuild";
  // A position with two rooks against a queen, so TwoRooks_vs_Queen_Score changes its material
  // entry.
  const uint32_t before = materialInfo(setUpFen("4k3/8/8/8/8/8/8/RR2K2q w - - 0 1"));
  engineFlags = FLAG_UCI | FLAG_POST;
  send("setoption name TwoRooks_vs_Queen_Score value 60");
  EXPECT_FALSE(tableMarked());
  // The rebuilt material table gives the same root position another entry.
  EXPECT_NE(materialInfo(rootBlock), before);
}

// Lines that would free, re-create or clear tables under a running search wait
// for its end; the others are carried out at once.
TEST_F(UciTest, TableOptionsWaitForTheSearchToEnd) {
  // With a search running, each line that touches tables is queued, and none of them prints.
  searching = 1;
  markTable();
  const uint32_t mask = transMask;
  const std::vector<std::string> waiting = {
      "setoption name Hash value 16",          "setoption name Clear Hash",
      "setoption name MaterialImportance value 40", "setoption name NalimovCache value 64",
      "setoption name NalimovPath value /tb",  "setoption name MaxThreads value 3",
  };
  for (const std::string& line : waiting)
    EXPECT_EQ(send(line), "") << line;
  EXPECT_EQ(deferredLineCount(), int(waiting.size()));
  // MultiPV and isready are carried out at once, even during the search.
  EXPECT_EQ(send("setoption name MultiPV value 4"), "");
  EXPECT_EQ(send("isready"), "readyok\n");
  EXPECT_EQ(multiPV, 4);
  EXPECT_EQ(deferredLineCount(), int(waiting.size()));
  EXPECT_TRUE(tableMarked());
  EXPECT_EQ(transMask, mask);
  // The defaults 0, 32, "" and 1 show that none of the queued lines has run yet.
  EXPECT_EQ(materialImportance, 0);
  EXPECT_EQ(egtbCacheMB, 32);
  EXPECT_STREQ(egtbPath, "");
  EXPECT_EQ(maxThreads, 1);

  searching = 0;
  testing::internal::CaptureStdout();
  // The queued lines run in silence once the search is over, and the queue empties.
  runDeferredLines();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(deferredLineCount(), 0);
  EXPECT_EQ(transMask, hashMaskForMegabytes(16));
  EXPECT_EQ(materialImportance, 40);
  EXPECT_EQ(egtbCacheMB, 64);
  EXPECT_STREQ(egtbPath, "/tb");
  EXPECT_EQ(maxThreads, 3);
}

// --- "go" ---

struct TimeSettings {
  // Clocks, base, increment and move time are in centiseconds. movesToGo and depth are plain
  // counts.
  int whiteClock, blackClock, base, inc, movesToGo, move, depth;
};

TimeSettings currentTimeSettings() {
  const TimeState& t = timeState;
  return {t.clocks[WHITE], t.clocks[BLACK], t.baseTime, t.increment, t.movesPerControl, t.moveTime, t.maxDepth};
}

// Byte comparison works because the struct holds only int fields.
bool operator==(const TimeSettings& a, const TimeSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lets gtest print both sides of a failed comparison.
std::ostream& operator<<(std::ostream& out, const TimeSettings& s) {
  return out << "clocks " << s.whiteClock << "/" << s.blackClock << " base " << s.base << " inc " << s.inc
             << " movestogo " << s.movesToGo << " movetime " << s.move << " depth " << s.depth;
}

// Time settings before each "go": a 5-minute game with 3 seconds a move and 15 plies.
const TimeSettings BEFORE = {30000, 30000, 30000, 300, 0, 30000, 15};

void setTimeSettings(const TimeSettings& s) {
  timeState.clocks[WHITE] = s.whiteClock;
  timeState.clocks[BLACK] = s.blackClock;
  timeState.baseTime = s.base;
  timeState.increment = s.inc;
  timeState.movesPerControl = s.movesToGo;
  timeState.moveTime = s.move;
  timeState.maxDepth = s.depth;
}

TEST_F(UciTest, GoWordsSetTheClocksInCentiseconds) {
  struct Case {
    const char* line;
    // For example, 300000 ms becomes 30000 cs and 2000 ms becomes 200. The cases show values below
    // one centisecond, or negative, raised to 1. An unknown word right after "go" leaves all
    // settings as before, while one later in the line is skipped.
    const char* fen;           // null: white to move at the start position
    TimeSettings after;
    int pending;
    int ponder;
    const char* reply;
  } cases[] = {
      {"go", nullptr, BEFORE, CMD_GO, 0, ""},
      {"go wtime 300000 btime 300000 winc 2000 binc 2000", nullptr, {30000, 30000, 30000, 200, 0, 30000, 60}, CMD_GO, 0, ""},
      {"go movestogo 40 wtime 60000 btime 50000", nullptr, {6000, 5000, 6000, 0, 40, 300, 60}, CMD_GO, 0, ""},
      {"go wtime 60000 btime 50000 winc 1000 binc 3000", "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
       {6000, 5000, 5000, 300, 0, 5000, 60}, CMD_GO, 0, ""},
      {"go binc 500 wtime 1000", nullptr, {100, 30000, 100, 0, 0, 100, 60}, CMD_GO, 0, ""},
      {"go wtime 5 btime -100", nullptr, {1, 1, 1, 0, 0, 1, 60}, CMD_GO, 0, ""},
      {"go WTIME 12345 nonsense 7 btime 999", nullptr, {1234, 99, 1234, 0, 0, 1234, 60}, CMD_GO, 0, ""},
      {"go btime 1000 wtime", nullptr, {30000, 100, 30000, 0, 0, 30000, 60}, CMD_GO, 0, ""},
      {"go ponder wtime 1000 btime 2000", nullptr, {100, 200, 100, 0, 0, 100, 60}, CMD_GO, 1, ""},
      {"go wtime 1000 ponder btime 2000", nullptr, {100, 200, 100, 0, 0, 100, 60}, CMD_GO, 1, ""},
      {"go ponder", nullptr, BEFORE, CMD_GO, 1, ""},
      {"go ponder movetime 100", nullptr, BEFORE, CMD_GO, 1, ""},
      {"go unknown wtime 1000", nullptr, BEFORE, CMD_GO, 0, ""},
      {"go movetime 5", nullptr, {1, 1, 0, 0, 0, 1, 60}, CMD_GO, 0, ""},
      {"go movetime 2500 wtime 100", nullptr, {250, 250, 0, 0, 0, 250, 60}, CMD_GO, 0, ""},
      {"go movetime", nullptr, BEFORE, CMD_GO, 0, ""},
      {"go depth 0", nullptr, {0, 0, 0, 0, 0, 0, 0}, CMD_GO, 0, ""},
      {"go depth 100", nullptr, {0, 0, 0, 0, 0, 0, 60}, CMD_GO, 0, ""},
      {"go depth 65541", nullptr, {0, 0, 0, 0, 0, 0, 5}, CMD_GO, 0, ""},
      {"go depth", nullptr, BEFORE, CMD_GO, 0, ""},
      {"go infinite", nullptr, BEFORE, CMD_ANALYZE, 0, ""},
      {"go infinite wtime 1000", nullptr, {100, 30000, 100, 0, 0, 100, 60}, CMD_ANALYZE, 0, ""},
      {"go nodes 1000", nullptr, BEFORE, CMD_GO, 0, "Command not supported!\n"},
      {"go mate 3", nullptr, BEFORE, CMD_GO, 0, "Command not supported!\n"},
      {"go searchmoves e2e4", nullptr, BEFORE, CMD_GO, 0, "Command not supported!\n"},
  };
  // Each case starts from BEFORE, with the game over and the computer on white. Every "go" must
  // reset both.
  for (const Case& c : cases) {
    setUpFen(c.fen ? c.fen : START);
    engineFlags = FLAG_UCI | FLAG_POST;
    setTimeSettings(BEFORE);
    timeState.pondering = 0;
    gameState.gameOver = 1;
    gameState.computerSide = WHITE;
    // "e2e4" is filled in so that each case shows the text cleared.
    copyGameText(searchMovesText, SEARCH_MOVES_TEXT_SIZE, "e2e4");
    EXPECT_EQ(send(c.line), c.reply) << c.line;
    EXPECT_EQ(currentTimeSettings(), c.after) << c.line;
    EXPECT_EQ(pendingCommand, c.pending) << c.line;
    EXPECT_EQ(timeState.pondering, c.ponder) << c.line;
    EXPECT_EQ(gameState.gameOver, 0) << c.line;
    EXPECT_EQ(gameState.computerSide, SIDE_NONE) << c.line;
    EXPECT_STREQ(searchMovesText, "") << c.line;
  }
}

TEST_F(UciTest, InfiniteSearchmovesKeepsTheRestOfTheLine) {
  // The rest of the line after searchmoves is kept and lowercased.
  send("go infinite searchmoves e2e4 D2D4");
  EXPECT_EQ(pendingCommand, CMD_ANALYZE);
  EXPECT_STREQ(searchMovesText, "e2e4 d2d4");
  send("go infinite searchmoves");
  EXPECT_STREQ(searchMovesText, "");
  send("go infinite searchmoves " + std::string(3000, 'a'));
  // An overlong list is cut to the buffer, keeping room for the terminator.
  EXPECT_EQ(std::strlen(searchMovesText), size_t(SEARCH_MOVES_TEXT_SIZE - 1));
  // A "go" without infinite clears the list.
  send("go");
  EXPECT_STREQ(searchMovesText, "");
}

TEST_F(UciTest, GoWhileSearchingIsIgnored) {
  // With a search running, the whole line is ignored: no times change, no command is set and the
  // game-over flag stays.
  searching = 1;
  setTimeSettings(BEFORE);
  gameState.gameOver = 1;
  EXPECT_EQ(send("go wtime 1000 btime 1000"), "");
  EXPECT_EQ(currentTimeSettings(), BEFORE);
  EXPECT_EQ(pendingCommand, CMD_NONE);
  EXPECT_EQ(gameState.gameOver, 1);
}

// The lag estimate follows the time the interface charged the engine beyond its own count.
TEST_F(UciTest, ClockWordsUpdateTheLagEstimate) {
  struct Case {
    const char* line;
    int clockBefore;       // white's clock (white to move)
    bool ponderSetting;
    int lastScore;
    int lagAfter;          // lagEstimate before is 20
  } cases[] = {
      {"go wtime 299000", 30000, false, 0, 101},               // charged 100: lag 101
      {"go wtime 295000", 30000, false, 0, 200},               // capped
      {"go wtime 300000", 30000, false, 0, 1},                 // nothing charged: lag 1
      {"go wtime 310000", 30000, false, 0, 20},                // the clock grew: unchanged
      {"go wtime 299000 winc 1000", 30000, false, 0, 20},      // charged no less than the increment
      {"go wtime 299500 winc 600", 30000, false, 0, 51},
      {"go wtime 299000", 30000, true, 0, 120},                // pondering on: added to the estimate
      {"go wtime 299500 winc 600", 30000, true, 0, 1},         // more than the increment
      {"go wtime 299000", 30000, true, 29500, 101},            // after a mate score: as without pondering
      {"go ponder wtime 299000", 30000, true, 0, 101},
      {"go movestogo 40 wtime 9000", 1000, false, 0, 20},      // 9 seconds for 40 moves: at most the floor
      {"go movestogo 2 wtime 9000", 1000, false, 0, 101},
      {"go movestogo 5 wtime 9000", 1200, false, 0, 160},      // above 900 / 5: 180 - 20
  };
  for (const Case& c : cases) {
    engineFlags = FLAG_UCI | FLAG_POST | (c.ponderSetting ? FLAG_PONDER : 0);
    setTimeSettings(BEFORE);
    timeState.clocks[WHITE] = c.clockBefore;
    // 20 is the starting estimate, so cases that leave it unchanged show 20.
    timeState.lagEstimate = 20;
    timeState.pondering = 0;
    // The first score history entry is the last score. 29500 stands for a mate score in that case.
    scoreHistory[0] = c.lastScore;
    send(c.line);
    EXPECT_EQ(timeState.lagEstimate, c.lagAfter) << c.line;
  }
}

// --- "position" ---

TEST_F(UciTest, PositionStoresTheFenAndTheMoveTexts) {
  const std::string fen = "8/8/8/8/8/8/8/K6k w - - 0 1";
  struct Case {
    std::string line;
    std::string command;
    std::vector<std::string> moves;
  } cases[] = {
      {"position startpos", "", {}},
      {"position startpos moves e2e4 e7e5", "M", {"e2e4", "e7e5"}},
      {"position startpos\tmoves  e2e4\t\te7e5 ", "M", {"e2e4", "e7e5"}},
      {"position startpos e2e4 e7e5", "M", {"e7e5"}},      // the word after startpos is skipped
      {"position startpos moves", "", {}},
      {"position fen " + fen, fen, {}},
      {"position fen " + fen + "   ", fen, {}},
      {"position FEN " + fen + " moves a1a2 h1h2", "M " + fen, {"a1a2", "h1h2"}},
      {"position fen " + fen + " MOVES a1a2", "M " + fen, {"a1a2"}},
      {"position fen  " + fen + " moves", fen, {}},
      // A word that is no move text ends the list as its last entry, which the replay reports.
      {"position startpos moves e7e8q O-O-O 0-0 0-0-0-0 o-o e2e4", "M", {"e7e8q", "O-O-O", "0-0", "0-0-0-0", "o-o"}},
      {"position startpos moves O-O-O+x O-O-O-O- e2e4", "M", {"O-O-O+x", "O-O-O-O"}},
      {"position startpos moves e2e4 e7e5x7 d2d4", "M", {"e2e4", "e7e5x7"}},
      {"position startpos moves e2 e4", "M", {"e2"}},
      {"position startpos moves e2e4 " + std::string(20, 'x') + " d2d4", "M", {"e2e4", "xxxxxxx"}},
  };
  for (const Case& c : cases) {
    abortCode = ABORT_NONE;
    // "old" in every slot shows that exactly the listed moves and one empty slot after them are
    // written.
    for (auto& slot : gameState.gameMoveText)
      std::strcpy(slot, "old");
    send(c.line);
    EXPECT_EQ(pendingCommand, CMD_SET_POSITION) << c.line;
    // Every position line stops the running search and sets CMD_SET_POSITION.
    EXPECT_EQ(abortCode.load(), ABORT_STOP) << c.line;
    EXPECT_EQ(gameState.commandText, c.command) << c.line;
    for (size_t i = 0; i < c.moves.size(); i++)
      EXPECT_EQ(gameState.gameMoveText[i], c.moves[i]) << c.line << " move " << i;
    EXPECT_STREQ(gameState.gameMoveText[c.moves.size()], "") << c.line;
    EXPECT_STREQ(gameState.gameMoveText[c.moves.size() + 1], "old") << c.line;
  }
}

TEST_F(UciTest, PositionWithoutFormDoesNothing) {
  std::strcpy(gameState.commandText, "kept");
  // Without "startpos" or "fen", nothing is stopped or set, and commandText stays.
  EXPECT_EQ(send("position"), "");
  EXPECT_EQ(send("position   "), "");
  EXPECT_EQ(pendingCommand, CMD_NONE);
  EXPECT_EQ(abortCode.load(), ABORT_NONE);
  EXPECT_STREQ(gameState.commandText, "kept");
}

// Texts too long for the game's buffers are cut, never written past them.
TEST_F(UciTest, OverlongPositionLinesAreCut) {
  const std::string longFen(300, 'p');
  send("position fen " + longFen);
  // COMMAND_TEXT_SIZE - 3 characters leave room for the "M " prefix and the terminator, so the FEN
  // is cut to the same length with or without moves.
  EXPECT_EQ(std::string(gameState.commandText), longFen.substr(0, COMMAND_TEXT_SIZE - 3));
  send("position fen " + longFen + " moves e2e4");
  EXPECT_EQ(std::string(gameState.commandText), "M " + longFen.substr(0, COMMAND_TEXT_SIZE - 3));
  EXPECT_STREQ(gameState.gameMoveText[0], "e2e4");

  // The longest move list an input line holds fits the slots, with the empty
  // slot that ends it.
  for (auto& slot : gameState.gameMoveText)
    std::strcpy(slot, "old");
  std::string line = "position startpos moves";
  // Each " g1f3" adds 5 characters, as long as the whole line stays within the input buffer.
  while (line.size() + 5 < size_t(INPUT_BUFFER_SIZE))
    line += " g1f3";
  send(line);
  // The moves part divided by 5 gives the number of moves. That count must stay below
  // MOVE_TEXT_SLOTS to leave the empty end slot.
  const int count = int(line.size() - std::strlen("position startpos moves")) / 5;
  ASSERT_LT(count, MOVE_TEXT_SLOTS);
  EXPECT_STREQ(gameState.gameMoveText[count - 1], "g1f3");
  EXPECT_STREQ(gameState.gameMoveText[count], "");
  EXPECT_STREQ(gameState.gameMoveText[count + 1], "old");
}

// --- The program over a pipe ---

// Runs the built program on the input (a redirected file) in a fresh directory
// and returns its output after the two banner lines.
std::string runProgram(const std::string& input) {
  // A fresh directory keeps files from other runs or tests out of the program's way.
  ScratchDirectory directory("vesk-uci-");
  EngineLaunch launch;
  launch.directory = directory.string();
  launch.feed = Feed::FILE;
  launch.input = input;
  launch.errorsInOutput = true;
  const EngineRun run = runEngine(launch);
  EXPECT_EQ(run.exitCode, 0);
  std::string text = run.output;
  // The first two output lines are the banner, which no expectation includes.
  for (int line = 0; line < 2; line++)
    text.erase(0, text.find('\n') + 1);
  return text;
}

// The status report the program prints before the handshake. 65536 KB is the 64 MB default,
// matching uciHandshake().
const std::string STATUS =
    "Memory Usage:\n    Transposition Table: 65536 KB\n    Pawn Hash          : 1536 KB\n"
    "    Endgame Tablebase  : 0 MB\n\nEGTB Status: Not set yet by UCI\n\nThreads: 1\n\n";

TEST(UciProgram, HandshakeAndReadyAnswer) {
  // The startup status comes first, then the handshake, then "readyok".
  EXPECT_EQ(runProgram("uci\nisready\nquit\n"), STATUS + uciHandshake() + "readyok\n");
}

TEST(UciProgram, OptionsSetEarlierShowInTheNextHandshake) {
  std::string reply = runProgram(
      "uci\nsetoption name Hash value 16\nsetoption name Ponder value true\n"
      "setoption name MaxThreads value 2\nuci\nquit\n");
  // A Hash option reports the new table size at once in the status output.
  EXPECT_NE(reply.find("Transposition Table: 16384 KB"), std::string::npos);
  EXPECT_NE(reply.find("option name Hash type spin default 16 min 1 max 1024\n"), std::string::npos);
  EXPECT_NE(reply.find("option name Ponder type check default true\n"), std::string::npos);
  EXPECT_NE(reply.find("option name MaxThreads type spin default 2 min 1 max 16\n"), std::string::npos);
}

// The debug echo with its clock reading "(123) < " made "(t) < ".
std::string withoutClock(const std::string& text) {
  // For example, "(123) < isready" becomes "(t) < isready". After the digits, i jumps to the last
  // digit, so the ")" and the rest are copied normally.
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    size_t digits = i + 1;
    while (text[i] == '(' && digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) digits++;
    // Only a parenthesis followed by at least one digit and ") < " is an echo clock. Any other "("
    // is copied as it is.
    if (digits > i + 1 && text.compare(digits, 4, ") < ") == 0) {
      out += "(t";
      i = digits - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every line is echoed with the engine clock while debugging is on; the echo
// comes before the line is carried out, so "debug on" itself is not shown.
TEST(UciProgram, DebugEchoesInputLines) {
  std::string reply = runProgram("uci\ndebug on\nisready\ndebug off\nisready\nquit\n");
  reply = withoutClock(reply);
  // "debug off" is still echoed because debugging is on when it arrives. The isready after it is
  // not echoed.
  EXPECT_EQ(reply, STATUS + uciHandshake() + "(t) < isready\nreadyok\n(t) < debug off\nreadyok\n");

  reply = runProgram("uci\ndebug on\nquit\n");
  reply = withoutClock(reply);
  // "quit" is echoed, and the output ends with "close" and no newline.
  EXPECT_EQ(reply, STATUS + uciHandshake() + "(t) < quit\nclose");
}

}  // namespace
