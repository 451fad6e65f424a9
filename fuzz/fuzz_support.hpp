// What the fuzz targets share: a failed check that libFuzzer reports as a crash, a command line taken
// from the front of an input, and a scratch folder for the programs that write files.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Standard error as the process found it, taken before libFuzzer's -close_fd_mask sends the
// programs' own output nowhere, so that a failed check is still told.
inline const int report_fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);

[[noreturn]] inline void fail(const char* target, const std::string& what) {
  const std::string line = std::string(target) + ": " + what + "\n";
  if (report_fd < 0 || ::write(report_fd, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
  std::abort();
}

// An input read as NUL-separated arguments up to an empty one (two NULs in a row), then the bytes of
// one input file. None of the arguments holds a "/", so every file they name lies in the current
// folder; nothing when the input is not of that shape.
struct CommandLine {
  std::vector<std::string> arguments;
  std::string_view file;
};
inline bool split_command_line(const uint8_t* data, std::size_t size, std::size_t max_arguments, CommandLine& out) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  out.arguments.clear();
  for (;;) {
    std::size_t end = rest.find('\0');
    std::string_view argument = rest.substr(0, end);
    if (argument.find('/') != std::string_view::npos) return false;
    if (end == std::string_view::npos) {  // no file: the whole input was arguments
      if (!argument.empty()) out.arguments.emplace_back(argument);
      out.file = {};
      break;
    }
    rest.remove_prefix(end + 1);
    if (argument.empty()) {
      out.file = rest;
      break;
    }
    out.arguments.emplace_back(argument);
  }
  return out.arguments.size() <= max_arguments;
}

// argv for a program's main: the program's name, then the arguments.
inline std::vector<char*> argv_of(const char* program, std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// A folder of its own under $TMPDIR (or /tmp), made at the first use and taken away with what it
// holds when the process ends (after a crash it stays: fuzz/run.sh gives each fuzzer a TMPDIR of its
// own, which it removes). The programs under test run in it, so that the files they are told to
// write never land anywhere else.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* target) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) fail(target, "cannot make a scratch folder: " + std::string(std::strerror(errno)));
    path_ = name.data();
  }
  ~ScratchFolder() {
    for (const std::string& name : names()) remove_name(name);
    ::rmdir(path_.c_str());
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  // The names in the folder, "." and ".." left out.
  std::set<std::string> names() const {
    std::set<std::string> found;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) found.insert(e->d_name);
      ::closedir(d);
    }
    return found;
  }
  // Whatever a program made under `name`, a folder (with what it holds) included; a link, not what
  // it points to.
  void remove_name(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove_all(at(name), ignored);
  }
  // Leaves only `keep` in the folder.
  void clear_except(const std::set<std::string>& keep) const {
    for (const std::string& name : names())
      if (!keep.count(name)) remove_name(name);
  }

 private:
  std::string path_;
};

// The folder the fuzzer was started in, for crash reproducers: the targets that run a program in a
// scratch folder would otherwise have libFuzzer write them there, where they are lost at the end.
// Called from LLVMFuzzerInitialize; a prefix given on the command line wins.
inline void keep_artifacts_in_start_folder(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return;
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return;
  static std::string option = std::string("-artifact_prefix=") + cwd + "/";
  static std::vector<char*> extended;
  extended.assign(*argv, *argv + *argc);
  extended.push_back(option.data());
  extended.push_back(nullptr);
  *argv = extended.data();
  ++*argc;
}

// The file's bytes, or nothing when it cannot be read.
inline bool read_whole(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

inline bool write_whole(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Runs a program's main in the scratch folder and comes back: the folder the fuzzer works in, and
// the signal actions the program sets for itself, are as before afterwards.
template <class Main>
int run_in(const ScratchFolder& folder, Main&& program_main, const char* program, std::vector<std::string> arguments) {
  static const std::string start = [] {
    char cwd[4096];
    return std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".");
  }();
  static struct sigaction saved[NSIG];
  for (int s = 1; s < NSIG; ++s) sigaction(s, nullptr, &saved[s]);
  if (::chdir(folder.path().c_str()) != 0) fail(program, "cannot enter the scratch folder");
  std::vector<char*> argv = argv_of(program, arguments);
  const int status = program_main(static_cast<int>(argv.size() - 1), argv.data());
  std::fflush(stdout);
  if (::chdir(start.c_str()) != 0) fail(program, "cannot go back to " + start);
  for (int s = 1; s < NSIG; ++s)
    if (s != SIGKILL && s != SIGSTOP) sigaction(s, &saved[s], nullptr);
  return status;
}

// What the folder holds, name by name.
inline std::map<std::string, std::vector<uint8_t>> contents(const ScratchFolder& folder) {
  std::map<std::string, std::vector<uint8_t>> all;
  for (const std::string& name : folder.names()) read_whole(folder.at(name), all[name]);
  return all;
}

// A program's main run in the scratch folder, and what it did there. Faults whatever the program:
// an exit status outside 0 to `highest_status`, a file that went away, and a failed run (any status
// but 0) that made or changed a file.
struct FolderRun {
  int status = 0;
  std::set<std::string> changed;  // the names the run made or changed
  std::map<std::string, std::vector<uint8_t>> after;
};
template <class Main>
FolderRun run_checked(const char* target, const ScratchFolder& folder, Main&& program_main, const char* program,
                      std::vector<std::string> arguments, int highest_status) {
  const auto before = contents(folder);
  FolderRun run;
  run.status = run_in(folder, program_main, program, std::move(arguments));
  run.after = contents(folder);
  if (run.status < 0 || run.status > highest_status) fail(target, "exit status " + std::to_string(run.status));
  for (const auto& [name, bytes] : run.after) {
    auto old = before.find(name);
    if (old == before.end() || old->second != bytes) run.changed.insert(name);
  }
  for (const auto& [name, bytes] : before)
    if (!run.after.count(name)) fail(target, "a file went missing: " + name);
  if (run.status != 0 && !run.changed.empty()) fail(target, "a failed run changed or left " + *run.changed.begin());
  return run;
}

}  // namespace fuzz
