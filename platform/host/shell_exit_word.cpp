#include "platform/host/shell_exit_word.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/path_names.h"
#include "platform/run_files.h"

namespace platform::host {

namespace {

enum class ShellKind { kBash, kPosixSh, kOther };

ShellKind KindOf(const std::string& path) {
  const std::string name = BaseName(path);
  if (name == "bash") return ShellKind::kBash;
  if (name == "sh" || name == "dash") return ShellKind::kPosixSh;
  return ShellKind::kOther;
}

// A value for a POSIX shell's single quotes.
std::string SingleQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The startup file's text: the word, then the user's own ENV as it was (its
// file read as the shell would have read it), or none for shells started from
// this one.
std::string StartupText(const std::string* users_env) {
  std::string text = "EXIT() { exit \"$@\"; }\n";
  if (users_env == nullptr) return text + "unset ENV\n";
  return text + "ENV=" + SingleQuoted(*users_env) + "\nexport ENV\n" +
         "if [ -n \"$ENV\" ]; then eval \". \\\"$ENV\\\"\"; fi\n";
}

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ShellLearnsExitWord(const std::string& path) {
  return KindOf(path) != ShellKind::kOther;
}

ExitWord::ExitWord(const std::string& path, std::vector<std::string>* env) {
  switch (KindOf(path)) {
    case ShellKind::kBash:
      env->push_back("BASH_FUNC_EXIT%%=() {  exit \"$@\"\n}");
      return;
    case ShellKind::kOther:
      return;
    case ShellKind::kPosixSh:
      break;
  }
  std::string users_env;
  bool had_env = false;
  for (auto it = env->begin(); it != env->end();) {
    if (it->starts_with("ENV=")) {
      users_env = it->substr(4);
      had_env = true;
      it = env->erase(it);
    } else {
      ++it;
    }
  }
  // mkstemp: a new name, opened only by us, readable only by the user.
  std::string name = TemporaryFolder() + "/fb-shell-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (had_env) env->push_back("ENV=" + users_env);
    return;
  }
  RemoveAtAnyEnd(name);
  const bool written = WriteAll(fd, StartupText(had_env ? &users_env : nullptr));
  close(fd);
  startup_file_ = name;
  if (!written) {
    if (had_env) env->push_back("ENV=" + users_env);
    return;
  }
  env->push_back("ENV=" + name);
}

ExitWord::~ExitWord() {
  if (startup_file_.empty()) return;
  unlink(startup_file_.c_str());
  ForgetRunFile(startup_file_);
}

}  // namespace platform::host
