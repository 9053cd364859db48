// Book move choice: which records are usable, the weights as the "bk" table
// shows them, the order of the sort, the rare-move filter, skip counts
// written back, and the weighted pick.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/movelist.h"
#include "tests/book_fixture.h"

namespace {

using namespace bookfixture;

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const BK_HEADER = " Move\t[Weight, Frequency, Win/Loss, Learned/LearnFreq]\n";

struct MoveRecord {
  const char* move;   // coordinate text from the start position
  uint16_t frequency;
  int16_t resultSum = 0;
  int16_t learnSum = 0;
  uint16_t learnFrequency = 0;
  uint8_t flags = 0;
  int16_t priority = 0;
  uint8_t skipCount = 0;
};

std::vector<std::pair<uint64_t, BookRecord>> recordsOf(const std::vector<MoveRecord>& moves) {
  std::vector<std::pair<uint64_t, BookRecord>> records;
  for (const MoveRecord& m : moves) {
    const uint64_t key = keyAfter(m.move);
    BookRecord record = recordFor(key, m.frequency, m.resultSum);
    record.learnSum = m.learnSum;
    record.learnFrequency = m.learnFrequency;
    record.flags = m.flags;
    record.priority = m.priority;
    record.skipCount = m.skipCount;
    records.push_back({key, record});
  }
  return records;
}

// Lists the section with "bk"'s probe; returns what it printed.
std::string listSection(int section, Move* move = nullptr) {
  Move picked = 0;
  testing::internal::CaptureStdout();
  probeBook(section, move ? move : &picked, 1);
  return testing::internal::GetCapturedStdout();
}

// The "bk" table of the given rows (SAN and bracket text, highest weight first).
std::string bkTable(const std::vector<std::string>& rows) {
  std::string table = BK_HEADER + std::string(" ");
  for (const std::string& row : rows) table += row + "\n ";
  return table + "\n\n";
}

// Sections before the one under test, each with a list of its own.
std::string sectionsBefore(int section) {
  std::string file;
  for (int s = 0; s < section; s++) file += sectionBytes(recordsOf({{"a2a3", 50}}));
  return file;
}

using BookProbeTest = BookTest;

TEST_F(BookProbeTest, WeightsAsTheListingShowsThem) {
  struct Case {
    const char* what;
    int section;
    std::vector<MoveRecord> records;
    std::vector<std::string> rows;   // empty: nothing usable, nothing printed
  } cases[] = {
      {"a lone record weighs its full frequency term", 0, {{"e2e4", 10}}, {"e4\t[360, 10, 0, 0/0]"}},
      {"four games are too few for the main book", 0, {{"e2e4", 4}}, {}},
      {"but enough for a colour book", 2, {{"e2e4", 4}}, {"e4\t[360, 4, 0, 0/0]"}},
      {"a preferred rare record is usable", 0, {{"e2e4", 4, 0, 0, 0, BOOK_FLAG_PREFERRED, 7}}, {"e4\t[480, 4, 0, 0/0]"}},
      // learnSum -50 over 10 updates is held at -10: L = -1000, D = -300 * 10 / 20.
      {"negative learning takes its share off", 0, {{"e2e4", 10, 0, -50, 10}}, {"e4\t[210, 10, 0, -50/10]"}},
      // L = 500 alone: B = 500 * 400 * 0.001, scaled by 10 / 20.
      {"positive learning adds its term", 0, {{"e2e4", 10, 0, 5, 10}}, {"e4\t[460, 10, 0, 5/10]"}},
      // winLoss 500 and 0: A = 500 * 120 / 504 = 119 for the first, at 20 games unscaled.
      {"the better result earns the result term", 0,
       {{"d2d4", 20, 10}, {"e2e4", 20}},
       {"d4\t[479, 20, 10, 0/0]", "e4\t[360, 20, 0, 0/0]"}},
      // Two positive learners share the 400 by their values: 1000 and 500 of 1500.
      {"positive learners share the learning term", 0,
       {{"d2d4", 20, 0, 20, 20}, {"e2e4", 20, 0, 10, 20}},
       {"d4\t[626, 20, 0, 20/20]", "e4\t[493, 20, 0, 10/20]"}},
      // Priorities 10 and 0: the top one gets the whole 120, the other (75 - 10) / 75 of it.
      {"priority counts only for preferred records", 0,
       {{"d2d4", 10, 0, 0, 0, BOOK_FLAG_PREFERRED, 10},
        {"e2e4", 10, 0, 0, 0, BOOK_FLAG_PREFERRED, 0},
        {"c2c4", 10, 0, 0, 0, 0, 50}},
       {"d4\t[480, 10, 0, 0/0]", "e4\t[464, 10, 0, 0/0]", "c4\t[360, 10, 0, 0/0]"}},
      {"a disabled record weighs nothing", 0, {{"e2e4", 10, 0, 0, 0, BOOK_FLAG_DISABLED}}, {"e4\t[0, 10, 0, 0/0]"}},
      // Played 3 times against 100: below 100 / 8 and damped to 360 * 3 / 100 / 8.
      {"rare moves are damped from the start position", 0,
       {{"e2e4", 100}, {"d2d4", 6}},
       {"e4\t[360, 100, 0, 0/0]", "d4\t[2, 6, 0, 0/0]"}},
      // Winning moves are damped only below 100 / 16: 7 games keep F 25 + A 41,
      // 5 games lose 7/8 of F 18 + A 29.
      {"a rare move that scored is damped only below 1/16", 0,
       {{"e2e4", 100}, {"d2d4", 7, 7}, {"c2c4", 5, 5}},
       {"e4\t[360, 100, 0, 0/0]", "d4\t[66, 7, 7, 0/0]", "c4\t[5, 5, 5, 0/0]"}},
      // A record never played gives no frequency or result term, and divides by nothing.
      {"a record played 0 times in a colour book", 2, {{"e2e4", 0}}, {"e4\t[0, 0, 0, 0/0]"}},
      {"beside played ones", 2, {{"e2e4", 0, 5}, {"d2d4", 8}}, {"d4\t[360, 8, 0, 0/0]", "e4\t[0, 0, 5, 0/0]"}},
      {"a preferred record played 0 times", 0,
       {{"e2e4", 0, 0, 0, 0, BOOK_FLAG_PREFERRED, 3}},
       {"e4\t[120, 0, 0, 0/0]"}},
  };
  for (const Case& c : cases) {
    setUpFen(START);
    closeBook();
    openBookWith(sectionsBefore(c.section) + sectionBytes(recordsOf(c.records)));
    ASSERT_TRUE(bookSectionLoaded(c.section)) << c.what;
    Move move = 0;
    const std::string shown = listSection(c.section, &move);
    EXPECT_EQ(shown, c.rows.empty() ? "" : bkTable(c.rows)) << c.what;
    // A move is picked exactly when the first listed weight is positive.
    const bool positive = !c.rows.empty() && c.rows[0].find("\t[0,") == std::string::npos;
    EXPECT_EQ(move != 0, positive) << c.what;
  }
}

TEST_F(BookProbeTest, EqualWeightsKeepTheExchangeSortOrder) {
  // From a set-up position the rare-move filter is off, so weights 1 and 2
  // stay as they are: a leader of 360 games, then four moves of 1, 2, 1, 2
  // games in move-list order, which the sort leaves as the 2nd, 4th, 3rd, 1st.
  setUpFen(START);
  std::strcpy(gameState.startFen, START);
  rootBlock.ply = 0;
  generateMoveListForBook(rootBlock, 0);
  std::vector<Move> moves = plyMoves(rootBlock);
  ASSERT_GE(moves.size(), 5u);
  const uint16_t frequencies[5] = {360, 1, 2, 1, 2};
  std::vector<std::pair<uint64_t, BookRecord>> records;
  std::vector<std::string> san;
  for (int i = 0; i < 5; i++) {
    ASSERT_EQ(makeMove(rootBlock, moves[i], -MATE_SCORE, MATE_SCORE), 1);
    records.push_back({rootBlock.hashKey, recordFor(rootBlock.hashKey, frequencies[i])});
    unmakeMove(rootBlock);
    rootBlock.ply = 0;
    san.push_back(moveToSan(rootBlock, moves[i]));
  }
  openBookWith(sectionsBefore(2) + sectionBytes(records));
  auto row = [&](int i) {
    return san[i] + "\t[" + std::to_string(frequencies[i]) + ", " + std::to_string(frequencies[i]) + ", 0, 0/0]";
  };
  EXPECT_EQ(listSection(2), bkTable({row(0), row(2), row(4), row(3), row(1)}));
}

TEST_F(BookProbeTest, SkipCountBarsAMoveForThatManyProbesInTheFile) {
  // Section 0 holds the same position unbarred; the barred copy is section 2's.
  const uint64_t key = keyAfter("e2e4");
  BookRecord barred = recordFor(key, 10);
  barred.skipCount = 3;
  const std::string section0 = sectionBytes({{key, recordFor(key, 10)}});
  const std::string file = section0 + section0 + sectionBytes({{key, barred}});
  openBookWith(file);
  ASSERT_TRUE(bookSectionLoaded(2));
  uint64_t offset = 0;
  const uint64_t saved = rootBlock.hashKey;
  rootBlock.hashKey = key;
  ASSERT_NE(findBookRecord(2, &offset), nullptr);
  rootBlock.hashKey = saved;
  ASSERT_GT(offset, 2 * section0.size()) << "section 2's own record";

  for (int probe = 1; probe <= 4; probe++) {
    Move move = 0;
    const std::string shown = listSection(2, &move);
    const std::string after = bookBytes();
    if (probe <= 3) {
      EXPECT_EQ(shown, bkTable({"e4\t[0, 10, 0, 0/0]"})) << probe;
      EXPECT_EQ(move, 0u) << probe;
      EXPECT_EQ(recordAt(after, offset).skipCount, 3 - probe) << probe;
    } else {
      EXPECT_EQ(shown, bkTable({"e4\t[360, 10, 0, 0/0]"}));
      EXPECT_NE(move, 0u);
    }
    // Only that one byte of the file changes.
    std::string expected = file;
    expected[offset + 14] = char(std::max(3 - probe, 0));
    EXPECT_EQ(after, expected) << probe;
  }
}

TEST_F(BookProbeTest, ListingOnlyInXboardAndAsThinkingLine) {
  openBookWith(sectionBytes(recordsOf({{"e2e4", 30}, {"d2d4", 20}})));
  struct Case {
    uint32_t flags;
    int display;
    const char* shown;
  } cases[] = {
      {FLAG_XBOARD | FLAG_POST, 0, "0 0 0 0 ( e4 d4 )\n"},
      {FLAG_UCI, 0, ""},
      {FLAG_UCI, 1, ""},
  };
  for (const Case& c : cases) {
    engineFlags = c.flags;
    Move move = 0;
    testing::internal::CaptureStdout();
    probeBook(0, &move, c.display);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << c.flags << " " << c.display;
    EXPECT_NE(move, 0u) << "a move is picked whatever is printed";
  }
}

TEST_F(BookProbeTest, MoreUsableMovesThanTheTableKeepsTheMostPlayed) {
  // 48 legal moves; every record barred for one probe, so the file shows
  // which ones the probe weighed.
  const char* const MANY = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  setUpFen(MANY);
  rootBlock.ply = 0;
  generateMoveListForBook(rootBlock, 0);
  std::vector<std::pair<uint64_t, BookRecord>> records;
  for (Move move : plyMoves(rootBlock)) {
    if (!makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) continue;
    BookRecord record = recordFor(rootBlock.hashKey, uint16_t(100 + records.size()));
    record.skipCount = 1;
    records.push_back({rootBlock.hashKey, record});
    unmakeMove(rootBlock);
    rootBlock.ply = 0;
  }
  ASSERT_GT(records.size(), size_t(BOOK_CANDIDATE_LIMIT));
  const std::string file = sectionBytes(records);
  openBookWith(file);
  listSection(0);
  const std::string after = bookBytes();
  // The records were written in bucket order; find each by its key.
  int weighed = 0;
  for (size_t i = 0; i < records.size(); i++) {
    const size_t at = file.find(recordBytes(records[i].second));
    ASSERT_NE(at, std::string::npos);
    const bool mostPlayed = i >= records.size() - BOOK_CANDIDATE_LIMIT;
    EXPECT_EQ(recordAt(after, at).skipCount, mostPlayed ? 0 : 1) << i;
    weighed += recordAt(after, at).skipCount == 0;
  }
  EXPECT_EQ(weighed, BOOK_CANDIDATE_LIMIT);
}

TEST(BookPick, RandomValueWalksTheWeightsInOrder) {
  struct Case {
    std::vector<int32_t> weights;
    int randomValue;
    int picked;
  } cases[] = {
      // x = r * 400 / 32768: 0..299 the first, 300..399 the second.
      {{300, 100}, 0, 0},
      {{300, 100}, 24575, 0},   // x = 299
      {{300, 100}, 24576, 1},   // x = 300
      {{300, 100}, 32767, 1},   // x = 399
      {{300, 0, 100}, 32767, 2},
      {{0, 100}, 0, -1},        // the first weight not positive: no move
      {{}, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pickBookCandidate(c.weights.data(), int(c.weights.size()), c.randomValue), c.picked) << c.randomValue;
}

TEST(BookRandom, SequenceIsFifteenBitsAndFollowsTheSeed) {
  seedBookRandom(12345);
  std::vector<int> first;
  for (int i = 0; i < 1000; i++) first.push_back(bookRandom());
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int v) { return v >= 0 && v < 32768; }));
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 30000);
  seedBookRandom(12345);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(bookRandom(), first[i]) << i;
  seedBookRandom(54321);
  EXPECT_NE(bookRandom(), first[0]);
}

}  // namespace
