// Turns the bytes a terminal sends (key presses, key releases with the kitty keyboard protocol, mouse
// reports, and the terminal's answers to our queries) into PC keys, shift-state changes, pointer
// events and replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/keyboard.hpp"

namespace host {

// An answer of the terminal to a query the front-end sent.
struct TerminalReply {
  enum class Kind {
    device_attributes,  // CSI ? a ; b ... c (values: the attributes; 4 = sixel graphics)
    kitty_keyboard,     // CSI ? flags u: the kitty keyboard protocol is understood
    kitty_graphics,     // APC G i=id ; OK ST (ok: the message was OK)
    cell_size,          // CSI 6 ; height ; width t (values: height, width in pixels)
    status_ok,          // CSI 0 n: everything sent before the query has been processed
  } kind = Kind::status_ok;
  std::vector<int> values;
  bool ok = false;
};

// A mouse report: xterm's SGR form (CSI < b ; x ; y M, or m for a release), or the older form of
// three bytes after CSI M from a terminal that reports the mouse without it.
struct MouseReport {
  enum class Button { left, middle, right, back, forward, wheel, none } button = Button::none;
  bool release = false;  // the button went up (in the older form, some button did: `none`)
  bool motion = false;   // moved with the button held
  int column = 0, row = 0;  // the cell, zero-based
};

struct ParsedKey {
  enum class Kind {
    key,       // a keystroke for the PC keyboard buffer
    quit,      // Ctrl-]: leave at once
    suspend,   // Ctrl-Z: give the terminal back to the shell and stop, as terminal programs do
    shift,     // the held Shift/Ctrl/Alt keys changed: `shift_flags` holds them now
    stand_in,  // F12 or Ctrl-\: stands in for a held Shift where the terminal reports none
    reply,     // the terminal answered a query
    mouse,     // the mouse: `mouse`
  } kind = Kind::key;
  pc::Key key;
  uint8_t shift_flags = 0;  // INT 16h 02h bits 0-3
  TerminalReply reply;
  MouseReport mouse;

  static ParsedKey of(Kind kind) {
    ParsedKey e;
    e.kind = kind;
    return e;
  }
  static ParsedKey of_key(pc::Key key) {
    ParsedKey e;
    e.key = key;
    return e;
  }
  static ParsedKey of_reply(TerminalReply reply) {
    ParsedKey e;
    e.kind = Kind::reply;
    e.reply = std::move(reply);
    return e;
  }
};

class KeyParser {
 public:
  // Adds bytes read from the terminal; returns the complete events among them.
  std::vector<ParsedKey> feed(const char* data, std::size_t n);
  // A lone Escape is only known as such once no more bytes follow: call when input has been quiet.
  std::vector<ParsedKey> flush();
  bool pending() const { return !buffer_.empty(); }
  // The Shift/Ctrl/Alt keys reported held by key press and release events.
  uint8_t shift_flags() const;
  // Mouse reports were asked for: from now on CSI M is the older report's start, with three bytes
  // after it, not a sequence of its own.
  void expect_mouse() { mouse_asked_ = true; }

 private:
  // Parses one event at the front of the buffer; 0 if more bytes are needed, else the bytes used.
  std::size_t parse_one(std::vector<ParsedKey>& out, bool at_end);
  std::size_t parse_csi(std::vector<ParsedKey>& out, std::size_t final_at);
  std::size_t parse_string(std::vector<ParsedKey>& out);
  std::size_t parse_old_mouse(std::vector<ParsedKey>& out);
  void modifier_event(std::vector<ParsedKey>& out, int code, bool pressed);
  void drop_released_modifiers(std::vector<ParsedKey>& out, int modifiers);
  void set_held(std::vector<ParsedKey>& out, uint8_t held);

  std::string buffer_;
  uint8_t held_ = 0;  // one bit per modifier key: see key_parser.cpp
  int string_waits_ = 0;
  bool mouse_asked_ = false;
};

}  // namespace host
