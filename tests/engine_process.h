#pragma once
// The one way tests start the engine program (the built VESK_BINARY).
//
// EngineProcess runs it in a working directory of the test's choosing and
// talks to it as a chess interface does: lines sent through a pipe, output
// read back line by line (waitFor, lines) and as the whole text (output).
// runEngine runs it on a whole input to its end. EngineLaunch says how: the
// directory (its vesk.cfg is read there), the command line, and whether
// standard input is a pipe or a regular file, as when a user redirects one.
//
// Waits are generous: tests never assert on time. A wait that runs out
// returns false (finish returns -1), so the test fails instead of hanging,
// and a program still running when its EngineProcess goes is killed.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// How the input reaches the program.
enum class Feed {
  PIPE,   // a pipe the test writes to, which stays open until finish
  FILE,   // a regular file that holds EngineLaunch::input, read by the program to its end
};

struct EngineLaunch {
  std::string directory = ".";           // the program's working directory
  std::vector<std::string> arguments;    // the command line after the program
  std::string program = VESK_BINARY;     // a relative path is taken from the directory
  Feed feed = Feed::PIPE;
  std::string input;                     // the file's text, or the first text through the pipe
  bool errorsInOutput = false;           // standard error joins the output (else it is the test's)
  uint64_t addressSpaceLimit = 0;        // bytes the program may map; 0 = no limit
};

class EngineProcess {
 public:
  explicit EngineProcess(const EngineLaunch& launch = {}) { start(launch); }
  explicit EngineProcess(const std::string& directory) {
    EngineLaunch launch;
    launch.directory = directory;
    start(launch);
  }

  ~EngineProcess() {
    closeInput();
    if (pid_ > 0 && !awaitExit(10)) {
      kill(pid_, SIGKILL);
      reap(true);
    }
    if (output_ >= 0) close(output_);
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Sends one line (the line feed is added).
  void send(const std::string& line) { write(line + "\n"); }

  // Sends text as it stands. While the pipe is full the output is taken in,
  // so that the program is never stuck writing it.
  void write(const std::string& text) {
    size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n > 0) {
        done += size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;   // the program closed its input
      pollfd fds[2] = {{input_, POLLOUT, 0}, {outputEnded_ ? -1 : output_, POLLIN, 0}};
      if (poll(fds, 2, WAIT_SECONDS * 1000) <= 0) return;
      if (fds[1].revents) readSome();
    }
  }

  // The protocol handshakes: true once the engine has answered.
  bool startUci() {
    send("uci");
    return waitFor("uciok");
  }
  bool startXboard() {
    send("xboard");
    send("protover 2");
    return waitFor("feature done=1");
  }

  // Closes the program's input (end of input means quit to it).
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Closes the input, reads the output to its end and waits for the exit
  // code: -1 when the program has not ended within the seconds.
  int finish(int seconds = WAIT_SECONDS) {
    closeInput();
    const auto deadline = deadlineIn(seconds);
    readUntil([](const std::string&) { return false; }, deadline);
    // The output ends as the program exits: give its exit a moment even when
    // the reading took all the time.
    if (!awaitExit(std::max(secondsLeft(deadline), 1))) return -1;
    return exitCode_;
  }

