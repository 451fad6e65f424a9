/*
 * Turns veldrix-render's argument list into a checked RenderRequest, and turns such a request back
 * into a command line. Parsing first sorts the arguments into options and plain values, then reads
 * the values for the drawing they name, and last checks what depends on several of them together:
 * the zoom, the numbered names and whether two outputs meet in one file. The first fault found
 * ends the parse with a message in error and no request. Frame patterns are parsed here for
 * checking and expanded by frame_file_name; the request itself keeps the names as typed.
 */
#include "host/batch/arguments.hpp"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "host/files/replacing_file.hpp"
#include "shell/number_text.hpp"

namespace host {

// The limits and colour names are spelled out in this text, while the parser takes its largest
// scale from max_scale and its colours from phosphor_named. A change to either must be made here
// too.
const char render_usage[] =
    "usage: veldrix-render mandelbrot LIMIT MODULUS PMAX PMIN QMAX QMIN [OPTION]...\n"
    "       veldrix-render julia LIMIT MODULUS XMAX XMIN YMAX YMIN P Q [OPTION]...\n"
    "       veldrix-render --info FILE.png\n"
    "Draws the picture VELDRIX draws for the same typed values, without its screens\n"
    "and pauses.\n"
    "  -o FILE.png        write the picture as a PNG file, the values in its text\n"
    "                     chunks\n"
    "  --scr FILE.scr     write the screen file VELDRIX saves for the drawing\n"
    "  --phosphor COLOUR  PNG in a phosphor's colours: green, amber or white\n"
    "                     (default: black and white)\n"
    "  --aspect dots|4:3  one PNG pixel per dot (default), or 720 x 540 as the\n"
    "                     monitor shows it\n"
    "  --scale N          N times as large, 1 to 8\n"
    "  --zoom-to MAX MIN MAX MIN --frames N\n"
    "                     N frames from the window given to this one, into numbered\n"
    "                     files: -o and --scr name them with one %d, %4d or %04d\n"
    "                     (frame 1 to N)\n"
    "  --quiet            no progress and no summary on standard error\n"
    "  --info FILE.png    print the drawing values stored in a picture\n"
    "  --help, --version\n"
    "Environment, as in VELDRIX:\n"
    "  VELDRIX_KERNEL     simd, portable, x87 or model: how pixels are computed\n"
    "                     (default simd)\n"
    "  VELDRIX_THREADS    0 to 256: threads computing beside the program's own\n"
    "                     (default: one fewer than the processors; 0: one pixel\n"
    "                     at a time)\n"
    "Every picture is the same whatever the kernel and the number of threads.\n"
    "Exit status: 0 the pictures were written, 1 a file could not be read or\n"
    "written, 2 bad argument or setting, 3 arithmetic error (no file written),\n"
    "128 + N stopped by signal N (130 for Ctrl-C). See veldrix-render(1).\n";

// Splits a name into the text before the frame number, the text after it, and the number's
// padding. For "a%%b%04d.png" the doubled % becomes one, so before is "a%b", zero_padded is true,
// width is 4 and after is ".png". Exactly one frame number is required: with none, all frames
// would share one file name.
std::optional<FramePattern> parse_frame_pattern(const std::string& name, std::string& error) {
  FramePattern p;
  bool found = false;
  // Literal characters go wherever part points: into before until the frame number is met, then
  // into after.
  std::string* part = &p.before;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      *part += name[i];
      continue;
    }
    if (i + 1 < name.size() && name[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // A leading 0 is taken as the padding flag, not as a digit of the width. So "%04d" gives the
    // flag and width 4, "%d" gives neither, "%0d" is refused because no width follows the 0, and
    // "%12d" because its width has two digits.
    bool zero = j < name.size() && name[j] == '0';
    if (zero) ++j;
    int width = 0, width_digits = 0;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9') width = width * 10 + (name[j++] - '0'), ++width_digits;
    if (j >= name.size() || name[j] != 'd' || width_digits > 1 || (zero && width_digits == 0)) {
      error = "\"" + name + "\" has a % that is not %d, %Nd, %0Nd (N from 1 to 9) or %%";
      return std::nullopt;
    }
    if (found) {
      error = "\"" + name + "\" has more than one frame number";
      return std::nullopt;
    }
    found = true;
    p.zero_padded = zero;
    p.width = width;
    part = &p.after;
    // Leaves i on the 'd'; the loop's own step then moves past it.
    i = j;
  }
  if (!found) {
    error = "\"" + name + "\" has no frame number (%d or %04d, say)";
    return std::nullopt;
  }
  return p;
}

// The width is a minimum, never a cut. With width 4 and zero padding, frame 12 becomes "0012",
// while 12345 stays as it is, so different frames keep different digits.
std::string frame_file_name(const FramePattern& pattern, int number) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < pattern.width)
    digits.insert(0, static_cast<std::size_t>(pattern.width) - digits.size(), pattern.zero_padded ? '0' : ' ');
  return pattern.before + digits + pattern.after;
}

