// Book learning: which of the game's book moves are marked, by how much, when
// nothing is learned, and the book and the game position afterwards.
#include <gtest/gtest.h>

#include "tests/book_fixture.h"

namespace {

using namespace bookfixture;

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// 28 plies of a closed Spanish game.
const std::vector<std::string> GAME = {
    "e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5", "a4b3", "d7d6",
    "c2c3", "e8g8", "h2h3", "c6b8", "d2d4", "b8d7", "b1d2", "c8b7", "b3c2", "f8e8", "d2f1", "e7f8", "f1g3", "g7g6"};
// Must equal the size of GAME, since keys and every loop over plies use it.
constexpr int GAME_PLIES = 28;

// Before each test the whole game is played on rootBlock, so learnBook sees all 28 plies.
// keys[ply] holds the hash key after the move at index ply.
class BookLearnTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    // Saved before the possible skip, because TearDown also runs for a skipped test and restores
    // this value.
    savedLastBookPly = gameState.lastBookPly;
#ifdef VESK_HANDHELD
    GTEST_SKIP() << "the handheld build changes its book only by the probe's skip counts";
#endif
    // startFen is cleared after setUpFen, as BookTest does, so the game counts as played from the
    // initial position. Learning needs that.
    setUpFen(START);
    gameState.startFen[0] = '\0';
    playMoves(GAME);
    // gameHistory[ply + 1] holds the key after the move at index ply. The key after the last move
    // is then taken from rootBlock itself.
    for (int ply = 0; ply < GAME_PLIES; ply++) keys[ply] = rootBlock.gameHistory[ply + 1].hashKey;
    keys[GAME_PLIES - 1] = rootBlock.hashKey;
  }
  void TearDown() override {
    gameState.lastBookPly = savedLastBookPly;
    BookTest::TearDown();
  }

  // A section with a record for the position after every ply of the game, but
  // for the plies left out.
  std::string gameSection(const BookRecord& pattern, std::vector<int> leftOut = {}) {
    std::vector<std::pair<uint64_t, BookRecord>> records;
    for (int ply = 0; ply < GAME_PLIES; ply++) {
      // Left-out plies get no record, so lookups of their positions in this section fail.
      if (std::find(leftOut.begin(), leftOut.end(), ply) != leftOut.end()) continue;
      BookRecord record = pattern;
      record.key = uint32_t(keys[ply] >> 32);
      records.push_back({keys[ply], record});
    }
    return sectionBytes(records);
  }

  // The record of the position after ply in a section of the open book.
  BookRecord recordAfter(int section, int ply) {
    // findBookRecord reads the key from rootBlock. The key is swapped in and restored around the
    // lookup so the game position stays as it was.
    const uint64_t saved = rootBlock.hashKey;
    rootBlock.hashKey = keys[ply];
    const BookRecord* record = findBookRecord(section, nullptr);
    rootBlock.hashKey = saved;
    EXPECT_NE(record, nullptr) << ply;
    // A missing record fails the test and yields a zeroed record.
    return record ? *record : BookRecord{};
  }

  uint64_t keys[GAME_PLIES];
  int savedLastBookPly = 0;
};

