// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/command_interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "machine/terminal_screen.h"
#include "machine/vga.h"
#include "machine/vterm_library.h"

extern char** environ;

namespace vorsel {

namespace {

// Each pass waits at most this long for the shell's output, so a pass costs
// no CPU while nothing happens and keys still reach the shell promptly.
constexpr int kPollTimeoutMs = 5;
// Output read in one pass; a flood still leaves room for keys such as Ctrl+C.
constexpr size_t kMaxOutputPerPass = 64 * 1024;
// Keys forwarded in one pass; a stream of keys still leaves room for output.
constexpr int kMaxKeysPerPass = 256;
// How long a hung-up shell gets to end before it is killed.
constexpr int kHangUpGraceMs = 2000;
constexpr const char* kTerminalType = "xterm";

constexpr uint8_t kEnter = 13, kBackspace = 8, kDelete = 127, kCtrlC = 3, kCtrlU = 21;

void sleepMs(int ms) { ::poll(nullptr, 0, ms); }

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string systemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The program's environment with the terminal's type; the size comes from
// the terminal itself, so stale COLUMNS and LINES are left out.
std::vector<std::string> shellEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string variable = *entry;
    if (variable.starts_with("TERM=") || variable.starts_with("COLUMNS=") || variable.starts_with("LINES="))
      continue;
    environment.push_back(variable);
  }
  environment.push_back(std::string("TERM=") + kTerminalType);
  return environment;
}

// The child's side between fork and exec: async-signal-safe calls only, as
// the player may have other threads (the window's audio).
[[noreturn]] void reportFailureAndExit(int status_fd) {
  const int error = errno;
  [[maybe_unused]] ssize_t ignored = ::write(status_fd, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void becomeShell(int terminal, int status_fd, int directory_fd, const char* program, char* const argv[],
                              char* const envp[]) {
  if (directory_fd >= 0 && ::fchdir(directory_fd) != 0) reportFailureAndExit(status_fd);
  if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) < 0) reportFailureAndExit(status_fd);
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(terminal, fd) < 0) reportFailureAndExit(status_fd);
  // Signals the player ignores or blocks must not stay so for the shell.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The shell gets the terminal and nothing else of the player's.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit limit{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
    for (int fd = 3; fd < last; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execvpe(program, argv, envp);
  reportFailureAndExit(status_fd);
}

// The shell on its pseudo-terminal. Destroying it hangs the terminal up and
// reaps the shell.
class ShellProcess {
 public:
  ShellProcess() = default;
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  ~ShellProcess() { hangUpAndReap(); }

  bool start(const std::string& program, int directory_fd, int rows, int columns, std::string& error);
  int terminal() const { return master_.get(); }
  // True once the shell has ended (and then it has been reaped).
  bool ended();
  // True while the shell itself, not a job it started, owns the keyboard.
  bool readsTheKeyboard() const { return ::tcgetpgrp(master_.get()) == pid_; }
  void hangUpAndReap();

 private:
  UniqueFd master_;
  pid_t pid_ = -1;
};

bool ShellProcess::start(const std::string& program, int directory_fd, int rows, int columns, std::string& error) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return error = systemError("posix_openpt", errno), false;
  char name[128];
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 || ::ptsname_r(master.get(), name, sizeof name) != 0)
    return error = systemError("pseudo-terminal", errno), false;
  UniqueFd terminal(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal) return error = systemError(name, errno), false;
  winsize size{};
  size.ws_row = uint16_t(rows), size.ws_col = uint16_t(columns);
  size.ws_xpixel = uint16_t(columns * 8), size.ws_ypixel = uint16_t(rows * 16);
  if (::ioctl(terminal.get(), TIOCSWINSZ, &size) != 0) return error = systemError("terminal size", errno), false;

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return error = systemError("pipe", errno), false;
  UniqueFd status_read(status_pipe[0]), status_write(status_pipe[1]);

  // Everything the child needs is made before the fork.
  std::vector<std::string> environment = shellEnvironment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string argv0 = program;
  char* argv[] = {argv0.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) return error = systemError("fork", errno), false;
  if (pid == 0) becomeShell(terminal.get(), status_write.get(), directory_fd, program.c_str(), argv, envp.data());
  pid_ = pid;
  terminal.reset();
  status_write.reset();

  int child_error = 0;
  ssize_t got;
  do got = ::read(status_read.get(), &child_error, sizeof child_error);
  while (got < 0 && errno == EINTR);
  if (got == ssize_t(sizeof child_error)) {
    hangUpAndReap();
    error = systemError(program, child_error);
    return false;
  }
  ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
  master_ = std::move(master);
  return true;
}

bool ShellProcess::ended() {
  if (pid_ < 0) return true;
  const pid_t reaped = ::waitpid(pid_, nullptr, WNOHANG);
  if (reaped == pid_ || (reaped < 0 && errno == ECHILD)) pid_ = -1;
  return pid_ < 0;
}

void ShellProcess::hangUpAndReap() {
  // Closing the terminal hangs it up, which ends the shell and its
  // foreground job as closing a terminal window would.
  master_.reset();
  if (pid_ < 0) return;
  ::kill(pid_, SIGHUP);
  ::kill(pid_, SIGCONT);
  for (int waited_ms = 0; !ended(); waited_ms += kPollTimeoutMs) {
    if (waited_ms >= kHangUpGraceMs) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
      return;
    }
    sleepMs(kPollTimeoutMs);
  }
}

