// Book building from PGN files: which games are read, which positions are
// counted with which results, the keep rule and the file written, the
// failures, and "/CB" end to end with its counts checked against the PGN.
#include <gtest/gtest.h>

#include <optional>

#include "book/build.h"
#include "tests/book_fixture.h"
#include "tests/engine_process.h"

namespace {

using namespace bookfixture;

// The starting position, which recordAfter sets before and after each lookup.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// A game of 47 moves, as its SAN moves.
const char* const LONG_GAME =
    "1. e4 c6 2. Nc3 d5 3. Qf3 dxe4 4. Nxe4 Nd7 5. Bc4 Ngf6 6. Nxf6+ Nxf6 7. Qg3 Bf5 8. d3 Bg6 9. Ne2 e6 10. Bf4 "
    "Nh5 11. Qf3 Nxf4 12. Nxf4 Be7 13. Bxe6 fxe6 14. Nxe6 Qa5+ 15. c3 Qe5+ 16. Qe3 Qxe3+ 17. fxe3 Kd7 18. Nf4 Bd6 "
    "19. Nxg6 hxg6 20. h3 Bg3+ 21. Kd2 Raf8 22. Rhf1 Ke7 23. d4 Rxf1 24. Rxf1 Rf8 25. Rxf8 Kxf8 26. e4 Ke7 27. Ke3 "
    "g5 28. Kf3 Be1 29. Kg4 Bd2 30. Kf5 Bc1 31. Kg6 Kf8 32. e5 Bxb2 33. Kxg5 Bxc3 34. h4 Bxd4 35. h5 Bxe5 36. g4 "
    "Bb2 37. Kf5 Kf7 38. g5 Bc1 39. g6+ Ke7 40. Ke5 b5 41. Kd4 Kd6 42. Kc3 c5 43. a3 Bg5 44. a4 bxa4 45. Kb2 Kd5 "
    "46. Ka3 Kd4 47. Kxa4 c4 0-1";
// Its first 26 moves as coordinate texts.
const std::vector<std::string> LONG_GAME_MOVES = {
    "e2e4", "c7c6", "b1c3", "d7d5", "d1f3", "d5e4", "c3e4", "b8d7", "f1c4", "g8f6", "e4f6", "d7f6", "f3g3",
    "c8f5", "d2d3", "f5g6", "g1e2", "e7e6", "c1f4", "f6h5", "g3f3", "h5f4", "e2f4", "f8e7", "c4e6", "f7e6",
    "f4e6", "d8a5", "c2c3", "a5e5", "f3e3", "e5e3", "f2e3", "e8d7", "e6f4", "e7d6", "f4g6", "h7g6", "h2h3",
    "d6g3", "e1d2", "a8f8", "h1f1", "d7e7", "d3d4", "f8f1", "a1f1", "h8f8", "f1f8", "e7f8", "e3e4", "f8e7"};

// A game of four tags, any extra tags, a blank line, the moves and a blank line that ends it.
std::string game(const std::string& result, const std::string& moves, const std::string& extraTags = "") {
  return "[Event \"test\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"" + result + "\"]\n" + extraTags + "\n" + moves +
         "\n\n";
}

class BookBuildTest : public BookTest {
 protected:
  // Builds the book from the PGN text; returns what building printed.
  std::string build(const std::string& pgn, int expectedResult = 1) {
    // Each build writes the same file in the test directory, replacing the one before.
    writeFile(directory / "games.pgn", pgn);
    testing::internal::CaptureStdout();
    const int built = createBook((directory / "games.pgn").c_str());
    const std::string shown = testing::internal::GetCapturedStdout();
    // The printed text goes with a failure message; the default of 1 is what a successful build
    // returns.
    EXPECT_EQ(built, expectedResult) << shown;
    closeBook();
    // The book is closed and opened again, so the lookups that follow read the file just written.
    openBook();
    return shown;
  }

  // The book's record of the position after the coordinate moves from the start.
  std::optional<BookRecord> recordAfter(const std::vector<std::string>& moves) {
    setUpFen(START);
    playMoves(moves);
    // Looks up the position that the played moves lead to; a null result means the book has no
    // record for it.
    const BookRecord* record = findBookRecord(0, nullptr);
    std::optional<BookRecord> found;
    // The record is copied so the caller keeps its values after the position is set back.
    if (record) found = *record;
    setUpFen(START);
    return found;
  }

