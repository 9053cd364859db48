// The analysis file: what saveAnalysis writes, when it leaves a file alone,
// what loadAnalysis takes from one, the analysis search that starts from it,
// and the "/AI" viewer run as the program.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "frontend/analysis.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "search/search.h"
#include "search/tt.h"
#include "tests/book_fixture.h"
#include "tests/quiet_search.h"
#include "tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
// Byte strings, files and the keys of positions after a move, as the book tests build them.
using bookfixture::keyAfter;
using bookfixture::le32;

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string OTHER = "r5k1/p4n1p/6p1/3Pp3/2p1P3/1r6/2B3PP/R4R1K b - - 0 1";
constexpr uint32_t SMALL_TABLE_SLOTS = 1 << 20;   // 8 MB

// The FEN, its zero byte and the slot count.
std::string head(const std::string& fen, uint32_t slots) { return fen + '\0' + le32(slots); }

std::string entryBytes(TtWords words) { return le32(words.word0) + le32(words.word1); }

TtWords slotWords(uint32_t slot) { return readTtEntry(transTable[slot]); }

bool sameWords(TtWords a, TtWords b) { return a.word0 == b.word0 && a.word1 == b.word1; }

std::vector<uint64_t> tableCopy() {
  return std::vector<uint64_t>(&transTable[0].words, &transTable[0].words + transMask + TT_BUCKET_SIZE);
}

// Word 0 of an entry: depth in half plies, a move's squares, the score for
// the side to move in the entry's position, and bound bits.
uint32_t entryWord0(int depth, int from, int to, int score, uint32_t bounds) {
  return uint32_t(depth) | uint32_t(from | to << 6) << TT_MOVE_SHIFT | uint32_t(TT_SCORE_BIAS + score) << TT_SCORE_SHIFT |
         bounds;
}

