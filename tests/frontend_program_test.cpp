// The console program as a user or an interface meets it: the command line,
// the first words of input lines, and standard input as a file or a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine_process.h"
#include "tests/scratch_directory.h"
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
// Every run reads this configuration unless its case is about the
// configuration: a small table starts fast.
const std::string SMALL_TABLE = "TT_SIZE 8\n";
constexpr int SMALL_TABLE_KB = 8192;
constexpr int SMALL_TABLE_MB = 8;

// What "uci" prints: the status block, then the identification and options.
const std::string UCI_STATUS = statusBlock(true, SMALL_TABLE_KB) + uciHandshake(SMALL_TABLE_MB);
// "xboard" answers with the status block and the feature lines.
const std::string XBOARD_STATUS = "feature done=0\n" + statusBlock(false, SMALL_TABLE_KB) +
                                  "feature ping=1 setboard=1 san=0 time=1 draw=0\n"
                                  "feature sigint=0 sigterm=0 reuse=1 analyze=1\n"
                                  "feature myname=\"Vesk 4.6\" name=1\n"
                                  "feature playother=1 colors=0\n"
                                  "feature variants=\"normal\"\n"
                                  "feature done=1\n";

// The text with every '@' turned into a NUL byte.
std::string withNul(std::string text) {
  for (char& c : text)
    if (c == '@')
      c = '\0';
  return text;
}

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; i++)
    all += text;
  return all;
}

// One run of the program: the engine's launch (input from a file unless a
// case says otherwise), the configuration it finds, and for a pipe the text
// the output must hold before the pipe closes.
struct Launch : EngineLaunch {
  Launch() { feed = Feed::FILE; }
  std::string config = SMALL_TABLE;   // written to ./vesk.cfg when not empty
  std::string waitFor;                // pipe only: keep the pipe open until the output holds this text
};

// A fresh working directory for one run of the program, removed afterwards.
// Every case is a test of its own, so that the runs go in parallel.
class ProgramTest : public ::testing::Test {
 protected:
  // Runs the program in the directory to its end.
  EngineRun run(Launch launch) {
    if (!launch.config.empty())
      writeFile(directory / "vesk.cfg", launch.config);
    launch.directory = directory.string();
    EngineProcess program(launch);
    if (!launch.waitFor.empty())
      program.waitForText(launch.waitFor);
    const int exitCode = program.finish(120);
    return {program.output(), exitCode};
  }

  // Runs the program and expects the banner, then output, and the exit code 0.
  void expectAnswer(const Launch& launch, const std::string& output, const std::string& label) {
    EngineRun outcome = run(launch);
    EXPECT_EQ(outcome.output, BANNER + output) << label;
    EXPECT_EQ(outcome.exitCode, 0) << label;
  }

  ScratchDirectory directory{"vesk-program-"};
};

Launch withInput(const std::string& input, Feed feed = Feed::FILE) {
  Launch launch;
  launch.input = input;
  launch.feed = feed;
  return launch;
}

// The words of a command line, split at blanks as a shell does.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> all;
  std::istringstream split(line);
  for (std::string word; split >> word;)
    all.push_back(word);
  return all;
}

// A table of cases, one test each: Case has a name (letters, digits and
// underscores) by which the test is called.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// --- Command line ---

struct ArgumentsCase {
  const char* name;
  const char* arguments;
  std::string output;   // after the banner; the input "uci" shows whether input was read
};
void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.name; }

