// A drawing as typed answers, in text: the grammar of typed numbers, the shortest text of a single
// that reads back as the same single, and a drawing's answers in the order the program asks for
// them. veldrix-render's command lines, the zoom box's typing and the page's address all write
// drawings so, and read them back as the program reads typed answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fractal/drawing_parameters.hpp"

namespace host {

// Whole strings in the grammar of VELDRIX's typed answers: an integer is an optional sign and
// digits; a real is an optional sign, digits with an optional point (at least one digit), and an
// optional exponent of "e" or "E", an optional sign and digits.
bool is_integer_text(const std::string& text);
bool is_real_text(const std::string& text);

// The shortest text (at most 9 significant digits) that reads back, as a typed answer, as the same
// single. An infinity is written beyond the single range ("1e39"), a NaN as "nan", which is no
// number to the program.
std::string real_text(float value);

// The answers the program asks for: the limit, the modulus, the window's four values, and for a
// Julia set P and Q.
std::vector<std::string> drawing_answers(const fractal::DrawingWindow& window);
// The drawing those answers give (6, or 8 for Julia), each read as the program reads a typed
// answer; none when there are not as many or one is not a number as a whole.
std::optional<fractal::DrawingWindow> drawing_from_answers(bool julia, const std::vector<std::string>& answers);

// The command that draws the same picture: "veldrix-render mandelbrot 21 4 1 -2 1.25 -1.25".
std::string render_command_for(const fractal::DrawingWindow& window);

// A drawing as one word, as a page's address carries it: "M,21,4,1,-2,1.25,-1.25", or "J," and the
// eight answers of a Julia set. The letter may be lower case.
std::string drawing_address(const fractal::DrawingWindow& window);
std::optional<fractal::DrawingWindow> drawing_from_address(std::string_view text);

}  // namespace host
