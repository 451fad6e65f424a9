// scr2png: converts VELDRIX screen files to PNG pictures and back.
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/pictures/phosphor.hpp"
#include "host/pictures/png_reader.hpp"
#include "host/pictures/render_picture.hpp"
#include "host/pictures/render_png.hpp"
#include "host/common/command_line.hpp"
#include "host/pictures/screen_image.hpp"
#include "pc/printable_name.hpp"
#include "host/files/file_replacement.hpp"
#include "host/files/replacing_file.hpp"
#include "host/files/whole_file.hpp"
#include "screenfile/codec.hpp"

namespace {

const char usage[] =
    "usage: scr2png [--colour white|green|amber] [--monitor] IN.scr OUT.png\n"
    "       scr2png --to-scr IN.png OUT.scr\n"
    "       scr2png --help | --version\n"
    "\n"
    "Converts a VELDRIX screen file (one 720 x 348 Hercules graphics page) to a PNG\n"
    "picture: lit pixels pure white on black, or in the colour of a phosphor as the\n"
    "VELDRIX window shows it; one pixel per dot, or with --monitor the 4:3 picture\n"
    "the monitor shows (720 x 540). With --to-scr, makes a screen file from a\n"
    "720 x 348 picture, in which every pixel brighter than mid-grey is lit.\n"
    "Exit status: 0 converted, 1 a file could not be read or written or is not a\n"
    "screen file or a 720 x 348 picture, 2 wrong command line. See scr2png(1).\n";

// The colour of lit pixels: pure white unless a phosphor is named, then the window's normal dot (a
// graphics page has no bright ones).
constexpr uint32_t phosphor_colour(const host::Phosphor& p) { return p.rgb[1]; }

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// A FIFO or device that neither gives nor takes data for this long fails instead of hanging.
constexpr int wait_ms = host::input_wait_ms;
// A 720 x 348 picture is far smaller than this, whatever its kind.
constexpr std::size_t png_limit = std::size_t{64} << 20;

// A name in a message: quoted and escaped, as every program quotes names.
std::string shown(const char* name) { return pc::quoted_name(name); }

// The whole of a file, at most `limit` bytes (`more` tells whether it holds more).
std::vector<uint8_t> read_all(const char* name, std::size_t limit, bool& more) {
  std::string error;
  std::optional<std::vector<uint8_t>> data = host::read_whole_file(name, limit, wait_ms, more, error);
  if (!data) fail(error);
  return std::move(*data);
}

// Writes the whole output, or nothing: an old file of that name stays as it was unless the new one
// is written whole, and a new file that could not be written whole is taken away. A device or FIFO
// is written in place.
void write_all(const char* name, const std::vector<uint8_t>& data) {
  host::FileReplacement file(wait_ms);
  std::string error;
  if (!file.open(name, error) || !file.write(data, error) || !file.commit(error)) fail(error);
}

// The page of a screen file. A file that holds less than a page is refused; bytes after the page (a
// DOS end-of-file mark added by a copy, say) are ignored with a warning, as the viewer ignores them.
std::vector<uint8_t> read_screen_file(const char* name) {
  bool more = false;
  std::vector<uint8_t> file = read_all(name, 1u << 20, more);
  std::vector<uint8_t> page(screenfile::page_size, 0);
  screenfile::Decoder decoder;
  std::size_t k = decoder.feed(file.data(), file.size(), page.data());
  decoder.finish(page.data() + k);
  uint32_t stored = decoder.stored();
  std::size_t used = decoder.used();
  if (stored < screenfile::page_size)
    fail(shown(name) + ": not a screen file: it holds " + std::to_string(stored) + " of the " +
         std::to_string(screenfile::page_size) + " bytes of a page");
  if (std::size_t extra = file.size() - used)
    std::fprintf(stderr, "scr2png: warning: %s: %s%zu %s after the page ignored\n", shown(name).c_str(),
                 more ? "at least " : "", extra, extra == 1 ? "byte" : "bytes");
  return page;
}

void scr_to_png(const char* in, const char* out, uint32_t lit, host::PictureShape shape) {
  std::vector<uint8_t> page = read_screen_file(in);
  // The picture is made in memory and written in one go, so that the output is whole or not there.
  std::string why;
  const auto png = host::picture_png(host::picture_of_page(page.data(), shape, 1, lit), {}, why);
  if (!png) fail("cannot make the picture for " + shown(out) + ": " + why);
  write_all(out, *png);
}

void png_to_scr(const char* in, const char* out) {
  bool more = false;
  std::vector<uint8_t> data = read_all(in, png_limit, more);
  if (more) fail(shown(in) + ": more than " + std::to_string(png_limit >> 20) + " MB, too large for a screen picture");
  std::vector<uint8_t> lit;
  std::string why;
  if (host::read_png_lit(data.data(), data.size(), host::screen_width, host::screen_height, lit, why) !=
      host::PngRead::ok)
    fail(shown(in) + ": " + why);
  std::vector<uint8_t> page(screenfile::page_size);
  host::pixels_to_page(lit.data(), page.data());
  std::vector<uint8_t> file(screenfile::max_file_size);
  file.resize(screenfile::encode(page.data(), page.size(), file.data()));
  write_all(out, file);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  uint32_t colour = host::plain_white;
  bool colour_given = false;
  host::PictureShape shape = host::PictureShape::dots;
  bool to_scr = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return host::flushed_standard_output("scr2png", 1);
    }
    if (a == "--version") {
      host::print_version("scr2png");
      return host::flushed_standard_output("scr2png", 1);
    }
    if (a == "--to-scr") {
      to_scr = true;
    } else if (a == "--monitor") {
      shape = host::PictureShape::monitor;
    } else if (a == "--colour" || a == "--color" || a.rfind("--colour=", 0) == 0 || a.rfind("--color=", 0) == 0) {
      std::string value;
      if (auto eq = a.find('='); eq != std::string::npos)
        value = a.substr(eq + 1);
      else if (i + 1 < argc)
        value = argv[++i];
      else {
        host::complain_about_arguments("scr2png", "--colour needs a value: white, green or amber", usage);
        return 2;
      }
      colour_given = true;
      const auto phosphor = host::phosphor_named(value);
      if (phosphor) colour = phosphor_colour(*phosphor);
      if (!phosphor) {
        host::complain_about_arguments(
            "scr2png", ("unknown colour \"" + value + "\": choose white, green or amber").c_str(), usage);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      host::complain_about_arguments("scr2png", ("unknown option \"" + a + "\"").c_str(), usage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (to_scr && (colour_given || shape != host::PictureShape::dots)) {
    host::complain_about_arguments("scr2png", colour_given ? "--colour applies to PNG output only"
                                                          : "--monitor applies to PNG output only", usage);
    return 2;
  }
  if (files.size() != 2) {
    std::string complaint = files.size() < 2 ? "needs an input and an output file"
                                             : "unexpected argument \"" + files[2] + "\"";
    host::complain_about_arguments("scr2png", complaint.c_str(), usage);
    return 2;
  }
  // Past a file size limit, or with the reader of a FIFO gone, a write fails and is told; it must
  // not end the process with the output half written.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // A signal that ends it in the middle of a replacement takes the unfinished file away.
  host::remove_unfinished_files_on_fatal_signals();
  try {
    if (to_scr)
      png_to_scr(files[0].c_str(), files[1].c_str());
    else
      scr_to_png(files[0].c_str(), files[1].c_str(), colour, shape);
  } catch (const Failure& f) {
    std::fprintf(stderr, "scr2png: %s\n", f.message.c_str());
    return 1;
  }
  return 0;
}
