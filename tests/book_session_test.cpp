// The book in play: the engine program finds VeskBook.bin in its folder,
// plays and shows book moves in xboard, plays them silently in UCI, and
// searches instead once OwnBook is switched off.
#include <gtest/gtest.h>

#include "tests/book_fixture.h"
#include "tests/engine_process.h"

namespace {

using namespace bookfixture;

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A book whose only move from the start is one the search would not choose.
class BookSessionTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    setUpFen(START);
    const uint64_t key = keyAfter("g1h3");
    writeFile(directory / "VeskBook.bin", sectionBytes({{key, recordFor(key, 10)}}));
  }
};

TEST_F(BookSessionTest, XboardPlaysAndListsTheBookMove) {
  EngineProcess engine(directory.string());
  engine.send("xboard");
  engine.send("new");
  engine.send("bk");
  engine.send("go");
  ASSERT_TRUE(engine.waitFor("move "));
  EXPECT_EQ(engine.lastLine(), "move Nh3");
  EXPECT_EQ(engine.linesStartingWith(" Nh3\t[360, 10, 0, 0/0]").size(), 1u);
  EXPECT_EQ(engine.linesStartingWith("0 0 0 0 ( Nh3 )").size(), 1u) << "the book move as thinking line";
}

TEST_F(BookSessionTest, UciPlaysTheBookMoveUnlessOwnBookIsOff) {
  EngineProcess engine(directory.string());
  engine.send("uci");
  engine.send("position startpos");
  engine.send("go depth 6");
  ASSERT_TRUE(engine.waitFor("bestmove"));
  EXPECT_EQ(engine.lastLine(), "bestmove g1h3");
  EXPECT_TRUE(engine.linesStartingWith("0 0 0 0").empty()) << "no listing under UCI";
  engine.send("setoption name OwnBook value false");
  engine.send("position startpos");
  engine.send("go depth 6");
  ASSERT_TRUE(engine.waitFor("bestmove"));
  EXPECT_NE(engine.lastLine(), "bestmove g1h3");
  engine.send("setoption name OwnBook value true");
  engine.send("position startpos");
  engine.send("go depth 6");
  ASSERT_TRUE(engine.waitFor("bestmove"));
  EXPECT_EQ(engine.lastLine(), "bestmove g1h3");
}

}  // namespace
