/*
 * Writes a drawing's window as the list of texts a user would type, and reads such a list back
 * into a window. The command line and the page's address are both this one list behind a different
 * head and separator, so the order of the values is fixed in two places: the array in
 * drawing_answers and the pointer arrays in drawing_from_answers, which must stay in step. Reading
 * checks each text against the grammar before it is converted, and one bad text refuses the whole
 * drawing.
 */
#include "host/drawing/answers.hpp"

#include <cmath>
#include <cstdio>

#include "shell/number_text.hpp"

namespace host {

bool is_integer_text(const std::string& text) {
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  // An empty text and a lone sign both end here, before the loop could accept them for want of a
  // wrong character.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

bool is_real_text(const std::string& text) {
  const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  int digits = 0;
  while (digit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit(i)) ++i, ++digits;
  }
  // The digits on both sides of the point are counted together, so "5." and ".5" pass, while ".",
  // "-" and "nan" do not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == text.size();
}

// Tries one significant digit, then two, up to the nine that suffice for any single, and stops at
// the first text that the program's own reader turns back into v. For -1.25 that takes three
// digits; for 10 one is enough and gives "1e+01", whose signed exponent is_real_text accepts.
std::string real_text(float v) {
  if (v != v) return "nan";
  if (v == HUGE_VALF) return "1e39";
  if (v == -HUGE_VALF) return "-1e39";
  char s[40];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(s, sizeof s, "%.*g", digits, static_cast<double>(v));
    if (shell::real_from_text(s, static_cast<int>(std::string(s).size())) == v) break;
  }
  return s;
}

std::vector<std::string> drawing_answers(const fractal::DrawingWindow& w) {
  std::vector<std::string> answers = {std::to_string(w.iteration_limit), std::to_string(w.modulus)};
  const float values[] = {w.horizontal_max, w.horizontal_min, w.vertical_max, w.vertical_min, w.p, w.q};
  for (int k = 0; k < (w.julia ? 6 : 4); ++k) answers.push_back(real_text(values[k]));
  return answers;
}

std::optional<fractal::DrawingWindow> drawing_from_answers(bool julia, const std::vector<std::string>& answers) {
  // The count is settled before the loop, which keeps k - 2 within the six entries of reals.
  if (answers.size() != (julia ? 8u : 6u)) return std::nullopt;
  fractal::DrawingWindow w;
  w.julia = julia;
  int16_t* integers[] = {&w.iteration_limit, &w.modulus};
  float* reals[] = {&w.horizontal_max, &w.horizontal_min, &w.vertical_max, &w.vertical_min, &w.p, &w.q};
  for (std::size_t k = 0; k < answers.size(); ++k) {
    const std::string& text = answers[k];
    const int length = static_cast<int>(text.size());
    if (k < 2) {
      if (!is_integer_text(text)) return std::nullopt;
      *integers[k] = shell::integer_from_text(text.c_str(), length);
    } else {
      if (!is_real_text(text)) return std::nullopt;
      *reals[k - 2] = shell::real_from_text(text.c_str(), length);
    }
  }
  return w;
}

std::string render_command_for(const fractal::DrawingWindow& window) {
  std::string command = window.julia ? "veldrix-render julia" : "veldrix-render mandelbrot";
  for (const std::string& answer : drawing_answers(window)) command.append(" ").append(answer);
  return command;
}

std::string drawing_address(const fractal::DrawingWindow& window) {
  std::string address = window.julia ? "J" : "M";
  for (const std::string& answer : drawing_answers(window)) address.append(",").append(answer);
  return address;
}

std::optional<fractal::DrawingWindow> drawing_from_address(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char kind = text[0];
  if (kind != 'M' && kind != 'm' && kind != 'J' && kind != 'j') return std::nullopt;
  if (text.size() < 2 || text[1] != ',') return std::nullopt;
  std::vector<std::string> answers;
  std::string_view rest = text.substr(2);
  for (;;) {
    const std::size_t comma = rest.find(',');
    // Without a further comma the count is npos and substr takes all that is left. A comma at the
    // end therefore adds an empty answer, which fails the count or the grammar.
    answers.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return drawing_from_answers(kind == 'J' || kind == 'j', answers);
}

}  // namespace host