namespace {

struct Cursor {
  int argc;
  const char* const* argv;
  int i = 1;
  bool more() const { return i < argc; }
};

bool read_integer(const std::string& name, const std::string& text, int16_t& out, std::string& error) {
  // The text is checked before it is converted, so that a mistyped value is refused with its name
  // instead of being drawn with some other number. On refusal out keeps its old value.
  if (!is_integer_text(text)) {
    error = name + " \"" + text + "\" is not an integer";
    return false;
  }
  out = shell::integer_from_text(text.c_str(), static_cast<int>(text.size()));
  return true;
}

bool read_real(const std::string& name, const std::string& text, float& out, std::string& error) {
  if (!is_real_text(text)) {
    error = name + " \"" + text + "\" is not a real number";
    return false;
  }
  out = shell::real_from_text(text.c_str(), static_cast<int>(text.size()));
  return true;
}

// An argument that starts like a number, even a negative one, is a value, not an option.
bool is_option(const std::string& a) {
  // "-0.5", "-.5" and a lone "-" count as values; "-o" and "--scr" count as options. Without the
  // test of the second character, a negative window edge would be reported as an unknown option.
  return a.size() > 1 && a[0] == '-' && !(a[1] == '.' || (a[1] >= '0' && a[1] <= '9'));
}

// Where a name leads for writing, as a key: two names with the same key are one file, existing or
// not. A name whose folder cannot be found is only itself (writing there fails anyway).
std::string place_key(const std::string& name) {
  const std::optional<OutputPlace> place = output_place(name);
  // The "?" keeps these keys apart from those built below, which begin with a device number.
  if (!place) return "?" + name;
  return std::to_string(place->device) + ":" + std::to_string(place->inode) + "/" + place->name;
}

// -o and --scr (in a series, any frame of the one and any frame of the other) must not lead to one
// file: the file written second would take the first one's place.
bool outputs_apart(const RenderRequest& r, std::string& error) {
  if (r.png_path.empty() || r.scr_path.empty()) return true;
  std::optional<FramePattern> png_names, scr_names;  // the patterns of a series, checked already
  if (r.zoom) {
    png_names = parse_frame_pattern(r.png_path, error);
    scr_names = parse_frame_pattern(r.scr_path, error);
  }
  const int frames = r.zoom ? r.frames : 1;
  const auto name = [](const std::optional<FramePattern>& names, const std::string& path, int frame) {
    return names ? frame_file_name(*names, frame) : path;
  };
  // Looking each --scr frame up by place avoids comparing every pair of frames. A clash need not
  // be between equal frame numbers: with -o "a%d", --scr "a1%d" and at least 11 frames, frame 1 of
  // --scr is "a11", which is frame 11 of -o.
  std::unordered_map<std::string, int> png_frames;  // by place
  for (int k = 1; k <= frames; ++k) png_frames.emplace(place_key(name(png_names, r.png_path, k)), k);
  for (int k = 1; k <= frames; ++k) {
    const auto same = png_frames.find(place_key(name(scr_names, r.scr_path, k)));
    if (same == png_frames.end()) continue;
    // The file is shown under its -o name; --scr may have reached the same place by a different
    // spelling.
    std::string file = name(png_names, r.png_path, same->second);
    file.insert(file.begin(), '"');
    file.push_back('"');
    if (!r.zoom)
      error = "-o and --scr name the same file, " + file + ": give each its own";
    else if (same->second == k)
      error = "-o and --scr name the same file in frame " + std::to_string(k) + ", " + file + ": give each its own";
    else
      error = "frame " + std::to_string(same->second) + " of -o and frame " + std::to_string(k) +
              " of --scr are the same file, " + file + ": give each its own";
    return false;
  }
  return true;
}

}  // namespace

