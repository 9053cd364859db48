// The console program as a user or an interface meets it: the command line,
// the first words of input lines, and standard input as a file or a pipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/uci_reply.h"

namespace {

namespace fs = std::filesystem;

const std::string BANNER = "Vesk 4.6\nCopyright (C) 2004-2025 The Vesk developers\n";
const std::string ENTER_PROTOCOL = "Enter the protocol first (xboard or uci)\n";

// The block printed after "uci" or "xboard" (no tablebases).
std::string statusBlock(bool uci, int transpositionKB = 65536, int threads = 1) {
  return "Memory Usage:\n    Transposition Table: " + std::to_string(transpositionKB) +
         " KB\n    Pawn Hash          : " + std::to_string(threads * 1536) +
         " KB\n    Endgame Tablebase  : 0 MB\n\nEGTB Status: " + (uci ? "Not set yet by UCI" : "Not found") +
         "\n\nThreads: " + std::to_string(threads) + "\n\n";
}
// What "uci" prints: the status block, then the identification and options.
const std::string UCI_STATUS = statusBlock(true) + uciHandshake();
// "xboard" answers with the status block and the feature lines.
const std::string XBOARD_STATUS = "feature done=0\n" + statusBlock(false) +
                                  "feature ping=1 setboard=1 san=0 time=1 draw=0\n"
                                  "feature sigint=0 sigterm=0 reuse=1 analyze=1\n"
                                  "feature myname=\"Vesk 4.6\" name=1\n"
                                  "feature playother=1 colors=0\n"
                                  "feature variants=\"normal\"\n"
                                  "feature done=1\n";

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++)
    all += text;
  return all;
}

enum class Feed { FILE, PIPE };

struct Launch {
  std::string input;
  Feed feed = Feed::FILE;
  std::string arguments;       // appended to the command line as they stand
  std::string config;          // written to ./vesk.cfg when not empty
  std::string waitFor;         // pipe only: keep the pipe open until the output holds this text
  std::string program = VESK_BINARY;   // relative paths are taken from the working directory
};

struct Outcome {
  std::string output;
  int exitCode;
};

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// A fresh working directory for one run of the program, removed afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do
      directory = fs::temp_directory_path() / ("vesk-program-" + std::to_string(random()));
    while (!fs::create_directory(directory));
  }
  void TearDown() override { fs::remove_all(directory); }

  // Runs the program in the directory; a run that hangs is ended after two
  // minutes and reported with the exit code 124.
  Outcome run(const Launch& launch) {
    writeFile(directory / "in", launch.input);
    if (!launch.config.empty())
      writeFile(directory / "vesk.cfg", launch.config);
    std::string program = "timeout 120 '" + launch.program + "' " + launch.arguments;
    std::string command = "cd '" + directory.string() + "' && ";
    if (launch.feed == Feed::FILE) {
      command += program + " < in > out 2> err; echo $? > rc";
    } else {
      std::string wait;
      if (!launch.waitFor.empty())
        wait = "i=0; while [ $i -lt 600 ] && ! grep -qF '" + launch.waitFor +
               "' out 2>/dev/null; do sleep 0.1; i=$((i+1)); done; ";
      command += "{ cat in; " + wait + "} | " + program + " > out 2> err; echo $? > rc";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return {readFile(directory / "out"), std::atoi(readFile(directory / "rc").c_str())};
  }

  // Runs the program and expects the banner, then output, and the exit code 0.
  void expectAnswer(const Launch& launch, const std::string& output, const std::string& label) {
    Outcome outcome = run(launch);
    EXPECT_EQ(outcome.output, BANNER + output) << label;
    EXPECT_EQ(outcome.exitCode, 0) << label;
  }

  fs::path directory;
};

Launch withInput(const std::string& input, Feed feed = Feed::FILE) {
  Launch launch;
  launch.input = input;
  launch.feed = feed;
  return launch;
}

// --- Command line ---

TEST_F(ProgramTest, CommandLineArgumentsEndTheProgramOrLetItReadInput) {
  struct Case {
    const char* arguments;
    std::string output;   // after the banner; the input "uci" shows whether input was read
  } cases[] = {
      {"/CB", "Please specify path to the PGN file\n"},
      {"/cb", "Please specify path to the PGN file\n"},
      {"/AI", "Please specify path to the analysis file\n"},
      {"/aI", "Please specify path to the analysis file\n"},
      {"/AI analysis.txt", ""},
      {"-h", "Invalid option!\n"},
      {"xboard", "Invalid option!\n"},
      {"/xboardx", "Invalid option!\n"},
      {"/xboard", UCI_STATUS},
      {"/XBoard more words", UCI_STATUS},
  };
  for (const Case& c : cases) {
    Launch launch = withInput("uci\n");
    launch.arguments = c.arguments;
    expectAnswer(launch, c.output, c.arguments);
  }
}

TEST_F(ProgramTest, DigitAsFifthCharacterOfProgramPathExtendsEngineName) {
  struct Case {
    const char* folder;
    const char* firstLine;
  } cases[] = {
      {"abcd7", "Vesk 4.6.7\n"},
      {"abcd0", "Vesk 4.6\n"},
      {"abcdx", "Vesk 4.6\n"},
  };
  for (const Case& c : cases) {
    fs::create_directory(directory / c.folder);
    fs::create_symlink(VESK_BINARY, directory / c.folder / "vesk");
    Launch launch;
    launch.program = std::string(c.folder) + "/vesk";
    Outcome outcome = run(launch);
    EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n') + 1), c.firstLine) << c.folder;
  }
}

