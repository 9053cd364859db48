#pragma once
// A running engine program talked to through pipes, line by line, the way a
// chess interface does: send a line, wait for a line that starts with some
// text. Waits are generous (the tests never assert on time); a wait that runs
// out returns false so the test fails instead of hanging.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

class EngineSession {
 public:
  // Starts the program in directory (its vesk.cfg is read there).
  explicit EngineSession(const std::string& directory = ".") {
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toEngine[0], 0);
      dup2(fromEngine[1], 1);
      close(toEngine[1]);
      close(fromEngine[0]);
      if (chdir(directory.c_str()) != 0) _exit(127);
      execl(VESK_BINARY, VESK_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toEngine[0]);
    close(fromEngine[1]);
    input_ = toEngine[1];
    output_ = fromEngine[0];
    signal(SIGPIPE, SIG_IGN);
  }

  ~EngineSession() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      // Give the engine time to end on its own after its input closes.
      for (int i = 0; i < 200 && exitCode_ < 0; i++) {
        reap(false);
        if (exitCode_ < 0) usleep(50000);
      }
      if (exitCode_ < 0) {
        kill(pid_, SIGKILL);
        reap(true);
      }
    }
    if (output_ >= 0) close(output_);
  }

  void send(const std::string& line) {
    std::string text = line + "\n";
    if (write(input_, text.data(), text.size()) < 0) return;
  }

  // Closes the engine's input (end of input = quit) and waits for its exit code.
  int finish(int seconds = 60) {
    close(input_);
    input_ = -1;
    std::string rest;
    readUntil([](const std::string&) { return false; }, seconds, true);
    for (int i = 0; i < seconds * 20 && exitCode_ < 0; i++) {
      reap(false);
      if (exitCode_ < 0) usleep(50000);
    }
    return exitCode_;
  }

  // Waits for a line that starts with prefix; every line read is kept in lines().
  bool waitFor(const std::string& prefix, int seconds = 60) {
    return readUntil([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, seconds, false);
  }

  // Lines read so far, and the index of the first line not yet looked at by a test.
  const std::vector<std::string>& lines() const { return lines_; }
  std::string lastLine() const { return lines_.empty() ? "" : lines_.back(); }
  // Lines that start with prefix, from index from on.
  std::vector<std::string> linesStartingWith(const std::string& prefix, size_t from = 0) const {
    std::vector<std::string> found;
    for (size_t i = from; i < lines_.size(); i++)
      if (lines_[i].rfind(prefix, 0) == 0) found.push_back(lines_[i]);
    return found;
  }

 private:
  template <typename Match>
  bool readUntil(Match match, int seconds, bool toEnd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      size_t end;
      while ((end = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        lines_.push_back(line);
        if (match(line)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd = {output_, POLLIN, 0};
      if (poll(&fd, 1, int(left.count())) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) return toEnd;
      pending_.append(buffer, size_t(n));
    }
  }

  void reap(bool block) {
    int status;
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_)
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int exitCode_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
};