std::optional<RenderRequest> parse_render_arguments(int argc, const char* const* argv, std::string& error) {
  RenderRequest r;
  std::vector<std::string> values;
  bool frames_given = false;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // After "--" everything is a value, even a word that starts with a dash.
    if (options_ended || !is_option(a)) {
      values.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    std::string option = a, inline_value;
    bool has_inline = false;
    if (a.rfind("--", 0) == 0) {
      // Only long options can carry a value after "=". The first "=" splits, so "--scr=a=b" gives
      // the value "a=b", while "-o=x" is not split and ends as an unknown option.
      if (auto eq = a.find('='); eq != std::string::npos) {
        option = a.substr(0, eq);
        inline_value = a.substr(eq + 1);
        has_inline = true;
      }
    }
    // Yields the inline value or else takes the next argument, moving i so that the loop does not
    // read it again. That argument is taken whatever it looks like: "-o --quiet" names a file
    // "--quiet".
    const auto value = [&](std::string& out) {
      if (has_inline) {
        out = inline_value;
        return true;
      }
      if (i + 1 >= argc) {
        error = option + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    const auto no_value = [&] {
      // Refuses an inline value, as in "--quiet=1", which would otherwise be dropped without a
      // word.
      if (!has_inline) return true;
      error = option + " takes no value";
      return false;
    };
    std::string v;
    if (option == "--help" || option == "-h") {
      if (!no_value()) return std::nullopt;
      r.command = RenderCommand::help;
      // Returns at once: arguments after --help or --version are not looked at, though a fault in
      // an earlier one has already been reported.
      return r;
    } else if (option == "--version") {
      if (!no_value()) return std::nullopt;
      r.command = RenderCommand::version;
      return r;
    } else if (option == "--info") {
      if (!value(v)) return std::nullopt;
      r.command = RenderCommand::info;
      r.info_path = v;
    } else if (option == "-o" || option == "--output") {
      if (!value(v)) return std::nullopt;
      // An empty path stands for "output not asked for" in the checks below, so an empty name must
      // not get through as a given one.
      if (v.empty()) {
        error = option + " needs a file name";
        return std::nullopt;
      }
      r.png_path = v;
    } else if (option == "--scr") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = option + " needs a file name";
        return std::nullopt;
      }
      r.scr_path = v;
    } else if (option == "--phosphor") {
      if (!value(v)) return std::nullopt;
      r.phosphor = phosphor_named(v);
      if (!r.phosphor) {
        error = "--phosphor \"" + v + "\" is not one of: green, amber, white";
        return std::nullopt;
      }
      // The name is kept beside the colour because render_command writes it back as typed.
      r.phosphor_name = v;
    } else if (option == "--aspect") {
      if (!value(v)) return std::nullopt;
      if (v == "4:3")
        r.four_three = true;
      else if (v == "dots")
        r.four_three = false;
      else {
        error = "--aspect \"" + v + "\" is not one of: dots, 4:3";
        return std::nullopt;
      }
    } else if (option == "--scale") {
      if (!value(v)) return std::nullopt;
      // Comparing one character with '0' + max_scale works only while max_scale is a single digit.
      if (v.size() != 1 || v[0] < '1' || v[0] > '0' + max_scale) {
        error = "--scale \"" + v + "\" is not a whole number from 1 to " + std::to_string(max_scale);
        return std::nullopt;
      }
      r.scale = v[0] - '0';
    } else if (option == "--frames") {
      if (!value(v)) return std::nullopt;
      long n = 0;
      // At most six characters keep n below 1,000,000, so the sum cannot overflow. The loop stops
      // at the first character that is not a digit.
      bool ok = !v.empty() && v.size() <= 6;
      for (std::size_t i = 0; ok && i < v.size(); ++i) {
        ok = v[i] >= '0' && v[i] <= '9';
        n = n * 10 + (v[i] - '0');
      }
      if (!ok || n < 2 || n > max_frames) {
        error = "--frames \"" + v + "\" is not a whole number from 2 to " + std::to_string(max_frames);
        return std::nullopt;
      }
      r.frames = static_cast<int>(n);
      frames_given = true;
    } else if (option == "--zoom-to") {
      if (has_inline) {
        error = "--zoom-to takes its four values as separate arguments";
        return std::nullopt;
      }
      static const char* const names[4] = {"--zoom-to MAX", "--zoom-to MIN", "--zoom-to vertical MAX",
                                           "--zoom-to vertical MIN"};
      // The order of the targets is the order of the four arguments, and render_command writes
      // them in the same order.
      float* targets[4] = {&r.zoom_to.horizontal_max, &r.zoom_to.horizontal_min, &r.zoom_to.vertical_max,
                           &r.zoom_to.vertical_min};
      for (int k = 0; k < 4; ++k) {
        if (i + 1 >= argc) {
          error = "--zoom-to needs four values: MAX MIN MAX MIN";
          return std::nullopt;
        }
        // The values are taken straight from argv and so never pass is_option. A failure may leave
        // zoom_to partly filled, which does no harm because no request is returned.
        if (!read_real(names[k], argv[++i], *targets[k], error)) return std::nullopt;
      }
      r.zoom = true;
    } else if (option == "-q" || option == "--quiet") {
      if (!no_value()) return std::nullopt;
      r.quiet = true;
    } else {
      error = "unknown option \"" + a + "\"";
      return std::nullopt;
    }
  }

  // Decided only after the loop, so that values standing on either side of --info are noticed. The
  // checks of a drawing and its outputs do not apply here.
  if (r.command == RenderCommand::info) {
    if (!values.empty()) {
      error = "--info takes one file and no drawing";
      return std::nullopt;
    }
    return r;
  }
  if (values.empty()) {
    error = "no drawing given: mandelbrot or julia";
    return std::nullopt;
  }
  const std::string& kind = values[0];
  static const char* const mandelbrot_names[] = {"LIMIT", "MODULUS", "PMAX", "PMIN", "QMAX", "QMIN"};
  static const char* const julia_names[] = {"LIMIT", "MODULUS", "XMAX", "XMIN", "YMAX", "YMIN", "P", "Q"};
  std::size_t wanted = 0;
  const char* const* names = nullptr;
  if (kind == "mandelbrot") {
    wanted = 6, names = mandelbrot_names;
  } else if (kind == "julia") {
    wanted = 8, names = julia_names;
    r.window.julia = true;
  } else {
    error = "\"" + kind + "\" is not a drawing: mandelbrot or julia";
    return std::nullopt;
  }
  // values[0] is the kind, so size() - 1 is both the number of values given and the index of the
  // first missing name. "mandelbrot 100 2 1" has three, and names[3], PMIN, is reported.
  if (values.size() - 1 < wanted) {
    error = kind + " needs " + std::to_string(wanted) + " values, " + names[values.size() - 1] + " is missing";
    return std::nullopt;
  }
  if (values.size() - 1 > wanted) {
    error = "unexpected argument \"" + values[wanted + 1] + "\" after the " + kind + " values";
    return std::nullopt;
  }
  DrawingWindow& w = r.window;
  // Runs parallel to the names from the third on: k = 2 reads values[3] into horizontal_max, and
  // for julia k = 7 reads values[8] into q. For mandelbrot the loop ends at k = 5, so p and q are
  // not touched.
  float* reals[] = {&w.horizontal_max, &w.horizontal_min, &w.vertical_max, &w.vertical_min, &w.p, &w.q};
  if (!read_integer(names[0], values[1], w.iteration_limit, error)) return std::nullopt;
  if (!read_integer(names[1], values[2], w.modulus, error)) return std::nullopt;
  for (std::size_t k = 2; k < wanted; ++k)
    if (!read_real(names[k], values[k + 1], *reals[k - 2], error)) return std::nullopt;

  // The two options are valid only together; either one alone is refused.
  if (r.zoom != frames_given) {
    error = r.zoom ? "--zoom-to needs --frames N" : "--frames needs --zoom-to MAX MIN MAX MIN";
    return std::nullopt;
  }
  if (r.png_path.empty() && r.scr_path.empty()) {
    error = "nothing to write: give -o FILE.png, --scr FILE.scr or both";
    return std::nullopt;
  }
  if (r.zoom) {
    // Only the verdict is used here. The names stay in the request as typed, so whoever needs the
    // parts parses them again.
    for (const std::string* path : {&r.png_path, &r.scr_path})
      if (!path->empty() && !parse_frame_pattern(*path, error)) return std::nullopt;
    if (!zoom_possible(r.window, r.zoom_to, error)) return std::nullopt;
  }
  // Must come after the zoom checks, since it expands both names for every frame and relies on
  // their patterns having parsed.
  if (!outputs_apart(r, error)) return std::nullopt;
  return r;
}