int square(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// The engine with a table of the given size at the start position, idle; a
// fresh folder for the files of one test.
class AnalysisFile : public ::testing::Test {
 protected:
  void SetUp() override {
    freeAll();
    setDefaultSettings();
    useTable(8);
    engineFlags = FLAG_XBOARD;   // no thinking lines
    path = directory / "analysis.bin";
    setTextSetting(analysisFilePath, path.c_str());
  }
  void TearDown() override {
    analyzing = 0;
    pendingCommand = CMD_NONE;
    freeAll();
    setDefaultSettings();
  }

  static void useTable(int megabytes) {
    const uint32_t mask = hashMaskForMegabytes(megabytes);
    if (!engineTablesExist()) {
      transMask = mask;
      ASSERT_EQ(initApp(), 1);
    } else {
      ASSERT_EQ(resizeHashTable(mask), 1);
    }
    startNewGame(1);
  }

  // A new game from fen, searched untimed to depth plies.
  static void search(const std::string& fen, int depth) {
    startNewGame(1);
    ASSERT_EQ(setPositionFromFen(fen.c_str()), 1);
    searchQuietly(depth);
  }

  // Writes an entry for key into place (0..3) of its bucket.
  static void plant(uint64_t key, int place, uint32_t word0) {
    writeTtEntry(ttBucket(key)[place], {word0, uint32_t(key >> 32) & TT_CHECK_MASK});
  }

  ScratchDirectory scratch{"vesk-analysis-"};
  const fs::path directory = scratch.path();
  fs::path path;
};

// With no minimum depth every slot takes its eight bytes, empty ones too.
TEST_F(AnalysisFile, SixtyFourMegabyteTableGivesTheWholeDump) {
  useTable(64);
  analysisMinDepth = 0;
  saveAnalysis();
  EXPECT_EQ(fs::file_size(path), 57u + 4u + 67108864u);
  std::ifstream file(path, std::ios::binary);
  std::string first(61, '\0');
  file.read(first.data(), 61);
  EXPECT_EQ(first, head(START, 8388608));
}

// A slot shallower than the minimum is the single byte 0xFF; every other slot
// is the entry's two words, without a lock some thread held while it was
// written. An entry whose first byte would read as a left-out slot is left out.
TEST_F(AnalysisFile, SlotsShallowerThanTheMinimumTakeOneByte) {
  search(START, 7);
  writeTtEntry(transTable[5], {entryWord0(127, 1, 18, 0, TT_EXACT), 0x40000000});   // first byte 0xFF
  transTable[9].words = uint64_t(0x80000000u | TT_LOCK) << 32 | entryWord0(30, 12, 28, 5, TT_EXACT);
  analysisMinDepth = 10;
  saveAnalysis();

  const std::string bytes = readFile(path);
  ASSERT_EQ(bytes.compare(0, 61, head(START, SMALL_TABLE_SLOTS)), 0);
  size_t at = 61;
  uint32_t kept = 0;
  for (uint32_t slot = 0; slot < SMALL_TABLE_SLOTS; slot++) {
    ASSERT_LT(at, bytes.size()) << slot;
    TtWords words = slotWords(slot);
    words.word1 &= ~TT_LOCK;
    if (ttEntryDepth(words.word0) < 10 || slot == 5) {
      ASSERT_EQ(uint8_t(bytes[at]), 0xff) << slot;
      at += 1;
    } else {
      ASSERT_EQ(bytes.compare(at, 8, entryBytes(words)), 0) << slot;
      at += 8;
      kept++;
    }
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_GT(kept, 1u);
}

// The file is written for its own position and table size only. Anything else
// at the path stays as it was, and a save that cannot be finished keeps the
// earlier analysis.
TEST_F(AnalysisFile, SaveLeavesEveryOtherFileAlone) {
  analysisMinDepth = 1;   // empty slots take one byte: a small file
  plant(rootBlock.hashKey, 0, entryWord0(20, 12, 28, 15, TT_EXACT));
  saveAnalysis();
  const std::string saved = readFile(path);
  ASSERT_EQ(saved.size(), 61u + SMALL_TABLE_SLOTS + 7u);

  // Another position, another table size.
  ASSERT_EQ(setPositionFromFen(OTHER.c_str()), 1);
  plant(rootBlock.hashKey, 0, entryWord0(20, 12, 28, 15, TT_EXACT));
  saveAnalysis();
  EXPECT_TRUE(readFile(path) == saved);
  useTable(16);
  plant(rootBlock.hashKey, 0, entryWord0(20, 12, 28, 15, TT_EXACT));
  saveAnalysis();
  EXPECT_TRUE(readFile(path) == saved);

  // Something else at the path.
  for (const std::string& content : {std::string(), std::string("hello"), head(START, 1 << 22)}) {
    writeFile(directory / "other", content);
    setTextSetting(analysisFilePath, (directory / "other").c_str());
    saveAnalysis();
    EXPECT_TRUE(readFile(directory / "other") == content) << content.size();
  }
  fs::create_directory(directory / "folder");
  setTextSetting(analysisFilePath, (directory / "folder").c_str());
  saveAnalysis();
  EXPECT_TRUE(fs::is_directory(directory / "folder"));

  // The file's own position and size: the save replaces it, through a link too.
  useTable(8);
  ASSERT_EQ(setPositionFromFen(START.c_str()), 1);
  plant(rootBlock.hashKey, 1, entryWord0(22, 11, 27, 20, TT_EXACT));
  fs::create_symlink(path, directory / "link");
  setTextSetting(analysisFilePath, (directory / "link").c_str());
  saveAnalysis();
  const std::string resaved = readFile(path);
  EXPECT_EQ(resaved.size(), 61u + SMALL_TABLE_SLOTS + 7u);
  EXPECT_FALSE(resaved == saved);
  EXPECT_TRUE(fs::is_symlink(directory / "link"));
}

// The names in a folder.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The new analysis goes to a file that the save itself creates beside the
// target, then takes the target's place: whatever of the user's is there
// under a name like a temporary file's stays as it was, and a save that cannot
// be finished keeps the earlier analysis and removes only what it made.
TEST_F(AnalysisFile, SaveTouchesNoFileButItsOwn) {
  analysisMinDepth = 1;   // empty slots take one byte: a small file
  writeFile(directory / "mine.txt", "mine");
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;   // puts the user's thing at a path
  } cases[] = {
      {"file", [](const fs::path& at) { writeFile(at, "the user's own"); }},
      {"link", [this](const fs::path& at) { fs::create_symlink(directory / "mine.txt", at); }},
      {"dangling link", [this](const fs::path& at) { fs::create_symlink(directory / "nothing", at); }},
      {"folder", [](const fs::path& at) { fs::create_directories(at / "inside"); }},
  };
  for (const auto& c : cases) {
    const fs::path target = directory / (std::string(c.name) + ".bin");
    c.make(fs::path(target) += ".tmp");
    const std::string userContent = readFile(fs::path(target) += ".tmp");
    std::set<std::string> expected = namesIn(directory);
    expected.insert(target.filename().string());
    setTextSetting(analysisFilePath, target.c_str());
    // The first save creates the file, the second replaces it.
    for (int depth : {20, 22}) {
      plant(rootBlock.hashKey, 0, entryWord0(depth, 12, 28, 15, TT_EXACT));
      saveAnalysis();
      const std::string bytes = readFile(target);
      ASSERT_EQ(bytes.size(), 61u + SMALL_TABLE_SLOTS + 7u) << c.name;
      EXPECT_TRUE(bytes.find(entryBytes(readTtEntry(ttBucket(rootBlock.hashKey)[0]))) != std::string::npos) << c.name;
      EXPECT_TRUE(namesIn(directory) == expected) << c.name;
      EXPECT_TRUE(fs::exists(fs::symlink_status(fs::path(target) += ".tmp"))) << c.name;
      EXPECT_EQ(readFile(fs::path(target) += ".tmp"), userContent) << c.name;
    }
  }
  EXPECT_EQ(readFile(directory / "mine.txt"), "mine");

  // A save cut short (here by a file size limit, in a child process that the
  // limit does not outlive) leaves the earlier file and nothing else.
  setTextSetting(analysisFilePath, path.c_str());
  saveAnalysis();
  const std::string saved = readFile(path);
  const std::set<std::string> before = namesIn(directory);
  plant(rootBlock.hashKey, 1, entryWord0(24, 10, 26, 25, TT_EXACT));
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead of ending the process
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    saveAnalysis();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(readFile(path) == saved);
  EXPECT_TRUE(namesIn(directory) == before);
}

// Entries go to their slots with the table's age and without a lock bit, also
// one that the end of a 131072-byte piece cuts in two; left-out slots keep
// what the table held, and data beyond the last slot is ignored.
TEST_F(AnalysisFile, LoadFillsTheSlotsTheFileHolds) {
  for (uint32_t slot = 0; slot < SMALL_TABLE_SLOTS; slot++) transTable[slot].words = uint64_t(slot) * 0x9e3779b1u;
  const std::vector<uint64_t> before = tableCopy();
  const TtWords cut = {entryWord0(40, 12, 28, 30, TT_EXACT), 0xabcdef07};
  const TtWords last = {entryWord0(12, 6, 21, -40, TT_LOWER_BOUND), 0x12345600 | TT_LOCK | 3};
  const uint32_t cutSlot = 131069;   // its bytes lie on both sides of the first piece's end
  std::string file = head(START, SMALL_TABLE_SLOTS) + std::string(cutSlot, '\xff') + entryBytes(cut) +
                     std::string(SMALL_TABLE_SLOTS - cutSlot - 2, '\xff') + entryBytes(last) +
                     entryBytes({entryWord0(50, 1, 2, 3, TT_EXACT), 0x11111100});
  writeFile(path, file);
  ttAge = 5;
  loadAnalysis();

  for (uint32_t slot = 0; slot < SMALL_TABLE_SLOTS; slot++) {
    TtWords expected = {uint32_t(before[slot]), uint32_t(before[slot] >> 32)};
    if (slot == cutSlot) expected = {cut.word0, 0xabcdef05};
    if (slot == SMALL_TABLE_SLOTS - 1) expected = {last.word0, 0x12345605};
    ASSERT_TRUE(sameWords(slotWords(slot), expected)) << slot;
  }
}

// A file for another position or table size, a damaged one and anything that
// is no analysis file leave the table as it was.
TEST_F(AnalysisFile, LoadIgnoresEveryOtherFile) {
  for (uint32_t slot = 0; slot < SMALL_TABLE_SLOTS; slot++) transTable[slot].words = uint64_t(slot) << 8;
  const std::vector<uint64_t> before = tableCopy();
  const std::string body(SMALL_TABLE_SLOTS - 1, '\xff');
  const std::string entry = entryBytes({entryWord0(40, 12, 28, 30, TT_EXACT), 0xabcdef00});
  std::mt19937 random(19);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = char(random());
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"other position", head(OTHER, SMALL_TABLE_SLOTS) + entry + body},
      {"other table size", head(START, 2 * SMALL_TABLE_SLOTS) + entry + body + body},
      {"slot count cut", START + '\0' + "\x10\x00"},
      {"slots cut", head(START, SMALL_TABLE_SLOTS) + entry + std::string(1000, '\xff')},
      {"no zero byte", std::string(300, 'x')},
      {"FEN too long", std::string(251, 'p') + head("", SMALL_TABLE_SLOTS) + entry + body},
      {"counters of a game", head("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3 9", SMALL_TABLE_SLOTS) +
                                 entry + body},
      {"garbage", garbage},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    writeFile(path, c.content);
    loadAnalysis();
    EXPECT_TRUE(tableCopy() == before) << c.name;
  }
  fs::remove(path);
  fs::create_directory(path);
  loadAnalysis();
  EXPECT_TRUE(tableCopy() == before) << "directory";
}

