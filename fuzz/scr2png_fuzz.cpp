// libFuzzer target: scr2png's whole program, its main called in-process with an arbitrary command line
// (see fuzz_support.hpp for the input's shape) in a scratch folder that holds a screen file
// "page.scr", a 720 x 348 picture "pic.png" and "in", whose bytes are the rest of the input. No
// argument holds a "/", so it reads and writes there only.
//
// Whatever the arguments: a status of 0, 1 or 2; a failure (1, 2) leaves every file as it was and
// makes none; a success changes or makes at most one file, and that one is a whole PNG picture of the
// page (720 x 348 or 720 x 540) or a whole screen file. No temporary file is left behind.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "host/pictures/png_reader.hpp"
#include "host/pictures/render_picture.hpp"
#include "host/pictures/render_png.hpp"
#include "screenfile/codec.hpp"

int scr2png_main(int argc, char** argv);  // host/main/scr2png.cpp, its main renamed for this target

namespace {

constexpr const char* target = "scr2png_fuzz";

void check(bool ok, const std::string& what) {
  if (!ok) fuzz::fail(target, what);
}

struct Inputs {
  std::vector<uint8_t> screen_file, picture;
};

const Inputs& inputs() {
  static const Inputs made = [] {
    std::vector<uint8_t> page(screenfile::page_size);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 % 11 == 0 ? 0x0A : i >> 3);
    Inputs in;
    in.screen_file.resize(2 * page.size());
    in.screen_file.resize(screenfile::encode(page.data(), page.size(), in.screen_file.data()));
    std::string error;
    auto png = host::picture_png(host::picture_of_page(page.data(), host::PictureShape::dots, 1, host::plain_white), {},
                                 error);
    check(png.has_value(), "cannot make the input picture: " + error);
    in.picture = *png;
    return in;
  }();
  return made;
}

bool whole_output(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> lit;
  std::string error;
  if (host::read_png_lit(bytes.data(), bytes.size(), 720, 348, lit, error) == host::PngRead::ok) return true;
  if (host::read_png_lit(bytes.data(), bytes.size(), 720, 540, lit, error) == host::PngRead::ok) return true;
  std::vector<uint8_t> page(screenfile::page_size);
  return bytes.size() <= screenfile::max_file_size &&
         screenfile::decode_file(bytes.data(), bytes.size(), page.data()) == screenfile::page_size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keep_artifacts_in_start_folder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::CommandLine command;
  if (!fuzz::split_command_line(data, size, 8, command)) return 0;
  static fuzz::ScratchFolder scratch(target);
  scratch.clear_except({});
  const std::string_view screen(reinterpret_cast<const char*>(inputs().screen_file.data()), inputs().screen_file.size());
  const std::string_view picture(reinterpret_cast<const char*>(inputs().picture.data()), inputs().picture.size());
  check(fuzz::write_whole(scratch.at("page.scr"), screen) && fuzz::write_whole(scratch.at("pic.png"), picture) &&
            fuzz::write_whole(scratch.at("in"), command.file),
        "cannot prepare the scratch folder");
  const fuzz::FolderRun run = fuzz::run_checked(target, scratch, scr2png_main, "scr2png", command.arguments, 2);
  if (run.status != 0) return 0;
  check(run.changed.size() <= 1, "a run changed or made more than one file");
  for (const std::string& name : run.changed) check(whole_output(run.after.at(name)), "an output that is not whole: " + name);
  return 0;
}