// The parity of lastBookPly picks the engine's side: even marks the even plies (white's moves),
// odd marks the odd ones. The cases trace these rules: -200 counts as a loss, but 199 is no win. A
// win counts only against a computer. lastBookPly must be at least 4. The game must run at least 5
// plies past it (28 - 23 = 5 learns, 28 - 24 = 4 does not). A loss with lastBookPly 16, 20 or 23
// also raises the skip count of its last two marked moves, while 8 or 9 does not.
TEST_F(BookLearnTest, MarksTheEngineBookMovesByTheGameResult) {
  struct Case {
    const char* what;
    int lastBookPly;
    int score;
    bool computer;
    int learned;               // learnSum change of each marked record
    std::vector<int> marked;   // plies whose records change
    std::vector<int> barred;   // plies whose skip count rises
  } cases[] = {
      {"a loss as white", 8, -250, false, -1, {0, 2, 4, 6, 8}, {}},
      {"a loss after a long book line bars its last two moves", 20, -250, false, -1,
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, {18, 20}},
      {"the shortest line that bars", 16, -200, false, -1, {0, 2, 4, 6, 8, 10, 12, 14, 16}, {14, 16}},
      {"a loss as black", 9, -200, false, -1, {1, 3, 5, 7, 9}, {}},
      {"a win against a computer", 8, 300, true, 1, {0, 2, 4, 6, 8}, {}},
      {"a win after a long line bars nothing", 20, 300, true, 1, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, {}},
      {"a win against a human", 8, 300, false, 0, {}, {}},
      {"a loss against a computer", 9, -300, true, -1, {1, 3, 5, 7, 9}, {}},
      {"a score short of a result", 8, 199, true, 0, {}, {}},
      {"a book line of three plies", 3, -300, false, 0, {}, {}},
      {"the shortest line that learns", 4, -300, false, -1, {0, 2, 4}, {}},
      {"too close to the last book move", 24, -300, false, 0, {}, {}},
      {"just far enough from it", 23, -300, false, -1, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}, {21, 23}},
  };
  // Every record starts with nonzero learning fields, so each case checks that changes are added
  // to them rather than written over them.
  BookRecord pattern = recordFor(0, 10);
  pattern.learnSum = 2;
  pattern.learnFrequency = 3;
  for (const Case& c : cases) {
    closeBook();
    openBookWith(gameSection(pattern));
    engineFlags = FLAG_XBOARD | FLAG_POST | (c.computer ? FLAG_COMPUTER_OPPONENT : 0);
    gameState.lastBookPly = c.lastBookPly;
    // learnBook walks back through the game's positions. This key shows that it leaves rootBlock
    // where the game ended.
    const uint64_t gameKey = rootBlock.hashKey;
    learnBook(c.score);
    EXPECT_EQ(rootBlock.gamePly, GAME_PLIES) << c.what;
    EXPECT_EQ(rootBlock.hashKey, gameKey) << c.what << ": the game position is back";
    for (int ply = 0; ply < GAME_PLIES; ply++) {
      const bool marked = std::find(c.marked.begin(), c.marked.end(), ply) != c.marked.end();
      const bool barred = std::find(c.barred.begin(), c.barred.end(), ply) != c.barred.end();
      BookRecord expected = pattern;
      expected.key = uint32_t(keys[ply] >> 32);
      if (marked) {
        expected.learnSum = int16_t(expected.learnSum + c.learned);
        expected.learnFrequency++;
      }
      if (barred) expected.skipCount++;
      EXPECT_TRUE(sameRecord(recordAfter(0, ply), expected)) << c.what << ", ply " << ply;
    }
  }
}

// With lastBookPly 20, ply 20 is the last marked move, and it is also barred on a loss. Each field
// stops at its type's limit instead of wrapping. For example, skipCount goes from 254 to 255 but
// stays at 255, and learnFrequency 65534 reaches 65535. A win leaves skipCount alone.
TEST_F(BookLearnTest, LearningFieldsStopAtTheirLimits) {
  struct Case {
    int score;
    int16_t learnSum;
    uint16_t learnFrequency;
    uint8_t skipCount;
    int16_t learnSumAfter;
    uint16_t learnFrequencyAfter;
    uint8_t skipCountAfter;
  } cases[] = {
      {-300, -32768, 65535, 255, -32768, 65535, 255},
      {300, 32767, 65534, 254, 32767, 65535, 254},
      {-300, 0, 0, 254, -1, 1, 255},
  };
  for (const Case& c : cases) {
    BookRecord pattern = recordFor(0, 10);
    pattern.learnSum = c.learnSum;
    pattern.learnFrequency = c.learnFrequency;
    pattern.skipCount = c.skipCount;
    closeBook();
    openBookWith(gameSection(pattern));
    engineFlags = FLAG_XBOARD | FLAG_COMPUTER_OPPONENT;
    gameState.lastBookPly = 20;
    learnBook(c.score);
    const BookRecord last = recordAfter(0, 20);
    EXPECT_EQ(last.learnSum, c.learnSumAfter) << c.score << " " << c.learnSum;
    EXPECT_EQ(last.learnFrequency, c.learnFrequencyAfter) << c.score << " " << c.learnSum;
    EXPECT_EQ(last.skipCount, c.skipCountAfter) << c.score << " " << c.learnSum;
  }
}

