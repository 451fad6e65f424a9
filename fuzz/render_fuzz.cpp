// libFuzzer target: veldrix-render's command line. Every input's arguments (see fuzz_support.hpp for
// the input's shape) go through the argument parser; those that ask for a cheap drawing (an
// iteration limit of at most 8, scale 1, at most two frames), --info, --help or --version also run
// the whole program, its main called in-process in a scratch folder that holds "in.png", whose bytes
// are the rest of the input. No argument holds a "/", so the program reads and writes there only.
//
// Whatever the arguments: the parser names a fault or gives a request whose values read back as
// typed; the program ends with 0, 1, 2 or 3; a failure leaves every file as it was and makes none; a
// picture made carries a shell command that draws the same window into the same picture again. No
// temporary file is left.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "host/batch/arguments.hpp"
#include "host/batch/info.hpp"
#include "host/pictures/render_png.hpp"

int veldrix_render_main(int argc, char** argv);  // host/main/veldrix_render.cpp, its main renamed for this target

namespace {

constexpr const char* target = "render_fuzz";

void check(bool ok, const std::string& what) {
  if (!ok) fuzz::fail(target, what);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_window(const host::DrawingWindow& a, const host::DrawingWindow& b) {
  return a.julia == b.julia && a.iteration_limit == b.iteration_limit && a.modulus == b.modulus &&
         same_bits(a.horizontal_max, b.horizontal_max) && same_bits(a.horizontal_min, b.horizontal_min) &&
         same_bits(a.vertical_max, b.vertical_max) && same_bits(a.vertical_min, b.vertical_min) &&
         (!a.julia || (same_bits(a.p, b.p) && same_bits(a.q, b.q)));
}

// The words a POSIX shell makes of `text`: blanks part them, '...' and "..." quote, a backslash
// escapes (in double quotes only before $ ` " \ and a line end). False for an unclosed quote.
bool shell_words(const std::string& text, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) return false;
      word.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\0' && std::strchr("$`\"\\\n", text[i + 1])) ++i;
        word += text[i];
      }
      if (i >= text.size()) return false;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return true;
}

std::optional<host::RenderRequest> parse(std::vector<std::string> arguments, std::string& error) {
  std::vector<char*> argv = fuzz::argv_of("veldrix-render", arguments);
  return host::parse_render_arguments(static_cast<int>(argv.size() - 1), argv.data(), error);
}

// A request holds what the parser promises: values in range, numbered names for a zoom.
void check_request(const host::RenderRequest& r) {
  if (r.command != host::RenderCommand::render) return;
  check(r.scale >= 1 && r.scale <= host::max_scale, "a scale out of range");
  check(!r.zoom || (r.frames >= 2 && r.frames <= host::max_frames), "a frame count out of range");
  if (r.zoom) {
    std::string error;
    for (const std::string* name : {&r.png_path, &r.scr_path}) {
      if (name->empty()) continue;
      auto pattern = host::parse_frame_pattern(*name, error);
      check(pattern.has_value(), "a zoom accepted with a name that holds no frame number: " + *name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keep_artifacts_in_start_folder(argc, argv);
  ::setenv("VELDRIX_THREADS", "0", 1);  // one pixel at a time on the calling thread
  ::unsetenv("VELDRIX_KERNEL");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::CommandLine command;
  if (!fuzz::split_command_line(data, size, 24, command)) return 0;
  std::string error;
  const auto request = parse(command.arguments, error);
  if (!request) {
    check(!error.empty(), "arguments refused without a reason");
    return 0;
  }
  check_request(*request);
  const bool cheap = request->command != host::RenderCommand::render ||
                     (request->window.iteration_limit <= 8 && request->scale == 1 &&
                      (!request->zoom || request->frames <= 2));
  if (!cheap) return 0;

  static fuzz::ScratchFolder scratch(target);
  scratch.clear_except({});
  check(fuzz::write_whole(scratch.at("in.png"), command.file), "cannot prepare the scratch folder");
  const fuzz::FolderRun run =
      fuzz::run_checked(target, scratch, veldrix_render_main, "veldrix-render", command.arguments, 3);
  if (run.status != 0) return 0;
  const std::set<std::string>& changed = run.changed;
  if (request->command != host::RenderCommand::render) {
    check(changed.empty(), "--info, --help or --version changed " + (changed.empty() ? "" : *changed.begin()));
    return 0;
  }
  const std::size_t outputs = (request->png_path.empty() ? 0 : 1) + (request->scr_path.empty() ? 0 : 1);
  check(changed.size() <= outputs * static_cast<std::size_t>(request->zoom ? request->frames : 1),
        "more files changed than the drawing writes");

  // The picture's command draws the same window again.
  if (request->zoom || request->png_path.empty() || !changed.count(request->png_path)) return 0;
  const auto texts = host::read_png_texts(scratch.at(request->png_path).c_str(), error);
  check(texts.has_value(), "the picture written cannot be read: " + error);
  std::vector<std::string> again;
  for (const auto& [key, text] : *texts)
    if (key == "Command") check(shell_words(text, again), "the picture's command is no shell command: " + text);
  check(!again.empty() && again[0] == "veldrix-render", "the picture carries no command");
  again.erase(again.begin());
  const auto redrawn = parse(again, error);
  check(redrawn.has_value(), "the picture's command is refused: " + error);
  check(same_window(redrawn->window, request->window), "the picture's command draws another window");
  check(redrawn->png_path == request->png_path && redrawn->phosphor_name == request->phosphor_name &&
            redrawn->four_three == request->four_three && redrawn->scale == request->scale,
        "the picture's command writes another picture");
  return 0;
}