// An analysis of the saved position starts from the saved table, whatever
// the table held before.
TEST_F(AnalysisFile, AnalysisSearchStartsFromTheSavedTable) {
  search(START, 8);
  const std::vector<uint64_t> searched = tableCopy();
  analysisMinDepth = 0;
  saveAnalysis();

  clearHashTables();
  startNewGame(1);
  analyzing = 1;
  pendingCommand = CMD_QUIT;   // the analysis ends after its one iteration instead of waiting for input
  searchQuietly(1);

  // The one-ply search replaces some shallow entries; the deep ones are all there.
  int deep = 0;
  for (uint32_t slot = 0; slot < SMALL_TABLE_SLOTS; slot++) {
    const TtWords saved = {uint32_t(searched[slot]), uint32_t(searched[slot] >> 32)};
    if (ttEntryDepth(saved.word0) < 8) continue;
    deep++;
    ASSERT_TRUE(sameWords(slotWords(slot), {saved.word0, (saved.word1 & ~(TT_AGE_MASK | TT_LOCK)) | ttAge})) << slot;
  }
  EXPECT_GT(deep, 100);
}

// --- "/AI", run as the program ---

struct ProgramOutcome {
  std::string output;
  int exitCode;
};

ProgramOutcome runViewer(const fs::path& folder, const std::string& file, const std::string& config) {
  fs::create_directories(folder);
  if (!config.empty()) writeFile(folder / "vesk.cfg", config);
  const std::string command = "cd '" + folder.string() + "' && timeout 120 '" VESK_BINARY "' /AI '" + file +
                              "' < /dev/null > out 2>&1; echo $? > rc";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return {readFile(folder / "out"), std::atoi(readFile(folder / "rc").c_str())};
}

