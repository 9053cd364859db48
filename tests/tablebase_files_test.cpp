// Table files: which file of a table side is registered, the largest table
// found, and the files the engine refuses at start-up, with their messages
// and exit code. Files of the right length are sparse (as `truncate -s`
// makes them), so even five-man tables cost no disk space.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine_process.h"
#include "tests/tablebase_files.h"
#include "tests/tablebase_men.h"
#include "tests/tb_encoder.h"

namespace {

uint32_t entriesOf(const char* name, int side) { return tableRegistry[tableIdOf(name)].expectedEntries[side]; }

// A compressed file holding `entries` bytes.
std::vector<uint8_t> compressedFile(uint32_t entries, const TbEncodeOptions& options = {}) {
  std::vector<uint8_t> data(entries);
  for (uint32_t i = 0; i < entries; i++) data[i] = uint8_t(i % 251);
  return encodeTableFile(data, options).file;
}

// The registered file of a side, without its directory; "" when none.
std::string registeredFile(const char* name, int side) {
  const char* path = tableRegistry[tableIdOf(name)].fileName[side];
  return path ? fs::path(path).filename().string() : "";
}

TEST(TableFiles, TheFirstSpellingFoundIsRegistered) {
  const uint32_t white = entriesOf("kqk", 0), black = entriesOf("kqk", 1);
  const struct {
    std::vector<std::string> files;   // ".emd" files are compressed
    const char* white;
    const char* black;
  } cases[] = {
      {{"kqk.nbw", "kqk.nbw.emd", "kqk.nbb"}, "kqk.nbw", "kqk.nbb"},
      {{"kqk.nbw.emd", "kqk_nbw.emd", "kqk-nbb.emd"}, "kqk.nbw.emd", ""},
      {{"kqk_nbw.emd", "kqknbw.emd", "kqknbb.emd"}, "kqk_nbw.emd", "kqknbb.emd"},
      {{"kqknbw.emd", "kqk_nbb.emd"}, "kqknbw.emd", "kqk_nbb.emd"},
      {{"KQK.NBW", "kqk.nbw.EMD", "kqk.nbb.emd.emd"}, "", ""},   // names are taken as they are
  };
  for (const auto& c : cases) {
    TableDirectory directory;
    for (const std::string& file : c.files) {
      const uint32_t entries = file.find("nbb") != std::string::npos ? black : white;
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".emd") == 0)
        directory.write(file, compressedFile(entries));
      else
        directory.writeSparse(file, entries);
    }
    LoadedTables tables(directory.path.string(), 4);
    EXPECT_EQ(registeredFile("kqk", 0), c.white) << c.files[0];
    EXPECT_EQ(registeredFile("kqk", 1), c.black) << c.files[0];
    const bool compressed = std::string(c.white).find(".emd") != std::string::npos;
    EXPECT_EQ(tableRegistry[tableIdOf("kqk")].fileInfo[0] != nullptr, compressed) << c.files[0];
  }
}

TEST(TableFiles, LargestTableFoundAndTheFirstDirectoryWins) {
  TableDirectory first, second;
  first.writeSparse("kpk.nbw", entriesOf("kpk", 0));
  second.writeSparse("kpk.nbw", entriesOf("kpk", 0));
  second.writeSparse("kpk.nbb", entriesOf("kpk", 1));
  second.writeSparse("kbnkp.nbw", entriesOf("kbnkp", 0));
  second.writeSparse("kbnkp.nbb", entriesOf("kbnkp", 1));
  {
    LoadedTables tables(first.path.string(), 4);
    EXPECT_EQ(tables.maxPieces, 3);
    EXPECT_TRUE(isTableRegistered(tableIdOf("kpk"), 0));
    EXPECT_FALSE(isTableRegistered(tableIdOf("kpk"), 1));
  }
  {
    LoadedTables tables(first.path.string() + ";" + second.path.string(), 4);
    EXPECT_EQ(tables.maxPieces, 5);
    EXPECT_EQ(fs::path(tableRegistry[tableIdOf("kpk")].fileName[0]).parent_path(), first.path);
    EXPECT_EQ(fs::path(tableRegistry[tableIdOf("kpk")].fileName[1]).parent_path(), second.path);
  }
  {
    // A new load forgets the tables of the last one.
    LoadedTables tables((first.path / "none").string(), 4);
    EXPECT_EQ(tables.maxPieces, 0);
    EXPECT_FALSE(isTableRegistered(tableIdOf("kpk"), 0));
    EXPECT_FALSE(isTableRegistered(tableIdOf("kbnkp"), 1));
  }
}