// A non-empty startFen stops learning and leaves the file byte for byte unchanged. With the book
// closed, learnBook still leaves the game's 28 plies in place.
TEST_F(BookLearnTest, GameFromASetUpPositionOrWithoutBookLearnsNothing) {
  const std::string file = gameSection(recordFor(0, 10));
  openBookWith(file);
  std::strcpy(gameState.startFen, START);
  gameState.lastBookPly = 8;
  learnBook(-300);
  gameState.startFen[0] = '\0';
  EXPECT_EQ(bookBytes(), file);
  closeBook();
  learnBook(-300);
  EXPECT_EQ(rootBlock.gamePly, GAME_PLIES);
}

TEST_F(BookLearnTest, MissingBookPositionEndsTheUpdates) {
  // Section 0 lacks plies 6 and 8; section 1 has 6 but not 8.
  BookRecord second = recordFor(0, 7);
  second.flags = BOOK_FLAG_PREFERRED;
  second.priority = 9;
  openBookWith(gameSection(recordFor(0, 10), {6, 8}) + gameSection(second, {8}));
  ASSERT_TRUE(bookSectionLoaded(1));
  gameState.lastBookPly = 10;
  learnBook(-300);
  for (int ply : {0, 2, 4}) EXPECT_EQ(recordAfter(0, ply).learnSum, -1) << ply;
  EXPECT_EQ(recordAfter(1, 6).learnSum, -1) << "found in section 1 only";
  // Ply 8 is missing from both sections, so the updates stop there. Ply 10's records keep learnSum
  // 0 even though lastBookPly is 10.
  EXPECT_EQ(recordAfter(0, 10).learnSum, 0) << "after the missing position";
  EXPECT_EQ(recordAfter(1, 10).learnSum, 0) << "after the missing position";
  EXPECT_EQ(rootBlock.hashKey, keys[GAME_PLIES - 1]);
}

// After learning, section 1's record for each marked position takes section 0's learnSum,
// learnFrequency and skipCount. Its own frequency, resultSum, flags and priority stay. At ply 20,
// section 0 goes from 4/6 with skip 0 to 3/7 with skip 1, so section 1's 9 skips become 1.
TEST_F(BookLearnTest, SectionOneTakesTheLearningOfSectionZero) {
  BookRecord first = recordFor(0, 10);
  first.learnSum = 4;
  first.learnFrequency = 6;
  BookRecord second = recordFor(0, 33, -5);
  second.learnSum = -7;
  second.learnFrequency = 1;
  second.skipCount = 9;
  second.flags = BOOK_FLAG_PREFERRED;
  second.priority = 12;
  openBookWith(gameSection(first) + gameSection(second));
  ASSERT_TRUE(bookSectionLoaded(1));
  gameState.lastBookPly = 20;
  learnBook(-300);
  for (int ply = 0; ply < GAME_PLIES; ply++) {
    const BookRecord zero = recordAfter(0, ply);
    BookRecord expected = second;
    expected.key = zero.key;
    // The marked plies are white's, up to lastBookPly 20. Every other ply keeps section 1's values
    // untouched.
    if (ply % 2 == 0 && ply <= 20) {
      expected.learnSum = zero.learnSum;
      expected.learnFrequency = zero.learnFrequency;
      expected.skipCount = zero.skipCount;
    }
    EXPECT_TRUE(sameRecord(recordAfter(1, ply), expected)) << ply;
  }
  EXPECT_EQ(recordAfter(1, 20).skipCount, 1) << "section 0's skip count";
}

}  // namespace
