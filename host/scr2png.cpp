// scr2png: converts VELDRIX screen files to PNG pictures and back.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/command_line.hpp"
#include "host/screen_image.hpp"
#include "screenfile/codec.hpp"

namespace {

const char usage[] =
    "usage: scr2png [--colour white|green|amber] IN.scr OUT.png\n"
    "       scr2png --to-scr IN.png OUT.scr\n"
    "       scr2png --help | --version\n"
    "\n"
    "Converts a VELDRIX screen file (one 720 x 348 Hercules graphics page) to a PNG picture, lit\n"
    "pixels in the chosen phosphor colour (white by default) on black; with --to-scr, makes a screen\n"
    "file from a 720 x 348 picture, in which every pixel brighter than mid-grey is lit.\n";

struct Colour {
  const char* name;
  uint8_t r, g, b;
};
// The first entry is the one main starts with, so its place in the table makes it the default. The
// names are matched exactly and are also spelled out in the usage text and in two messages of
// main.
const Colour colours[] = {{"white", 0xFF, 0xFF, 0xFF}, {"green", 0x33, 0xFF, 0x33}, {"amber", 0xFF, 0xB0, 0x00}};

// Carries the message without the program's name; main puts that in front when it prints.
struct Failure {
  std::string message;
};

// Unwinding frees the vectors but not a FILE*, so callers close their stream before they call
// this. The exception ends in main, which turns it into exit status 1.
[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

FILE* open_input(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (!f) fail(std::string("cannot open ") + name + ": " + std::strerror(errno));
  struct stat st {};
  // On Linux fopen opens a directory for reading without complaint and only the first read fails,
  // so a directory is turned away here with a clear reason.
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    fail(std::string("cannot open ") + name + ": " + std::strerror(EISDIR));
  }
  return f;
}

// An output that could not be written whole is taken away, if it is a plain file (never a device).
void remove_output(const char* name) {
  struct stat st {};
  if (::stat(name, &st) == 0 && S_ISREG(st.st_mode)) std::remove(name);
}

// Returns at most `limit` bytes and does not report that a file was longer; a result of exactly
// that size is the caller's only hint.
std::vector<uint8_t> read_all(const char* name, std::size_t limit) {
  FILE* f = open_input(name);
  std::vector<uint8_t> data(limit);
  std::size_t n = std::fread(data.data(), 1, limit, f);
  bool error = std::ferror(f);
  // Kept at once, because fclose may change errno before the message is built.
  int e = errno;
  std::fclose(f);
  if (error) fail(std::string("cannot read ") + name + ": " + std::strerror(e));
  data.resize(n);
  return data;
}

void write_all(const char* name, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(name, "wb");
  if (!f) fail(std::string("cannot create ") + name + ": " + std::strerror(errno));
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  int e = errno;
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. An
  // earlier fwrite error keeps its own errno.
  if (std::fclose(f) != 0 && ok) ok = false, e = errno;
  if (!ok) {
    remove_output(name);
    fail(std::string("cannot write ") + name + ": " + std::strerror(e));
  }
}

// The page of a screen file. A file that holds less than a page is refused; bytes after the page (a
// DOS end-of-file mark added by a copy, say) are ignored with a warning, as the viewer ignores them.
std::vector<uint8_t> read_screen_file(const char* name) {
  // The limit of 1,048,576 bytes bounds the memory used for a huge file.
  std::vector<uint8_t> file = read_all(name, 1u << 20);
  std::vector<uint8_t> page(screenfile::page_size, 0);
  screenfile::Decoder decoder;
  // `k` is where feed stopped writing in the page, and finish carries on from there.
  std::size_t k = decoder.feed(file.data(), file.size(), page.data());
  decoder.finish(page.data() + k);
  uint32_t stored = decoder.stored();
  std::size_t used = decoder.used();
  if (stored < screenfile::page_size)
    fail(std::string(name) + ": not a screen file: it holds " + std::to_string(stored) + " of the " +
         std::to_string(screenfile::page_size) + " bytes of a page");
  // With 20,001 bytes read and 20,000 used, `extra` is 1 and the warning says "1 byte". A file
  // that fills the read limit may go on beyond it, hence "at least".
  if (std::size_t extra = file.size() - used)
    std::fprintf(stderr, "scr2png: warning: %s: %s%zu %s after the page ignored\n", name,
                 file.size() == 1u << 20 ? "at least " : "", extra, extra == 1 ? "byte" : "bytes");
  return page;
}

// The input is read and converted before the output is opened, so a bad screen file leaves an
// existing picture untouched.
void scr_to_png(const char* in, const char* out, const Colour& colour) {
  std::vector<uint8_t> page = read_screen_file(in);
  std::vector<uint8_t> pixels(host::screen_pixels);
  host::page_to_pixels(page.data(), pixels.data());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = host::screen_width;
  image.height = host::screen_height;
  // The pixel bytes, 0 or 1, serve directly as indices into the two-entry colour map: 0 picks the
  // black triple, 1 the phosphor colour.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 2;
  const uint8_t colormap[6] = {0, 0, 0, colour.r, colour.g, colour.b};
  FILE* f = std::fopen(out, "wb");
  if (!f) fail(std::string("cannot create ") + out + ": " + std::strerror(errno));
  // The first 0 asks for no conversion to 8 bits; the second, a row stride of 0, lets libpng take
  // the rows as packed without gaps.
  bool ok = png_image_write_to_stdio(&image, f, 0, pixels.data(), 0, colormap) != 0;
  std::string why = ok ? "" : image.message;
  // A libpng failure is explained by image.message, a failing fclose by errno; the first failure
  // is the one reported.
  if (std::fclose(f) != 0 && ok) ok = false, why = std::strerror(errno);
  if (!ok) {
    remove_output(out);
    fail(std::string("cannot write ") + out + ": " + why);
  }
}

void png_to_scr(const char* in, const char* out) {
  FILE* f = open_input(in);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, f)) {
    std::fclose(f);
    fail(std::string(in) + ": not a PNG picture (" + image.message + ")");
  }
  // This must come before the pixels are read, since the buffer below holds exactly 720 * 348 =
  // 250,560 bytes. The early exit has to free what libpng allocated when it began the read;
  // png_image_finish_read does that itself on the normal path.
  if (image.width != host::screen_width || image.height != host::screen_height) {
    png_image_free(&image);
    std::fclose(f);
    fail(std::string(in) + ": the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
         "; a screen is " + std::to_string(host::screen_width) + " x " + std::to_string(host::screen_height));
  }
  // libpng converts whatever the file holds to one grey byte per pixel. This format has no alpha
  // channel, so finish_read needs a background colour to blend with.
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(host::screen_pixels);
  const png_color black{0, 0, 0};  // transparent parts count as dark
  bool ok = png_image_finish_read(&image, &black, grey.data(), 0, nullptr) != 0;
  std::fclose(f);
  if (!ok) fail(std::string(in) + ": damaged PNG picture (" + image.message + ")");
  // 127 becomes 0 and 128 becomes 1, the values pixels_to_page expects.
  for (auto& g : grey) g = g >= 128 ? 1 : 0;  // brighter than mid-grey is lit
  std::vector<uint8_t> page(screenfile::page_size);
  host::pixels_to_page(grey.data(), page.data());
  // The encoded length is known only afterwards, so the buffer starts at the largest size and is
  // cut to what encode returns.
  std::vector<uint8_t> file(screenfile::max_file_size);
  file.resize(screenfile::encode(page.data(), page.size(), file.data()));
  write_all(out, file);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  const Colour* colour = &colours[0];
  bool colour_given = false;
  bool to_scr = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (a == "--version") {
      host::print_version("scr2png");
      return 0;
    }
    if (a == "--to-scr") {
      to_scr = true;
    } else if (a == "--colour" || a == "--color" || a.rfind("--colour=", 0) == 0 || a.rfind("--color=", 0) == 0) {
      std::string value;
      // "--colour=green" carries its value after the sign; "--colour green" takes the next
      // argument, whatever it looks like, and the loop skips it. "--colour=" gives an empty value,
      // which matches no name and is refused below.
      if (auto eq = a.find('='); eq != std::string::npos)
        value = a.substr(eq + 1);
      else if (i + 1 < argc)
        value = argv[++i];
      else {
        host::complain_about_arguments("scr2png", "--colour needs a value: white, green or amber", usage);
        return 2;
      }
      // Null marks a name not found yet. When the option is repeated, the last colour wins.
      colour = nullptr;
      colour_given = true;
      for (const Colour& c : colours)
        if (value == c.name) colour = &c;
      if (!colour) {
        host::complain_about_arguments(
            "scr2png", ("unknown colour \"" + value + "\": choose white, green or amber").c_str(), usage);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      host::complain_about_arguments("scr2png", ("unknown option \"" + a + "\"").c_str(), usage);
      return 2;
    } else {
      // A lone "-" also lands here and is taken as a file name, not as standard input.
      files.push_back(a);
    }
  }
  // Checked after the loop so that the order of the options does not matter.
  if (to_scr && colour_given) {
    host::complain_about_arguments("scr2png", "--colour applies to PNG output only", usage);
    return 2;
  }
  if (files.size() != 2) {
    std::string complaint = files.size() < 2 ? "needs an input and an output file"
                                             : "unexpected argument \"" + files[2] + "\"";
    host::complain_about_arguments("scr2png", complaint.c_str(), usage);
    return 2;
  }
  try {
    if (to_scr)
      png_to_scr(files[0].c_str(), files[1].c_str());
    else
      scr_to_png(files[0].c_str(), files[1].c_str(), *colour);
  } catch (const Failure& f) {
    std::fprintf(stderr, "scr2png: %s\n", f.message.c_str());
    return 1;
  }
  return 0;
}
