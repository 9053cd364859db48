// The searches' mate scores against Gaviota's tables, through the engine
// program (see tests/tablebase_oracle.h).
#include "tests/engine_process.h"
#include "tests/tablebase_oracle.h"

#ifdef VESK_GAVIOTA

namespace {

using namespace oracle;

class TablebaseOracleProgram : public TablebaseOracle {};

// The searches' "mate N" against the oracle, through the engine program
// over UCI: a sample of the legal positions (every SEARCH_STRIDE-th, so every
// table, colour and side to move takes part), each searched two plies deep,
// where the root's moves are scored from the tables. A draw is reported as no
// mate (a root that can take the last man leaves the tables, as there is no
// table of the bare kings, so its score is the search's own; a stalemate has
// no score), a mate on the board has no score either.
constexpr int SEARCH_STRIDE = 5003;

// A root that is lost in n moves takes its score from the other side's table
// win one ply on, which the tables count as 2n plies rather than the 2n - 1 to
// its mate: the root shows as mated in n + 1.
std::string expectedUciScore(const Verdict& v, int sideToMove) {
  if (v.winner < 0) return "cp";
  if (v.plies == 0) return "";
  const int moves = (v.plies + 1) / 2;
  return "mate " + std::to_string(v.winner == sideToMove ? moves : -(moves + 1));
}

// The score of the last "info" line that has one.
std::string lastUciScore(const std::vector<std::string>& lines, size_t from) {
  std::string score;
  for (size_t i = from; i < lines.size(); i++) {
    const size_t at = lines[i].find(" score ");
    if (lines[i].rfind("info", 0) != 0 || at == std::string::npos) continue;
    const size_t start = at + 7, end = lines[i].find(' ', lines[i].find(' ', start) + 1);
    score = lines[i].substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return score;
}

TEST_F(TablebaseOracleProgram, SearchesReportTheDistanceToMate) {
  EngineProcess engine(directory->path.string());
  engine.send("uci");
  ASSERT_TRUE(engine.waitFor("uciok"));
  engine.send("setoption name NalimovPath value " + directory->path.string());
  engine.send("isready");
  ASSERT_TRUE(engine.waitFor("readyok"));
  int legal = 0, searched = 0, wrong = 0;
  for (const OracleTable& table : ORACLE_TABLES)
    for (int owner = WHITE; owner <= BLACK; owner++)
      for (int sideToMove = WHITE; sideToMove <= BLACK; sideToMove++)
        forEachPlacement(table.kind, owner, sideToMove, [&](const ThreeMen& m) {
          const Verdict verdict = Gaviota::judge(m);
          if (!verdict.legal || legal++ % SEARCH_STRIDE != 0 || wrong > 5) return;
          const size_t from = engine.lines().size();
          engine.send("position fen " + fenOf(m));
          engine.send("go depth 2");
          if (!engine.waitFor("bestmove")) {
            ADD_FAILURE() << fenOf(m) << ": no best move";
            wrong = 6;
            return;
          }
          searched++;
          const std::string expected = expectedUciScore(verdict, m.sideToMove);
          std::string reported = lastUciScore(engine.lines(), from);
          if (expected == "cp" && (reported.empty() || reported.rfind("cp ", 0) == 0)) reported = "cp";
          if (reported != expected) {
            wrong++;
            ADD_FAILURE() << fenOf(m) << ": " << reported << ", expected " << expected;
          }
        });
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(searched, 300);
  engine.send("quit");
}

}  // namespace

#else

TEST(TablebaseOracleProgram, NeedsGaviota) {
  GTEST_SKIP() << "built without Gaviota's probing library (Debian packages gaviotatb and libgaviotatb-dev)";
}

#endif