// A directory of the path list is searched however long it is, as long as
// the system opens it (here 2000 characters, in folders of 200).
TEST(TableFiles, ALongDirectoryIsSearchedWhole) {
  TableDirectory root;
  fs::path deep = root.path;
  while (deep.string().size() < 2000) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  root.writeSparse(fs::relative(deep / "kpk.nbw", root.path).string(), entriesOf("kpk", 0));
  LoadedTables tables(root.path.string() + ";" + deep.string(), 4);
  EXPECT_EQ(tables.maxPieces, 3);
  EXPECT_TRUE(isTableRegistered(tableIdOf("kpk"), 0));
}

// The engine program started with a table directory in its configuration:
// what it prints after its banner and how it ends.
struct StartUp {
  std::string lastLine;
  int exitCode;
};

StartUp startWithTables(const TableDirectory& directory) {
  TableDirectory home;
  std::ofstream(home / "vesk.cfg") << "EGTB_PATH " << directory.path.string() << "\n";
  EngineProcess engine(home.path.string());
  engine.send("xboard");
  engine.send("quit");
  const int exitCode = engine.finish();
  std::string last;
  for (const std::string& line : engine.lines())
    if (line.rfind("***", 0) == 0 || line.rfind("EGTB Status", 0) == 0) last = line;
  return {last, exitCode};
}

TEST(TableFiles, UnusableFilesEndTheProgramAtStartUp) {
  const uint32_t kpk = entriesOf("kpk", 0);
  std::vector<uint8_t> wrongBanner = compressedFile(kpk);
  wrongBanner[10] ^= 1;
  std::vector<uint8_t> wrongChecksum = compressedFile(kpk);
  wrongChecksum[100] ^= 1;
  TbEncodeOptions largeBlocks;
  largeBlocks.blockBits = 14;
  const struct {
    const char* file;
    std::vector<uint8_t> compressed;   // empty: a sparse uncompressed file
    uint64_t size;
    std::string line;                  // %s stands for the file's path
  } cases[] = {
      {"kpk.nbw", {}, kpk, "EGTB Status: Maximum 3 piece tablebases found"},
      {"kpk.nbw", {}, kpk - 1, "*** %s corrupted"},
      {"kpk.nbw", {}, kpk + 1, "*** %s corrupted"},
      {"kpk.nbw.emd", compressedFile(kpk), 0, "EGTB Status: Maximum 3 piece tablebases found"},
      {"kpk.nbw.emd", compressedFile(kpk - 1), 0, "*** %s corrupted"},
      {"kpk.nbw.emd", wrongBanner, 0, "*** Unable to read %s - read error"},
      {"kpk.nbw.emd", wrongChecksum, 0, "*** Unable to read %s - file broken"},
      {"kpk.nbw.emd", compressedFile(kpk, largeBlocks), 0, "*** %s: Unsupported block size 16384"},
  };
  for (const auto& c : cases) {
    TableDirectory directory;
    if (c.compressed.empty()) directory.writeSparse(c.file, c.size);
    else directory.write(c.file, c.compressed);
    const StartUp startUp = startWithTables(directory);
    std::string expected = c.line;
    if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, (directory / c.file).string());
    EXPECT_EQ(startUp.lastLine, expected) << c.file << " " << c.size;
    EXPECT_EQ(startUp.exitCode, expected[0] == '*' ? 1 : 0) << c.file << " " << c.size;
  }
}