  // Waits for a line that starts with prefix, looking only at lines that no
  // earlier wait has looked at.
  bool waitFor(const std::string& prefix, int seconds = WAIT_SECONDS) {
    return readUntil([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, deadlineIn(seconds));
  }

  // Waits until the whole output so far holds text anywhere.
  bool waitForText(const std::string& text, int seconds = WAIT_SECONDS) {
    const auto deadline = deadlineIn(seconds);
    while (output().find(text) == std::string::npos)
      if (!readSome(deadline)) return false;
    return true;
  }

  // Everything the program has written so far, as it stands.
  const std::string& output() const { return text_; }
  // The lines read so far by the waits.
  const std::vector<std::string>& lines() const { return lines_; }
  std::string lastLine() const { return lines_.empty() ? "" : lines_.back(); }
  // Lines that start with prefix, from index from on.
  std::vector<std::string> linesStartingWith(const std::string& prefix, size_t from = 0) const {
    std::vector<std::string> found;
    for (size_t i = from; i < lines_.size(); i++)
      if (lines_[i].rfind(prefix, 0) == 0) found.push_back(lines_[i]);
    return found;
  }

  static constexpr int WAIT_SECONDS = 60;

 private:
  using Clock = std::chrono::steady_clock;

  static Clock::time_point deadlineIn(int seconds) { return Clock::now() + std::chrono::seconds(seconds); }
  static int secondsLeft(Clock::time_point deadline) {
    return int(std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count());
  }

  void start(const EngineLaunch& launch) {
    // Everything the child needs is made before the fork: between fork and
    // exec it only moves descriptors about.
    std::vector<std::string> words = {launch.program};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // The program's input: a pipe, or an unnamed temporary file that holds it.
    int toEngine[2] = {-1, -1}, fromEngine[2];
    if (launch.feed == Feed::FILE) {
      std::FILE* file = std::tmpfile();
      if (!file) return;
      std::fwrite(launch.input.data(), 1, launch.input.size(), file);
      std::fflush(file);
      toEngine[0] = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
      std::fclose(file);
      if (toEngine[0] < 0) return;
      lseek(toEngine[0], 0, SEEK_SET);
    } else if (pipe2(toEngine, O_CLOEXEC) != 0) {
      return;
    }
    if (pipe2(fromEngine, O_CLOEXEC) != 0) {
      close(toEngine[0]);
      if (toEngine[1] >= 0) close(toEngine[1]);
      return;
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(launch.addressSpaceLimit);

    pid_ = fork();
    if (pid_ == 0) {
      if (launch.addressSpaceLimit && setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      if (chdir(launch.directory.c_str()) != 0) _exit(127);
      dup2(toEngine[0], 0);
      dup2(fromEngine[1], 1);
      if (launch.errorsInOutput) dup2(fromEngine[1], 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fromEngine[1]);
    close(toEngine[0]);
    output_ = fromEngine[0];
    input_ = toEngine[1];   // -1 with a file
    if (input_ >= 0) fcntl(input_, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);   // a program that has ended must not end the test
    if (launch.feed == Feed::PIPE) write(launch.input);
  }

  // Takes in what the program has written, waiting for it until the
  // deadline: false when nothing came (time ran out, or the output ended).
  bool readSome(Clock::time_point deadline = Clock::now()) {
    if (outputEnded_ || output_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fd = {output_, POLLIN, 0};
    if (poll(&fd, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) {
      outputEnded_ = true;
      return false;
    }
    text_.append(buffer, size_t(n));
    pending_.append(buffer, size_t(n));
    return true;
  }

  // Moves complete lines into lines() until one matches: true then, false
  // when the deadline passes or the output ends first.
  template <typename Match>
  bool readUntil(Match match, Clock::time_point deadline) {
    for (;;) {
      size_t end;
      while ((end = pending_.find('\n')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
        if (match(lines_.back())) return true;
      }
      if (!readSome(deadline)) return false;
    }
  }

  // Waits up to the seconds for the program to end; true once it has.
  bool awaitExit(int seconds) {
    const auto deadline = deadlineIn(seconds);
    if (pid_ <= 0) return true;   // nothing was started
    for (;;) {
      reap(false);
      if (exitCode_ >= 0) return true;
      if (Clock::now() >= deadline) return false;
      usleep(20000);
    }
  }

  void reap(bool block) {
    int status;
    if (exitCode_ < 0 && waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_)
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool outputEnded_ = false;
  int exitCode_ = -1;
  std::string text_;
  std::string pending_;
  std::vector<std::string> lines_;
};

// What a run of the program to its end left.
struct EngineRun {
  std::string output;
  int exitCode;   // -1: still running after two minutes, then killed
};

// Runs the program on launch.input to its end: the pipe closes after the input.
inline EngineRun runEngine(const EngineLaunch& launch) {
  EngineProcess engine(launch);
  const int exitCode = engine.finish(120);
  return {engine.output(), exitCode};
}
