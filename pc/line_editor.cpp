#include "pc/line_editor.hpp"

namespace pc {

namespace {
constexpr uint8_t bell = 0x07, backspace = 0x08, tab = 0x09, enter_key = 0x0D, escape = 0x1B, ctrl_c = 0x03,
                  ctrl_z = 0x1A;
}  // namespace

void LineEditor::start(EchoScreen& screen) {
  screen_ = &screen;
  start_column_ = screen.column();
  line_.clear();
  template_at_ = 0;
  inserting_ = false;
  search_ = Search::none;
  history_at_ = history_.size();
}

LineEditor::Step LineEditor::key(Key k) {
  if (k.ascii == ctrl_c) {  // the break key: shown, and the caller ends the program
    search_ = Search::none;
    for (uint8_t c : {'^', 'C', '\r', '\n'}) screen_->put(c);
    return Step::interrupted;
  }
  if (search_ != Search::none) {
    // F2 or F4 takes the next character as the one to search for; an extended key drops the search
    // and acts as itself.
    if (k.ascii != 0) {
      search(k.ascii);
      return Step::editing;
    }
    search_ = Search::none;
  }
  if (k.ascii == 0) return extended(k.scan);
  switch (k.ascii) {
    case enter_key:
      return enter();
    case backspace:
      inserting_ = false;
      erase_last();
      break;
    case escape:
      inserting_ = false;
      restart('\\');
      break;
    default:
      type(k.ascii, !inserting_);
      break;
  }
  return Step::editing;
}

LineEditor::Step LineEditor::extended(uint8_t scan_code) {
  switch (scan_code) {
    case scan::insert:
      inserting_ = !inserting_;
      return Step::editing;
    case scan::f6:
      type(ctrl_z, !inserting_);
      return Step::editing;
    case scan::f1: case scan::right: case scan::f2: case scan::f3: case scan::f4: case scan::f5:
    case scan::del: case scan::left: case scan::up: case scan::down: case scan::page_up:
    case scan::page_down:
      inserting_ = false;  // every editing key ends insert mode
      break;
    default:
      return Step::editing;  // other extended keys mean nothing to a typed line
  }
  const std::size_t newest = history_.empty() ? 0 : history_.size() - 1;
  switch (scan_code) {
    case scan::f1: case scan::right: copy_template(1); break;
    case scan::f2: search_ = Search::copy; break;
    case scan::f3: copy_template(max_length); break;
    case scan::f4: search_ = Search::skip; break;
    case scan::f5:
      template_ = line_;
      restart('@');
      break;
    case scan::del:
      if (template_at_ < template_.size()) ++template_at_;
      break;
    case scan::left: erase_last(); break;
    // History: beyond the oldest or the newest line, that line comes again.
    case scan::up:
      if (!history_.empty()) recall(history_at_ > 0 ? history_at_ - 1 : 0);
      break;
    case scan::down:
      if (!history_.empty()) recall(history_at_ < newest ? history_at_ + 1 : newest);
      break;
    case scan::page_up:
      if (!history_.empty()) recall(0);
      break;
    case scan::page_down:
      if (!history_.empty()) recall(newest);
      break;
    default: break;
  }
  return Step::editing;
}

LineEditor::Step LineEditor::enter() {
  inserting_ = false;
  screen_->put('\r');
  screen_->put('\n');
  template_ = line_;
  // The history keeps lines worth recalling: not empty, not the end of input, not the same line twice
  // in a row.
  if (!line_.empty() && static_cast<uint8_t>(line_[0]) != ctrl_z && (history_.empty() || history_.back() != line_)) {
    history_.push_back(line_);
    if (history_.size() > history_lines) history_.pop_front();
  }
  return Step::entered;
}

// Adds one character to the line and echoes it: a control character as "^" and its letter, a tab as
// blanks up to the next multiple of eight columns. A full line takes nothing and beeps.
void LineEditor::type(uint8_t c, bool moves_template) {
  if (line_.size() >= max_length) {
    screen_->put(bell);
    return;
  }
  uint8_t cells = 1;
  if (c == tab) {
    cells = static_cast<uint8_t>(8 - screen_->column() % 8);
    for (int i = 0; i < cells; ++i) screen_->put(' ');
  } else if (c < 0x20) {
    cells = 2;
    screen_->put('^');
    screen_->put(static_cast<uint8_t>(c + 0x40));
  } else {
    screen_->put(c);
  }
  cells_[line_.size()] = cells;
  moved_[line_.size()] = moves_template;
  line_ += static_cast<char>(c);
  if (moves_template) ++template_at_;
}

void LineEditor::erase_last() {
  if (line_.empty()) return;
  const std::size_t last = line_.size() - 1;
  for (int i = 0; i < cells_[last]; ++i) {
    screen_->step_back();
    screen_->put(' ');
    screen_->step_back();
  }
  if (moved_[last]) --template_at_;
  line_.pop_back();
}

void LineEditor::erase_line() {
  while (!line_.empty()) erase_last();
}

// Copies up to `count` template characters from the pointer on; beeps if the line fills first.
void LineEditor::copy_template(std::size_t count) {
  for (std::size_t i = 0; i < count && template_at_ < template_.size(); ++i) {
    if (line_.size() >= max_length) {
      screen_->put(bell);
      return;
    }
    type(static_cast<uint8_t>(template_[template_at_]), true);
  }
}

// F2 copies, F4 skips, the template characters up to the next c after the pointer; without one,
// nothing happens.
void LineEditor::search(uint8_t c) {
  const Search what = search_;
  search_ = Search::none;
  const std::size_t found = template_.find(static_cast<char>(c), template_at_ + 1);
  if (found == std::string::npos) return;
  if (what == Search::copy)
    copy_template(found - template_at_);
  else
    template_at_ = found;
}

// Escape and F5: the mark, then an empty line again on the next row at the line's first column.
void LineEditor::restart(uint8_t mark) {
  screen_->put(mark);
  screen_->put('\r');
  screen_->put('\n');
  while (screen_->column() < start_column_) screen_->put(' ');
  line_.clear();
  template_at_ = 0;
}

// Replaces the line on the screen and in the buffer by a line of the history.
void LineEditor::recall(std::size_t index) {
  history_at_ = index;
  erase_line();
  template_at_ = 0;
  for (char c : history_[index]) type(static_cast<uint8_t>(c), true);
}

}  // namespace pc