const std::string BANNER = "Vesk 4.6\nCopyright (C) 2004-2025 The Vesk developers\n";
const std::string START_BOARD =
    "r n b q k b n r\np p p p p p p p\n. . . . . . . .\n. . . . . . . .\n"
    ". . . . . . . .\n. . . . . . . .\nP P P P P P P P\nR N B Q K B N R\n";

// A file of a 128 MB table shows in a table of that size, whatever the
// configuration says: its position, then the best exact root results, highest
// score first, deeper first among equal scores, in the order of the moves
// among equal rows, at most five, each with its line from the table.
TEST_F(AnalysisFile, ViewerShowsTheAnalysisInTheFilesTableSize) {
  useTable(128);
  struct Planted {
    const char* move;
    int place;
    int depth;
    const char* reply;   // the entry's move, null for none
    int score;           // for the root's side to move
    uint32_t bounds;
  };
  const Planted planted[] = {
      {"c2c4", 0, 10, "e7e5", 50, TT_EXACT},
      {"d2d4", 0, 24, "d7d5", 35, TT_EXACT},
      {"e2e4", 0, 20, "e7e5", 35, TT_EXACT},
      {"g1f3", 0, 21, "g8f6", 35, TT_EXACT},
      {"b1c3", 0, 20, "d7d5", -10, TT_EXACT},
      {"a2a3", 0, 30, "e7e5", -20, TT_EXACT},   // the sixth row drops out
      {"f2f4", 0, 30, "g8f6", 100, TT_LOWER_BOUND},
      {"f2f4", 3, 30, "d7d5", 100, TT_EXACT},   // behind a matching entry with a move: not looked at
      {"h2h3", 0, 30, nullptr, 200, TT_EXACT},
  };
  for (const Planted& p : planted) {
    const int from = p.reply ? square(p.reply) : 0, to = p.reply ? square(p.reply + 2) : 0;
    plant(keyAfter(p.move), p.place, entryWord0(p.depth, from, to, -p.score, p.bounds));
  }
  analysisMinDepth = 1;
  saveAnalysis();
  ASSERT_EQ(fs::file_size(path), 61u + (1u << 24) + 9u * 7u);

  const std::string expected = BANNER + "Hash: 128 MB\nFen : " + START + "\n" + START_BOARD +
                               "\nDepth  Score  Variation\n"
                               "    6     50  c4 e5\n"
                               "   13     35  d4 d5\n"
                               "   11     35  e4 e5\n"
                               "   11     35  Nf3 Nf6\n"
                               "   11    -10  Nc3 d5\n";
  for (const std::string& config : {std::string(), std::string("TT_SIZE 128\n")}) {
    const ProgramOutcome outcome = runViewer(directory / (config.empty() ? "default" : "large"), path, config);
    EXPECT_EQ(outcome.output, expected) << config;
    EXPECT_EQ(outcome.exitCode, 0) << config;
  }
}