// Only regular files are table files. A fifo under a table file's name would
// block the engine for good when it is opened, and a folder or a device would
// pass for a broken table: each is passed over as if no file were there, both
// when the tables load (the next spelling is looked for) and when a
// registered file, replaced since, is opened again to be read (the side is
// dropped).
TEST(TableFiles, OnlyRegularFilesAreOpened) {
  const uint32_t white = entriesOf("kqk", 0), black = entriesOf("kqk", 1);
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;   // puts the thing at a path
  } cases[] = {
      {"fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
  };
  for (const auto& c : cases) {
    // At load time: the compressed spelling after it is registered.
    TableDirectory tables, home;
    c.make(tables / "kqk.nbw");
    tables.write("kqk_nbw.emd", compressedFile(white));
    tables.writeSparse("kqk.nbb", black);
    std::ofstream(home / "vesk.cfg") << "EGTB_PATH " << tables.path.string() << "\n";
    {
      EngineProcess engine(home.path.string());
      engine.send("xboard");
      engine.send("ping 1");
      const bool answered = engine.waitFor("pong 1");
      EXPECT_TRUE(answered) << c.name;
      EXPECT_EQ(engine.linesStartingWith("EGTB Status"),
                std::vector<std::string>{"EGTB Status: Maximum 3 piece tablebases found"})
          << c.name;
      engine.send("quit");
      EXPECT_EQ(engine.finish(), 0) << c.name;
      if (!answered) continue;   // the same load here would hold up the tests
    }
    {
      LoadedTables loaded(tables.path.string(), 4);
      EXPECT_EQ(registeredFile("kqk", 0), "kqk_nbw.emd") << c.name;
      EXPECT_EQ(registeredFile("kqk", 1), "kqk.nbb") << c.name;
    }

    // After registration: a probe of the replaced side finds no table.
    fs::remove(tables / "kqk_nbw.emd");
    fs::remove_all(tables / "kqk.nbw");
    tables.write("kqk.nbw", std::vector<uint8_t>(white, uint8_t(127 - 7)));   // mate in 7 everywhere
    EngineProcess engine(home.path.string());
    auto egtb = [&engine](int ping) {
      engine.send("egtb");
      engine.send("ping " + std::to_string(ping));
      const bool answered = engine.waitFor("pong " + std::to_string(ping));
      const std::vector<std::string>& lines = engine.lines();
      return answered && lines.size() >= 2 ? lines[lines.size() - 2] : std::string("no answer");
    };
    engine.send("xboard");
    engine.send("setboard 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    engine.send("ping 1");
    ASSERT_TRUE(engine.waitFor("pong 1")) << c.name;
    fs::remove(tables / "kqk.nbw");
    c.make(tables / "kqk.nbw");
    EXPECT_EQ(egtb(2), "Position not in EGTB") << c.name;
    EXPECT_EQ(egtb(3), "Position not in EGTB") << c.name;
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0) << c.name;
  }
}