namespace {

// A word as a POSIX shell reads it back: as it is when it holds nothing the shell treats
// specially, else in single quotes, a quote in it as '"'"' (no backslash, which --info would show
// doubled).
std::string shell_word(const std::string& word) {
  static const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
  // An empty word is quoted as well; left bare it would vanish, and the option before it would
  // take the next word as its value.
  if (!word.empty() && word.find_first_not_of(plain) == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) {
    // A quote cannot stand inside single quotes, so the quoted part is closed, the quote is put in
    // double quotes, and a new part is opened: it's becomes 'it'"'"'s'.
    if (c == '\'')
      quoted.append("'\"'\"'");
    else
      quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

// Writes words that parse_render_arguments reads back into the same window and PNG settings.
// Aspect and scale appear only when they differ from dots and 1; --scr and --quiet are not
// repeated. A PNG name starting with a dash needs no special care, because -o takes the next word
// as it is.
std::string render_command(const RenderRequest& r) {
  std::string command = render_command_for(r.window);
  const auto add = [&command](const char* option, const std::string& word) {
    command.append(" ").append(option).append(" ").append(word);
  };
  if (r.zoom) {
    // The option's name goes in with the first value only; the other three follow as separate
    // words, as the parser demands.
    add("--zoom-to", real_text(r.zoom_to.horizontal_max));
    for (float v : {r.zoom_to.horizontal_min, r.zoom_to.vertical_max, r.zoom_to.vertical_min})
      command.append(" ").append(real_text(v));
    add("--frames", std::to_string(r.frames));
  }
  if (!r.png_path.empty()) add("-o", shell_word(r.png_path));
  if (r.phosphor) add("--phosphor", r.phosphor_name);
  if (r.four_three) add("--aspect", "4:3");
  if (r.scale != 1) add("--scale", std::to_string(r.scale));
  return command;
}

}  // namespace host