// What is no analysis file is refused, each time with a line that says why
// nothing is shown: a path that cannot be opened as a file, and a file that
// holds no analysis (no FEN, a slot count that is no power of two, fewer or
// more bytes than its slots take). A FEN the engine cannot set up is named by
// the position set-up and shows no board.
TEST_F(AnalysisFile, ViewerRefusesWhatIsNoAnalysisFile) {
  fs::create_directory(directory / "folder");
  std::mt19937 random(7);
  std::string garbage(2000, '\0');
  for (char& c : garbage) c = char(random());
  const std::string body(SMALL_TABLE_SLOTS, '\xff');
  const uint32_t threeQuarters = SMALL_TABLE_SLOTS / 4 * 3;
  const struct {
    const char* name;
    const char* file;
    std::string content;   // written unless the file is the folder or missing
    std::string output;
  } cases[] = {
      {"missing", "missing.bin", "", "Can't open analysis file missing.bin\n"},
      {"folder", "folder", "", "Can't open analysis file folder\n"},
      {"no zero byte", "a", std::string(300, 'x'), "Invalid analysis file a\n"},
      {"FEN too long", "b", std::string(251, 'p') + head("", SMALL_TABLE_SLOTS) + body, "Invalid analysis file b\n"},
      {"slot count cut", "c", START + '\0' + "\x10", "Invalid analysis file c\n"},
      {"slots cut", "d", head(START, SMALL_TABLE_SLOTS) + std::string(100, '\xff'), "Invalid analysis file d\n"},
      {"garbage", "e", garbage, "Invalid analysis file e\n"},
      {"empty", "f", "", "Invalid analysis file f\n"},
      {"slots no power of two", "h", head(START, threeQuarters) + std::string(threeQuarters, '\xff'),
       "Invalid analysis file h\n"},
      {"more than the slots take", "i", head(START, 4) + std::string(33, '\0'), "Invalid analysis file i\n"},
      {"no FEN", "j", head("hello world", SMALL_TABLE_SLOTS) + body, "Invalid analysis file j\n"},
      {"no kings", "g", head("8/8/8/8/8/8/8/8 w - - 0 1", SMALL_TABLE_SLOTS) + body,
       "Hash: 8 MB\nFen : 8/8/8/8/8/8/8/8 w - - 0 1\n"},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) != "missing" && std::string(c.name) != "folder") writeFile(directory / c.file, c.content);
    const ProgramOutcome outcome = runViewer(directory, c.file, "TT_SIZE 8\n");
    EXPECT_EQ(outcome.output.substr(0, BANNER.size() + c.output.size()), BANNER + c.output) << c.name;
    EXPECT_EQ(outcome.output.find(". . . . . . . ."), std::string::npos) << c.name;
    if (c.output.rfind("Hash", 0) != 0) {
      EXPECT_EQ(outcome.output, BANNER + c.output) << c.name;
    }
    EXPECT_EQ(outcome.exitCode, 0) << c.name;
  }
}

}  // namespace
