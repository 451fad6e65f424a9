// The window's events: closing, exposure and focus, the keys, which become the PC keyboard's (F11
// switches full screen, Print Screen and F12 take a screenshot), and the mouse, for the zoom box.
#include "host/window/frontend_sdl.hpp"
#include "host/common/host_keys.hpp"

namespace host {

namespace {

// The named cases go first because Return, Escape, Tab and Backspace lie below 0x20 and Delete is
// 0x7F, outside the printable test at the end; keypad 0 has its own case since SDL numbers it
// after keypad 9.
HostKey host_key_of(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN: return HostKey::enter;
    case SDLK_ESCAPE: return HostKey::escape;
    case SDLK_BACKSPACE: return HostKey::backspace;
    case SDLK_TAB: return HostKey::tab;
    case SDLK_UP: return HostKey::up;
    case SDLK_DOWN: return HostKey::down;
    case SDLK_LEFT: return HostKey::left;
    case SDLK_RIGHT: return HostKey::right;
    case SDLK_HOME: return HostKey::home;
    case SDLK_END: return HostKey::end;
    case SDLK_PAGEUP: return HostKey::page_up;
    case SDLK_PAGEDOWN: return HostKey::page_down;
    case SDLK_INSERT: return HostKey::insert;
    case SDLK_DELETE: return HostKey::del;
    case SDLK_KP_0: return HostKey::kp_0;
    case SDLK_KP_PERIOD: return HostKey::kp_period;
    case SDLK_KP_ENTER: return HostKey::kp_enter;
    default: break;
  }
  // Relies on HostKey keeping f1 to f12 consecutive and in order, as SDL does: F3 becomes f1 + 2.
  // The keypad line below needs the same of kp_1 to kp_9.
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<HostKey>(static_cast<int>(HostKey::f1) + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<HostKey>(static_cast<int>(HostKey::kp_1) + (k - SDLK_KP_1));
  if (k >= 0x20 && k < 0x7F) return HostKey::character;
  return HostKey::other;
}

Modifiers modifiers_of(unsigned mod) {
  Modifiers m;
  m.left_shift = mod & KMOD_LSHIFT;
  m.right_shift = mod & KMOD_RSHIFT;
  m.ctrl = mod & KMOD_CTRL;
  m.alt = mod & KMOD_ALT;
  m.caps_lock = mod & KMOD_CAPS;
  m.num_lock = mod & KMOD_NUM;
  m.scroll_lock = mod & KMOD_SCROLL;
  return m;
}

}  // namespace

// Reads the modifiers SDL holds now, not those of an event, so it can also be called from a look
// with no event at hand.
void WindowFrontEnd::Impl::update_shift_flags() {
  machine.keyboard.shift_flags.store(shift_flags_for(modifiers_of(SDL_GetModState()), insert_on));
}

void WindowFrontEnd::Impl::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed = true;
      break;
    case SDL_KEYDOWN:
      // Goes before the flags are stored, so an Insert press that flips insert_on shows in them at
      // once.
      key_down(e.key);
      update_shift_flags();
      break;
    case SDL_KEYUP:
      update_shift_flags();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) redraw = true;
      // Modifiers can change while another window has the keyboard.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        update_shift_flags();
      break;
    case SDL_TEXTINPUT:
      if (suppress_text) break;
      for (const pc::Key& k : keys_for_text(e.text.text)) give_key(k);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      mouse_button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEMOTION:
      mouse_motion(e.motion);
      break;
    default:
      break;
  }
}

void WindowFrontEnd::Impl::key_down(const SDL_KeyboardEvent& k) {
  // Set ahead of every early return, so only a press judged to be text lets the following
  // SDL_TEXTINPUT through; otherwise one press could give two keys.
  suppress_text = true;
  const SDL_Keycode sym = k.keysym.sym;
  if (sym == SDLK_F11) {
    // Without this test, holding F11 would flip the mode at every repeat.
    if (!k.repeat) toggle_fullscreen();
    return;
  }
  // Desktops often keep Print Screen for themselves; F12, which no PC program here reads, also serves.
  if (sym == SDLK_PRINTSCREEN || sym == SDLK_F12) {
    if (!k.repeat) screenshot();
    return;
  }
  // The cast keeps only the low byte: SDLK_UP, 0x40000052, becomes 'R', so the character means
  // something only beside HostKey::character.
  const PressResult r = key_for_press(host_key_of(sym), static_cast<char>(sym), modifiers_of(k.keysym.mod));
  if (r.kind == PressResult::Kind::text) {
    suppress_text = false;
    return;
  }
  if (r.kind != PressResult::Kind::key) return;
  // A held Insert flips the state once, though each repeat still gives its key.
  if (r.key.ascii == 0 && r.key.scan == pc::scan::insert && !k.repeat) insert_on = !insert_on;
  give_key(r.key);
}

}  // namespace host