class CommandLine : public ProgramTest, public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(CommandLine, ArgumentsEndTheProgramOrLetItReadInput) {
  Launch launch = withInput("uci\n");
  launch.arguments = words(GetParam().arguments);
  expectAnswer(launch, GetParam().output, GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, CommandLine,
                         ::testing::Values(
                             ArgumentsCase{"BookWithoutPath", "/CB", "Please specify path to the PGN file\n"},
                             ArgumentsCase{"BookInLowerCase", "/cb", "Please specify path to the PGN file\n"},
                             ArgumentsCase{"AnalysisWithoutPath", "/AI", "Please specify path to the analysis file\n"},
                             ArgumentsCase{"AnalysisInMixedCase", "/aI", "Please specify path to the analysis file\n"},
                             ArgumentsCase{"AnalysisJob", "/AI analysis.txt", "Can't open analysis file analysis.txt\n"},
                             ArgumentsCase{"DashOption", "-h", "Invalid option!\n"},
                             ArgumentsCase{"XboardWithoutSlash", "xboard", "Invalid option!\n"},
                             ArgumentsCase{"XboardWithMore", "/xboardx", "Invalid option!\n"},
                             ArgumentsCase{"XboardOption", "/xboard", UCI_STATUS},
                             ArgumentsCase{"XboardOptionAndMoreWords", "/XBoard more words", UCI_STATUS}),
                         caseName<ArgumentsCase>);

struct ProgramPathCase {
  const char* name;
  const char* folder;
  const char* firstLine;
};
void PrintTo(const ProgramPathCase& c, std::ostream* out) { *out << c.name; }

class ProgramPath : public ProgramTest, public ::testing::WithParamInterface<ProgramPathCase> {};

TEST_P(ProgramPath, DigitAsFifthCharacterExtendsEngineName) {
  const ProgramPathCase& c = GetParam();
  fs::create_directory(directory / c.folder);
  fs::create_symlink(VESK_BINARY, directory / c.folder / "vesk");
  Launch launch;
  launch.program = std::string(c.folder) + "/vesk";
  EngineRun outcome = run(launch);
  EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n') + 1), c.firstLine) << c.folder;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, ProgramPath,
                         ::testing::Values(ProgramPathCase{"Digit", "abcd7", "Vesk 4.6.7\n"},
                                           ProgramPathCase{"Zero", "abcd0", "Vesk 4.6\n"},
                                           ProgramPathCase{"Letter", "abcdx", "Vesk 4.6\n"}),
                         caseName<ProgramPathCase>);

// --- First word of a line ---

struct InputCase {
  const char* name;
  std::string input;
  std::string output;   // after the banner
};
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class FirstWord : public ProgramTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(FirstWord, SelectsProtocolOrWaitsForOne) {
  expectAnswer(withInput(GetParam().input), GetParam().output, GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, FirstWord,
    ::testing::Values(InputCase{"Uci", "uci\n", UCI_STATUS},
                      InputCase{"UciInCapitals", "UCI\n", UCI_STATUS},
                      InputCase{"UciWithCarriageReturn", "Uci\r\n", UCI_STATUS},
                      InputCase{"UciWithMoreWords", "uci with more words\n", UCI_STATUS},
                      // A tab belongs to the first word.
                      InputCase{"UciWithTab", "uci\tx\n", ENTER_PROTOCOL},
                      InputCase{"UciWithDigit", "uci2\n", ENTER_PROTOCOL},
                      InputCase{"UciCommandFirst", "ucinewgame\n", ENTER_PROTOCOL},
                      InputCase{"GoFirst", "go\r\n", ENTER_PROTOCOL},
                      InputCase{"EmptyLines", "\n   \n\r\n", ""},
                      InputCase{"UnknownThenUci", "hello\nuci\n", ENTER_PROTOCOL + UCI_STATUS},
                      InputCase{"Xboard", "xboard\r\n", XBOARD_STATUS},
                      InputCase{"XboardInCapitals", "XBOARD\n", XBOARD_STATUS},
                      // "quit" before a protocol ends the program at once, without output.
                      InputCase{"QuitFirst", "quit\nuci\n", ""},
                      InputCase{"QuitInCapitals", "QUIT\nuci\n", ""},
                      InputCase{"QuitWithMoreWords", "quit now\nuci\n", ""},
                      // After a protocol, every line goes to its handler, "quit" included.
                      InputCase{"QuitAfterUci", "uci\nhello\nquit\nuci\n", UCI_STATUS},
                      InputCase{"QuitInCapitalsAfterUci", "uci\nQUIT\r\nuci\n", UCI_STATUS},
                      InputCase{"ProtocolSwitches", "uci\nxboard\nnew\nuci\n", UCI_STATUS + XBOARD_STATUS + UCI_STATUS},
                      InputCase{"XboardThenUci", "xboard\nuci\n", XBOARD_STATUS + UCI_STATUS},
                      // A console command starts the engine without a protocol: it then speaks xboard.
                      // ("si" does too; it runs with the long tests.)
                      InputCase{"BoardStartsXboard", "board\nhello\nquit\nuci\n",
                                "r n b q k b n r\np p p p p p p p\n" + repeat(". . . . . . . .\n", 4) +
                                    "P P P P P P P P\nR N B Q K B N R\n"},
                      InputCase{"ChkStartsXboard", "Chk\nhello\n", ""},
                      InputCase{"EgtbStartsXboard", "egtb\nhello\n", "EGTB not found\n"}),
    caseName<InputCase>);

// --- Standard input ---

class RedirectedFile : public ProgramTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(RedirectedFile, IsReadToItsLastCompleteLine) {
  expectAnswer(withInput(GetParam().input), GetParam().output, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, RedirectedFile,
    ::testing::Values(
        InputCase{"EmptyFile", "", ""},
        InputCase{"ProtocolLinesOnly", "uci\nuci\n", UCI_STATUS + UCI_STATUS},
        InputCase{"LongerThanTheBuffer", repeat("hello\n", 1000) + "uci\n", repeat(ENTER_PROTOCOL, 1000) + UCI_STATUS},
        InputCase{"LastLineWithoutLineFeed", "hello\nuci", ENTER_PROTOCOL},
        InputCase{"LongestLineThatFits", std::string(4094, 'x') + "\nhello\n", ENTER_PROTOCOL + ENTER_PROTOCOL},
        InputCase{"LineOneTooLong", std::string(4095, 'x') + "\nuci\n", UCI_STATUS},
        InputCase{"LineOverSeveralReads", "hello\n" + std::string(10000, 'x') + "\nuci\n", ENTER_PROTOCOL + UCI_STATUS},
        InputCase{"LongLastLine", "hello\n" + std::string(5000, 'x'), ENTER_PROTOCOL},
        // A line that holds a NUL byte is dropped, and only that line.
        InputCase{"LineWithNul", withNul("uci\nisready\n@isready\nisready\n"), UCI_STATUS + "readyok\nreadyok\n"},
        InputCase{"NulInTheMiddleOfALine", withNul("uci\nisre@ady\nisready\n"), UCI_STATUS + "readyok\n"},
        InputCase{"NulBeforeTheProtocol", withNul("@\nuci\nisready\n"), UCI_STATUS + "readyok\n"},
        InputCase{"NulInALongLine", withNul("uci\n" + std::string(3000, 'x') + "@" + std::string(3000, 'x') +
                                             "\nisready\n"),
                  UCI_STATUS + "readyok\n"}),
    caseName<InputCase>);

struct PipeCase {
  const char* name;
  std::string input;
  std::string output;   // after the banner
  bool keepOpenUntilAnswered;
};
void PrintTo(const PipeCase& c, std::ostream* out) { *out << c.name; }

class Pipe : public ProgramTest, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(Pipe, IsReadUntilClosedAndClosingItQuits) {
  const PipeCase& c = GetParam();
  Launch launch = withInput(c.input, Feed::PIPE);
  if (c.keepOpenUntilAnswered)
    launch.waitFor = "Threads";
  expectAnswer(launch, c.output, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, Pipe,
    ::testing::Values(PipeCase{"ClosedAtOnce", "", "", false},
                      PipeCase{"ClosedAfterAProtocol", "uci\n", UCI_STATUS, true},
                      PipeCase{"QuitLineStopsTheReading", "uci\nquit\n", UCI_STATUS, false},
                      PipeCase{"MoreThanTheBufferHolds", repeat("hello\n", 1000) + "uci\n",
                               repeat(ENTER_PROTOCOL, 1000) + UCI_STATUS, true},
                      PipeCase{"LineLongerThanTheBuffer", "hello\n" + std::string(10000, 'x') + "\nuci\n",
                               ENTER_PROTOCOL + UCI_STATUS, true},
                      // A line with a NUL byte is dropped alone: the lines after it still count.
                      PipeCase{"LineWithNul", withNul("uci\nisready\n@isready\nisready\nquit\n"),
                               UCI_STATUS + "readyok\nreadyok\n", false},
                      PipeCase{"QuitAfterALineWithNul", withNul("uci\n@quit\nisready\nquit\nisready\n"),
                               UCI_STATUS + "readyok\n", false}),
    caseName<PipeCase>);

// --- Configuration file ---

struct ConfigCase {
  const char* name;
  const char* config;   // empty: no file
  std::string status;
};
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationFile : public ProgramTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationFile, IsReadAtStartUp) {
  Launch launch = withInput("uci\n");
  launch.config = GetParam().config;
  expectAnswer(launch, GetParam().status, GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, ConfigurationFile,
    ::testing::Values(ConfigCase{"NoFile", "", statusBlock(true) + uciHandshake()},
                      ConfigCase{"TableAndThreads", "TT_SIZE 1024\nMAX_THREADS 4\n",
                                 statusBlock(true, 1048576, 4) + uciHandshake(1024, 4)},
                      ConfigCase{"EqualsSignsTabsAndClamping", "tt_size = 100\r\nmax_threads\t40\r\n",
                                 statusBlock(true, 65536, 16) + uciHandshake(64, 16)},
                      ConfigCase{"KeyJoinedToItsValue", "TT_SIZE=512\nTT_SIZE 2\n",
                                 statusBlock(true, 8192, 1) + uciHandshake(8, 1)}),
    caseName<ConfigCase>);

}  // namespace