// --- First word of a line ---

TEST_F(ProgramTest, FirstWordSelectsProtocolOrWaitsForOne) {
  struct Case {
    std::string input;
    std::string output;   // after the banner
  } cases[] = {
      {"uci\n", UCI_STATUS},
      {"UCI\n", UCI_STATUS},
      {"Uci\r\n", UCI_STATUS},
      {"uci with more words\n", UCI_STATUS},
      {"uci\tx\n", ENTER_PROTOCOL},       // a tab belongs to the first word
      {"uci2\n", ENTER_PROTOCOL},
      {"ucinewgame\n", ENTER_PROTOCOL},
      {"go\r\n", ENTER_PROTOCOL},
      {"\n   \n\r\n", ""},
      {"hello\nuci\n", ENTER_PROTOCOL + UCI_STATUS},
      {"xboard\r\n", XBOARD_STATUS},
      {"XBOARD\n", XBOARD_STATUS},
      // "quit" before a protocol ends the program at once, without output.
      {"quit\nuci\n", ""},
      {"QUIT\nuci\n", ""},
      {"quit now\nuci\n", ""},
      // After a protocol, every line goes to its handler, "quit" included.
      {"uci\nhello\nquit\nuci\n", UCI_STATUS},
      {"uci\nQUIT\r\nuci\n", UCI_STATUS},
      {"uci\nxboard\nnew\nuci\n", UCI_STATUS + XBOARD_STATUS + UCI_STATUS},
      {"xboard\nuci\n", XBOARD_STATUS + UCI_STATUS},
      // A console command starts the engine without a protocol: it then speaks xboard.
      {"board\nhello\nquit\nuci\n", ""},
      {"Chk\nhello\n", ""},
      {"egtb\nhello\n", ""},
      {"si\nhello\n", ""},
  };
  for (const Case& c : cases)
    expectAnswer(withInput(c.input), c.output, c.input);
}

// --- Standard input ---

TEST_F(ProgramTest, RedirectedFileIsReadToItsLastCompleteLine) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;   // after the banner
  } cases[] = {
      {"empty file", "", ""},
      {"protocol lines only", "uci\nuci\n", UCI_STATUS + UCI_STATUS},
      {"longer than the buffer", repeat("hello\n", 1000) + "uci\n", repeat(ENTER_PROTOCOL, 1000) + UCI_STATUS},
      {"last line without line feed", "hello\nuci", ENTER_PROTOCOL},
      {"longest line that fits", std::string(4094, 'x') + "\nhello\n", ENTER_PROTOCOL + ENTER_PROTOCOL},
      {"line one too long", std::string(4095, 'x') + "\nuci\n", UCI_STATUS},
      {"line over several reads", "hello\n" + std::string(10000, 'x') + "\nuci\n", ENTER_PROTOCOL + UCI_STATUS},
      {"long last line", "hello\n" + std::string(5000, 'x'), ENTER_PROTOCOL},
  };
  for (const Case& c : cases)
    expectAnswer(withInput(c.input), c.output, c.name);
}

TEST_F(ProgramTest, PipeIsReadUntilClosedAndClosingItQuits) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;   // after the banner
    bool keepOpenUntilAnswered;
  } cases[] = {
      {"closed at once", "", "", false},
      {"closed after a protocol", "uci\n", UCI_STATUS, true},
      {"a quit line stops the reading", "uci\nquit\n", UCI_STATUS, false},
      {"more than the buffer holds", repeat("hello\n", 1000) + "uci\n", repeat(ENTER_PROTOCOL, 1000) + UCI_STATUS,
       true},
      {"line longer than the buffer", "hello\n" + std::string(10000, 'x') + "\nuci\n", ENTER_PROTOCOL + UCI_STATUS,
       true},
  };
  for (const Case& c : cases) {
    Launch launch = withInput(c.input, Feed::PIPE);
    if (c.keepOpenUntilAnswered)
      launch.waitFor = "Threads";
    expectAnswer(launch, c.output, c.name);
  }
}

// --- Configuration file ---

TEST_F(ProgramTest, ConfigurationFileIsReadAtStartUp) {
  struct Case {
    const char* config;
    std::string status;
  } cases[] = {
      {"", statusBlock(true) + uciHandshake()},
      {"TT_SIZE 1024\nMAX_THREADS 4\n", statusBlock(true, 1048576, 4) + uciHandshake(1024, 4)},
      {"tt_size = 100\r\nmax_threads\t40\r\n", statusBlock(true, 65536, 16) + uciHandshake(64, 16)},
      {"TT_SIZE=512\nTT_SIZE 2\n", statusBlock(true, 8192, 1) + uciHandshake(8, 1)},
  };
  for (const Case& c : cases) {
    fs::remove(directory / "vesk.cfg");
    Launch launch = withInput("uci\n");
    launch.config = c.config;
    expectAnswer(launch, c.status, c.config);
  }
}

}  // namespace