// The UCI options load, reload and unload the tables; a change that arrives
// during a search waits for its end. Every entry of the tables is a draw, so
// a search of a queen ending shows whether they are loaded.
TEST(TableFiles, TheTablesFollowTheUciOptions) {
  TableDirectory tables, home;
  tables.writeSparse("kqk.nbw", entriesOf("kqk", 0));
  tables.writeSparse("kqk.nbb", entriesOf("kqk", 1));
  EngineProcess engine(home.path.string());
  auto statusAfterUci = [&engine] {
    const size_t from = engine.lines().size();
    engine.send("uci");
    EXPECT_TRUE(engine.waitFor("uciok"));
    std::string status;
    for (size_t i = from; i < engine.lines().size(); i++)
      if (engine.lines()[i].rfind("    Endgame", 0) == 0 || engine.lines()[i].rfind("EGTB", 0) == 0)
        status += engine.lines()[i] + "|";
    return status;
  };
  auto queenEndingScore = [&engine] {
    engine.send("position fen 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    engine.send("go depth 2");
    EXPECT_TRUE(engine.waitFor("bestmove"));
    const std::vector<std::string> lines = engine.linesStartingWith("info score");
    return lines.empty() ? std::string() : lines.back().substr(11, lines.back().find(" depth") - 11);
  };
  const std::string notLoaded = "    Endgame Tablebase  : 0 MB|EGTB Status: Not set yet by UCI|";

  EXPECT_EQ(statusAfterUci(), notLoaded);
  EXPECT_NE(queenEndingScore(), "cp 0");
  engine.send("setoption name NalimovPath value " + tables.path.string());
  EXPECT_EQ(statusAfterUci(), "    Endgame Tablebase  : 32 MB|EGTB Status: Maximum 3 piece tablebases found|");
  EXPECT_EQ(queenEndingScore(), "cp 0");
  engine.send("setoption name NalimovCache value 64");
  EXPECT_EQ(statusAfterUci(), "    Endgame Tablebase  : 64 MB|EGTB Status: Maximum 3 piece tablebases found|");
  EXPECT_EQ(queenEndingScore(), "cp 0");
  // A path without tables unloads them (a path needs a value: without one it stays).
  engine.send("setoption name NalimovPath value " + home.path.string());
  EXPECT_EQ(statusAfterUci(), notLoaded);
  EXPECT_NE(queenEndingScore(), "cp 0");

  // A path set during a search is taken once the search has ended.
  engine.send("position fen 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  engine.send("go infinite");
  EXPECT_TRUE(engine.waitFor("info"));
  engine.send("setoption name NalimovPath value " + tables.path.string());
  engine.send("stop");
  EXPECT_TRUE(engine.waitFor("bestmove"));
  EXPECT_EQ(queenEndingScore(), "cp 0");
  engine.send("quit");
  EXPECT_EQ(engine.finish(), 0);
}

}  // namespace

namespace {

// "egtb" answers for the game position: no tables, a position no table holds,
// and a table's score; under a search it waits for the search's end.
TEST(TableFiles, EgtbProbesTheGamePosition) {
  TableDirectory tables, home;
  // Every white-to-move entry of kqk says: mate in 7 moves.
  tables.write("kqk.nbw", std::vector<uint8_t>(entriesOf("kqk", 0), uint8_t(127 - 7)));
  tables.writeSparse("kqk.nbb", entriesOf("kqk", 1));
  for (bool withTables : {false, true}) {
    if (withTables) std::ofstream(home.path / "vesk.cfg") << "EGTB_PATH " << tables.path.string() << "\n";
    EngineProcess engine(home.path.string());
    // The line "egtb" prints, or "" when it printed none before the pong.
    auto egtb = [&engine] {
      const size_t from = engine.lines().size();
      engine.send("egtb");
      engine.send("ping 1");
      EXPECT_TRUE(engine.waitFor("pong 1"));
      const std::vector<std::string>& lines = engine.lines();
      return lines.size() >= from + 2 ? lines[lines.size() - 2] : std::string();
    };
    engine.send("xboard");
    engine.send("setboard 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    if (!withTables) {
      EXPECT_EQ(egtb(), "EGTB not found");
    } else {
      EXPECT_EQ(egtb(), "Max 3 , Score 29986");   // a win in 7 moves counts 14 plies
      engine.send("setboard 4k3/8/8/8/8/8/8/3RK3 w - - 0 1");
      EXPECT_EQ(egtb(), "Position not in EGTB");
      // Under a search the probe waits until the search has ended.
      engine.send("setboard 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
      engine.send("post");
      engine.send("analyze");
      engine.send("egtb");
      engine.send("ping 2");   // answered during the analysis
      ASSERT_TRUE(engine.waitFor("pong 2"));
      EXPECT_TRUE(engine.linesStartingWith("Max").size() == 1) << "answered under the search";
      engine.send("exit");
      engine.send("ping 3");
      ASSERT_TRUE(engine.waitFor("pong 3"));
      EXPECT_EQ(engine.linesStartingWith("Max").size(), 2u);
    }
    engine.send("quit");
    EXPECT_EQ(engine.finish(), 0);
  }
}

}  // namespace