  std::vector<std::string> longGamePlies(int count) {
    // Count must stay within the 52 plies of LONG_GAME_MOVES.
    return std::vector<std::string>(LONG_GAME_MOVES.begin(), LONG_GAME_MOVES.begin() + count);
  }
};

// What one position should hold after a build; resultSum is given for the side that made the last
// move.
struct Counted {
  std::vector<std::string> moves;   // from the start position
  int frequency;                    // 0: no record
  int resultSum;
};

TEST_F(BookBuildTest, PositionsAreCountedWithTheResultOfTheSideThatMoved) {
  struct Case {
    const char* what;
    std::string pgn;
    std::vector<Counted> counted;
  } cases[] = {
      {"a white win", game("1-0", "1. e4 e5 2. Nf3 Nc6 1-0"),
       {{{"e2e4"}, 1, 1}, {{"e2e4", "e7e5"}, 1, -1}, {{"e2e4", "e7e5", "g1f3"}, 1, 1},
        {{"e2e4", "e7e5", "g1f3", "b8c6"}, 1, -1}, {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4"}, 0, 0}}},
      {"a draw counts the games, not the results", game("1/2-1/2", "1. e4 e5 1/2-1/2") + game("1/2-1/2", "1. e4 c5 *"),
       {{{"e2e4"}, 2, 0}, {{"e2e4", "e7e5"}, 1, 0}, {{"e2e4", "c7c5"}, 1, 0}}},
      {"games add up", game("1-0", "1. e4 e5 1-0") + game("0-1", "1. e4 c5 0-1") + game("0-1", "1. d4 d5 0-1"),
       {{{"e2e4"}, 2, 0}, {{"e2e4", "e7e5"}, 1, -1}, {{"e2e4", "c7c5"}, 1, 1}, {{"d2d4"}, 1, -1}}},
      {"check marks, captures and castling written with zeros", game("1-0", "1. e4 d5 2. exd5 Qxd5 3. Nc3 Qa5 4. Nf3 Nf6 "
                                                                         "5. Be2 Bg4 6. 0-0 Nc6 7. d3 0-0-0 1-0"),
       {{{"e2e4", "d7d5", "e4d5", "d8d5"}, 1, -1},
        {{"e2e4", "d7d5", "e4d5", "d8d5", "b1c3", "d5a5", "g1f3", "g8f6", "f1e2", "c8g4", "e1g1", "b8c6", "d2d3", "e8c8"},
         1, -1}}},
      {"a repeated position ends the game uncounted",
       game("1-0", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. e4 1-0"),
       {{{"g1f3"}, 1, 1}, {{"g1f3", "g8f6", "f3g1"}, 1, 1}, {{"g1f3", "g8f6", "f3g1", "f6g8"}, 0, 0}}},
      {"a game without a Result tag is not read", "[Event \"x\"]\n\n1. e4 e5 *\n\n" + game("1-0", "1. d4 1-0"),
       {{{"e2e4"}, 0, 0}, {{"d2d4"}, 1, 1}}},
      {"a game from a set-up position is skipped",
       game("1-0", "1. e4 e5 1-0", "[SetUp \"1\"]\n[FEN \"" + std::string(START) + "\"]\n") + game("0-1", "1. d4 0-1"),
       {{{"e2e4"}, 0, 0}, {{"d2d4"}, 1, -1}}},
      {"a game without moves does not take the next game's", game("1-0", "1-0") + game("0-1", "1. d4 0-1"),
       {{{"d2d4"}, 1, -1}}},
  };
  for (const Case& c : cases) {
    // The book must be closed before build rewrites its file.
    closeBook();
    build(c.pgn);
    ASSERT_TRUE(bookSectionLoaded(0)) << c.what;
    for (const Counted& k : c.counted) {
      const std::optional<BookRecord> record = recordAfter(k.moves);
      // A record must exist exactly when a count is expected.
      ASSERT_EQ(record.has_value(), k.frequency > 0) << c.what << ", after " << k.moves.size() << " plies";
      if (!record) continue;
      EXPECT_EQ(record->frequency, k.frequency) << c.what << ", after " << k.moves.size() << " plies";
      EXPECT_EQ(record->resultSum, k.resultSum) << c.what << ", after " << k.moves.size() << " plies";
      EXPECT_EQ(record->priority, 0) << c.what;
      // Building leaves priority and every learning field at zero.
      EXPECT_EQ(record->learnFrequency + record->learnSum + record->skipCount + record->flags, 0) << c.what;
    }
  }
}

TEST_F(BookBuildTest, MoveTextEndsBeforeMove26WhereverItIsCut) {
  std::string oneLine = LONG_GAME;
  // "26." across two of the 255-character pieces in which a line may be read.
  std::string straddling = LONG_GAME;
  const size_t at = straddling.find("26.");
  // The end of the 255-character piece that holds "26.": if "26." starts at 700, then split is (2
  // + 1) * 255 - 1 = 764, so 64 blanks are inserted and "26." starts at the last character of its
  // piece.
  const size_t split = (at / 255 + 1) * 255 - 1;
  straddling.insert(at, split - at, ' ');
  ASSERT_EQ(straddling.find("26."), split);
  // The usual layout: lines of at most 80 characters.
  std::string wrapped;
  for (size_t start = 0, column = 0; start < oneLine.size(); start++, column++) {
    // Once a line reaches 70 columns, the next blank becomes the line break, so no text is added.
    if (column >= 70 && oneLine[start] == ' ') {
      wrapped += '\n';
      column = 0;
    } else {
      wrapped += oneLine[start];
    }
  }
  for (const std::string& moves : {oneLine, straddling, wrapped}) {
    closeBook();
    // Each layout is built from two copies of the game, so positions past ply 40 are seen twice
    // and kept.
    build(game("0-1", moves) + game("0-1", moves));
    // Fifty plies end with 25... Kxf8; ply 51, 26. e4, must have no record.
    const std::optional<BookRecord> last = recordAfter(longGamePlies(50));
    ASSERT_TRUE(last.has_value()) << "the position after 25...Kxf8, kept as seen twice";
    EXPECT_EQ(last->frequency, 2);
    EXPECT_FALSE(recordAfter(longGamePlies(51)).has_value()) << "26. e4 is not read";
  }
}

TEST_F(BookBuildTest, PositionsSeenOnceAreKeptOnlyBeforePly40) {
  closeBook();
  build(game("0-1", LONG_GAME));
  // In a single game, 20. h3 at ply 39 is still kept, but from ply 40 on a position seen once is
  // dropped.
  EXPECT_TRUE(recordAfter(longGamePlies(39)).has_value()) << "20. h3";
  EXPECT_FALSE(recordAfter(longGamePlies(40)).has_value()) << "20... Bg3+";
  EXPECT_FALSE(recordAfter(longGamePlies(45)).has_value()) << "23. d4";
  closeBook();
  build(game("0-1", LONG_GAME) + game("1-0", LONG_GAME));
  const std::optional<BookRecord> twice = recordAfter(longGamePlies(45));
  ASSERT_TRUE(twice.has_value()) << "23. d4 seen in two games";
  EXPECT_EQ(twice->frequency, 2);
  // After 23. d4, white's move, one loss and one win for white add up to 0.
  EXPECT_EQ(twice->resultSum, 0);
}

TEST_F(BookBuildTest, UnreadableMovesEndTheGameWithAMessage) {
  struct Case {
    const char* moves;
    std::vector<Counted> counted;
  } cases[] = {
      {"1. e4 e5 2. Nf3xe5+!! Nc6 1-0", {{{"e2e4", "e7e5"}, 1, -1}}},   // a nine-character word
      {"1. e4 {the best} e5 1-0", {{{"e2e4"}, 1, 1}, {{"e2e4", "e7e5"}, 0, 0}}},
      {"1. e4 (1. d4) e5 1-0", {{{"e2e4"}, 1, 1}, {{"d2d4"}, 0, 0}}},
      {"1. e4 e5 2. Ke3 1-0", {{{"e2e4", "e7e5"}, 1, -1}}},   // an illegal move
      {"1. e4 e5 2.", {{{"e2e4", "e7e5"}, 1, -1}}},           // a move number without its move
      {"1. e4 e5 2... ", {{{"e2e4", "e7e5"}, 1, -1}}},
  };
  for (const Case& c : cases) {
    closeBook();
    // A second game follows each broken one, to show that reading goes on.
    const std::string shown = build(game("1-0", c.moves) + game("1-0", "1. c4 1-0"));
    EXPECT_NE(shown.find(std::string("Error processing game:\n") + c.moves), std::string::npos) << shown;
    for (const Counted& k : c.counted)
      EXPECT_EQ(recordAfter(k.moves).value_or(BookRecord{}).frequency, k.frequency) << c.moves;
    EXPECT_TRUE(recordAfter({"c2c4"}).has_value()) << c.moves << ": the next game is read";
  }
}

TEST_F(BookBuildTest, OverlongMoveTextIsCutAtAWholeWord) {
  // Blanks push the second move far beyond what one game's text holds.
  const std::string moves = "1. e4 e5" + std::string(3000, ' ') + "2. Nf3 Nc6 1-0";
  closeBook();
  build(game("1-0", moves) + game("1-0", "1. c4 1-0"));
  EXPECT_TRUE(recordAfter({"e2e4", "e7e5"}).has_value());
  EXPECT_FALSE(recordAfter({"e2e4", "e7e5", "g1f3"}).has_value());
  EXPECT_TRUE(recordAfter({"c2c4"}).has_value());
}

TEST_F(BookBuildTest, OneGameMakesABookOfExactSize) {
  // One game makes four positions, each seen once before ply 40, so all four are kept.
  const std::string shown = build(game("1-0", "1. e4 e5 2. Nf3 Nc6 1-0"));
  EXPECT_EQ(shown, "\rProcessing game: 1 ... Done!\nCreating " + bookFilePath.string() + " ... Done!\n");
  // The index, then per bucket a count and its records.
  std::vector<std::string> line = {"e2e4", "e7e5", "g1f3", "b8c6"};
  std::vector<uint32_t> buckets;
  setUpFen(START);
  for (const std::string& move : line) {
    playMoves({move});
    // A record is filed under the bucket of its position's hash key; two positions may share a
    // bucket.
    buckets.push_back(bucketOf(rootBlock.hashKey));
  }
  std::sort(buckets.begin(), buckets.end());
  // One list is written for each distinct bucket.
  const size_t distinct = size_t(std::unique(buckets.begin(), buckets.end()) - buckets.begin());
  const std::string file = bookBytes();
  // The file holds the index, then a 4-byte count for each list, then one record for each of the
  // four positions.
  EXPECT_EQ(file.size(), BOOK_INDEX_BYTES + 4 * distinct + BOOK_RECORD_BYTES * line.size());
  // Lists in bucket order from the end of the index on.
  uint32_t expectedOffset = BOOK_INDEX_BYTES;
  for (size_t i = 0; i < distinct; i++) {
    // An index entry at 4 times the bucket holds the little-endian offset of that bucket's list.
    const uint32_t entry = loadLe32(reinterpret_cast<const uint8_t*>(file.data()) + 4 * buckets[i]);
    EXPECT_EQ(entry, expectedOffset) << buckets[i];
    // Each list starts with its record count, so the next list begins past that count and its
    // records.
    expectedOffset += 4 + BOOK_RECORD_BYTES * loadLe32(reinterpret_cast<const uint8_t*>(file.data()) + entry);
  }
}

TEST_F(BookBuildTest, FailuresAreReportedAsFailures) {
  testing::internal::CaptureStdout();
  // A missing PGN file fails with 0 and a single message line.
  EXPECT_EQ(createBook((directory / "missing.pgn").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open PGN file '" + (directory / "missing.pgn").string() + "'\n");

  writeFile(directory / "games.pgn", game("1-0", "1. e4 1-0"));
  struct Case {
    std::string bookFile;
    std::string message;
  } cases[] = {
      {(directory / "no-such-folder" / "book.bin").string(), "Cannot create book file '"},
      // A link, so that nothing done to the book path can touch the device.
      {(directory / "full.bin").string(), "Cannot write book file '"},
  };
  // Writes to /dev/full fail for lack of space, so creating the book succeeds and writing it
  // fails.
  fs::create_symlink("/dev/full", directory / "full.bin");
  for (const Case& c : cases) {
    setTextSetting(bookPath, c.bookFile.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(createBook((directory / "games.pgn").c_str()), 0) << c.bookFile;
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find(c.message + c.bookFile + "'\n"), std::string::npos) << shown;
    // No success line may follow a failed book file.
    EXPECT_EQ(shown.find("Creating " + c.bookFile + " ... Done!"), std::string::npos) << shown;
  }
}

// --- "/CB" as a user runs it, then the book in play ---

// Runs the program in the directory on the input (a redirected file), with
// the command line's words after the program.
EngineRun runEngineIn(const fs::path& directory, const std::vector<std::string>& arguments,
                      const std::string& input = "") {
  // Input comes from a redirected file, and error output is merged into the output that the checks
  // read.
  EngineLaunch launch;
  launch.directory = directory.string();
  launch.arguments = arguments;
  launch.feed = Feed::FILE;
  launch.input = input;
  launch.errorsInOutput = true;
  return runEngine(launch);
}

// The "bk" table that follows the given input lines in the engine's output.
std::string bkAfter(const fs::path& directory, const std::string& lines) {
  // The engine is sent xboard mode, the given lines, "bk" and "quit"; the table runs from its
  // header to the end of the output, or is empty when no header appears.
  const EngineRun run = runEngineIn(directory, {}, "xboard\n" + lines + "bk\nquit\n");
  const size_t at = run.output.find(" Move\t[");
  return at == std::string::npos ? "" : run.output.substr(at);
}

using BookProgramTest = BookTest;

TEST_F(BookProgramTest, BuildFromGameCollectionMatchesItsCounts) {
  // Counted from the file with an independent PGN reader: first moves and
  // the replies to 1. e4, with their results for the side that moved.
  const EngineRun run = runEngineIn(directory.path(), {"/CB", VESK_TESTDATA "/games-100.pgn"});
  // The build must exit with 0, process exactly 100 games and print no error.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("\rProcessing game: 100 ... Done!\nCreating VeskBook.bin ... Done!\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Processing game: 101"), std::string::npos);
  EXPECT_EQ(run.output.find("Error"), std::string::npos);
  // First moves with their weight, frequency and result sum; e4 was played 67 times, 7 more games
  // won than lost.
  EXPECT_EQ(bkAfter(directory.path(), ""),
            " Move\t[Weight, Frequency, Win/Loss, Learned/LearnFreq]\n"
            " e4\t[380, 67, 7, 0/0]\n d4\t[107, 20, 0, 0/0]\n b3\t[55, 5, 3, 0/0]\n \n\n");
  // The replies to 1. e4, reached in force mode, so the engine makes no move of its own.
  const std::string replies = bkAfter(directory.path(), "force\ne2e4\n");
  struct Reply {
    const char* san;
    int frequency;
    int resultSum;
  } expected[] = {{"e5", 24, -10}, {"c5", 12, -1}, {"e6", 11, 0}, {"d5", 8, 2}, {"g6", 5, 1}};
  for (const Reply& r : expected) {
    const size_t at = replies.find(std::string(" ") + r.san + "\t[");
    ASSERT_NE(at, std::string::npos) << r.san << "\n" << replies;
    // A reply's row runs to the end of its line, where its frequency, result sum and empty
    // learning values are matched.
    const std::string row = replies.substr(at, replies.find('\n', at) - at);
    EXPECT_NE(row.find(", " + std::to_string(r.frequency) + ", " + std::to_string(r.resultSum) + ", 0/0]"),
              std::string::npos)
        << row;
  }
  EXPECT_EQ(replies.find(" c6\t"), std::string::npos) << "played 3 times: not usable";
}

TEST_F(BookProgramTest, CollectionWithoutResultTagsMakesAnEmptyBook) {
  // Book building reads only games with a Result tag; this collection of
  // opening lines has none, so the book has an index and no list.
  const EngineRun run = runEngineIn(directory.path(), {"/CB", VESK_TESTDATA "/eco-lines.pgn"});
  // Games with no Result tag are not read, so none is processed; the book file is only the empty
  // index, and "bk" prints no table.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("Processing game"), std::string::npos);
  EXPECT_EQ(readFile(directory / "VeskBook.bin"), emptyIndex());
  EXPECT_EQ(bkAfter(directory.path(), ""), "");
}

TEST_F(BookProgramTest, FailedBuildEndsWithAnErrorCode) {
  EngineRun run = runEngineIn(directory.path(), {"/CB", "missing.pgn"});
  EXPECT_NE(run.output.find("Cannot open PGN file 'missing.pgn'\n"), std::string::npos) << run.output;
  // A failed build exits with 1.
  EXPECT_EQ(run.exitCode, 1);
  writeFile(directory / "games.pgn", game("1-0", "1. e4 1-0"));
  // The config file moves the book into a folder that does not exist, so creating the book fails.
  writeFile(directory / "vesk.cfg", "BOOK_PATH no-such-folder/book.bin\n");
  run = runEngineIn(directory.path(), {"/CB", "games.pgn"});
  EXPECT_NE(run.output.find("Cannot create book file 'no-such-folder/book.bin'\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