// What the user has typed on the current command line, as far as it can be
// followed: cursor keys, history and completion make it unknown until the
// next Enter.
class TypedLine {
 public:
  void press(uint8_t code) {
    if (code == kEnter || code == kCtrlC || code == kCtrlU) {
      text_.clear(), known_ = true;
    } else if (code == kBackspace || code == kDelete) {
      if (!text_.empty()) text_.pop_back();
    } else if (code >= 32) {
      text_ += char(code);
    } else {
      known_ = false;
    }
  }
  void lose() { known_ = false; }
  // The DOS way out: EXIT in any letter case, blanks around it allowed.
  bool saysExit() const {
    if (!known_) return false;
    const size_t first = text_.find_first_not_of(' '), last = text_.find_last_not_of(' ');
    return first != std::string::npos && strncasecmp(text_.c_str() + first, "exit", 4) == 0 && last - first == 3;
  }

 private:
  std::string text_;
  bool known_ = true;
};

// Reads what the shell wrote; false once the terminal has hung up.
bool readOutput(int fd, TerminalScreen& terminal) {
  char buffer[4096];
  for (size_t total = 0; total < kMaxOutputPerPass;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      terminal.write(buffer, size_t(got));
      total += size_t(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

// Sends what the terminal can take now; the rest waits for the next pass.
void writeInput(int fd, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t put = ::write(fd, pending.data(), pending.size());
    if (put > 0) {
      pending.erase(0, size_t(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending.clear();  // the shell is gone
      return;
    }
  }
}

void reportNotStarted(Vga& vga, TerminalScreen& terminal, const std::function<int()>& read_key,
                      const std::string& reason) {
  terminal.write("The command interpreter could not be started.\r\n" + reason + "\r\nPress a key to return.");
  terminal.drawOn(vga);
  while (read_key() < 0) sleepMs(kPollTimeoutMs);
}

// Without libvterm there is no terminal to say it on: the same lines go
// straight onto the text screen, from the cursor's row.
ShellOutcome reportWithoutTerminal(Vga& vga, const std::function<int()>& read_key, const std::string& reason) {
  const std::string lines[] = {"The command interpreter could not be started.", reason, "Press a key to return."};
  const int top = std::min(vga.textCursorRow(), TerminalScreen::kRows - 3);
  for (int i = 0; i < 3; ++i)
    for (int column = 0; column < TerminalScreen::kColumns; ++column)
      vga.setTextCell(top + i, column, column < int(lines[i].size()) ? uint8_t(lines[i][size_t(column)]) : ' ', 0x07);
  vga.setTextCursorPosition(top + 2, int(lines[2].size()));
  while (read_key() < 0) sleepMs(kPollTimeoutMs);
  return ShellOutcome::CouldNotStart;
}

}  // namespace

std::string userShellPath() {
  const char* shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

ShellOutcome refuseShellOnTextScreen(Vga& vga, const std::function<int()>& read_key, const std::string& shell_path,
                                     const std::string& why) {
  if (vterm::failure()) return reportWithoutTerminal(vga, read_key, shell_path + ": " + why);
  TerminalScreen terminal(vga);
  reportNotStarted(vga, terminal, read_key, shell_path + ": " + why);
  return ShellOutcome::CouldNotStart;
}

ShellOutcome runShellOnTextScreen(Vga& vga, const std::function<int()>& read_key, const std::string& shell_path,
                                  int directory_fd) {
  if (const char* missing = vterm::failure()) return reportWithoutTerminal(vga, read_key, missing);
  TerminalScreen terminal(vga);
  ShellProcess shell;
  std::string error;
  if (!shell.start(shell_path, directory_fd, TerminalScreen::kRows, TerminalScreen::kColumns, error)) {
    reportNotStarted(vga, terminal, read_key, error);
    return ShellOutcome::CouldNotStart;
  }

  TypedLine line;
  std::string to_shell;
  bool extended_key = false;  // a 0 was read; its scan character follows
  for (;;) {
    pollfd ready{shell.terminal(), short(POLLIN | (to_shell.empty() ? 0 : POLLOUT)), 0};
    bool hung_up = false;
    if (::poll(&ready, 1, kPollTimeoutMs) > 0) {
      if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
        hung_up = !readOutput(shell.terminal(), terminal);
        terminal.drawOn(vga);
      }
    }
    if (hung_up || shell.ended()) return ShellOutcome::Ended;

    for (int key, keys = 0; keys < kMaxKeysPerPass && (key = read_key()) >= 0; ++keys) {
      const uint8_t code = uint8_t(key);
      if (extended_key) {
        terminal.pressExtendedKey(code);
        line.lose();
        extended_key = false;
      } else if (code == 0) {
        extended_key = true;
      } else if (code == kEnter && line.saysExit() && shell.readsTheKeyboard()) {
        return ShellOutcome::Ended;  // the shell is hung up on the way out
      } else {
        line.press(code);
        terminal.pressKey(code);
      }
    }
    to_shell += terminal.takeOutput();
    writeInput(shell.terminal(), to_shell);
  }
}

}  // namespace vorsel
