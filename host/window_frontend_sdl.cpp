// The window front-end on SDL2. The main thread handles the window's events, reads the card at the
// display's refresh rate and draws the monitor; the program runs on its own thread meanwhile.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/monitor_geometry.hpp"
#include "host/monitor_render.hpp"
#include "host/phosphor.hpp"
#include "host/png_file.hpp"
#include "host/window_frontend.hpp"
#include "host/window_keys.hpp"

namespace host {

namespace {

constexpr const char* window_title = "VELDRIX";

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

// Starts SDL's video on a display the user can see: the X server or Wayland compositor that the
// environment names, else the console's own screen, never SDL's invisible offscreen driver. A
// driver chosen through SDL_VIDEODRIVER is taken as it is.
bool start_video() {
  if (std::getenv("SDL_VIDEODRIVER")) return SDL_Init(SDL_INIT_VIDEO) == 0;
  const bool x11 = std::getenv("DISPLAY"), wayland = std::getenv("WAYLAND_DISPLAY");
  const char* const drivers[] = {x11 ? "x11" : nullptr, wayland ? "wayland" : nullptr,
                                 !x11 && !wayland ? "KMSDRM" : nullptr};
  for (const char* driver : drivers) {
    if (!driver) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  }
  return false;
}

}  // namespace

struct WindowFrontEnd::Impl {
  explicit Impl(pc::Machine& m) : machine(m) {}
  bool open();
  void close();
  void handle(const SDL_Event& e);
  void key_down(const SDL_KeyboardEvent& k);
  void draw();
  // The BIOS shift flags follow the keys held now, at every key event and every frame.
  void update_shift_flags() {
    machine.keyboard.shift_flags.store(shift_flags_for(modifiers_of(SDL_GetModState()), insert_on));
  }
  void screenshot();
  void update_title(uint64_t now_ms);

  pc::Machine& machine;
  Phosphor phosphor = phosphor_green;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* dots = nullptr;    // the monitor's dots, one texel each
  SDL_Texture* scaled = nullptr;  // the dots enlarged by whole numbers, then smoothed to the window
  int dots_w = 0, dots_h = 0, scaled_w = 0, scaled_h = 0;
  MonitorFrame frame;  // what the window shows
  MonitorFrame next;
  bool redraw = true;  // the window needs drawing whatever the picture
  bool sdl_started = false;
  bool closed = false;
  bool suppress_text = false;  // the last key press gave its own key: drop the text it also types
  bool insert_on = false;
  uint64_t title_reset_ms = 0;  // when a screenshot notice in the title ends
  std::chrono::nanoseconds frame_period{16'666'667};
};

WindowFrontEnd::WindowFrontEnd(pc::Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}
WindowFrontEnd::~WindowFrontEnd() { finish(); }

bool WindowFrontEnd::start() { return impl_->open(); }
void WindowFrontEnd::finish() { impl_->close(); }

bool WindowFrontEnd::Impl::open() {
  // A desktop program among others: the compositor stays on and the screensaver may start.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!start_video()) return false;
  sdl_started = true;
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const Rect size = initial_window_size(desktop.w, desktop.h);
  window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (!renderer) {
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window, 360, 270);
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    frame_period = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
  phosphor = phosphor_from_environment();
  SDL_StartTextInput();
  return true;
}

void WindowFrontEnd::Impl::close() {
  if (scaled) SDL_DestroyTexture(scaled);
  if (dots) SDL_DestroyTexture(dots);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  scaled = dots = nullptr;
  renderer = nullptr;
  window = nullptr;
  if (sdl_started) SDL_Quit();
  sdl_started = false;
}

void WindowFrontEnd::run(const std::atomic<bool>& done) {
  Impl& w = *impl_;
  auto next_frame = std::chrono::steady_clock::now();
  while (!done.load() && !w.closed) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) w.handle(e);
    if (w.closed) break;
    w.update_shift_flags();
    w.draw();
    // With vsync the present above waited for the display; without it, wait out the frame here.
    next_frame += w.frame_period;
    const auto now = std::chrono::steady_clock::now();
    if (next_frame > now)
      std::this_thread::sleep_until(next_frame);
    else
      next_frame = now;
  }
  if (w.closed) {
    // The window is gone for the user at once; the program ends at its next key wait, shift poll or
    // clock reading.
    SDL_HideWindow(w.window);
    w.machine.request_quit(0);
  }
}

void WindowFrontEnd::Impl::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed = true;
      break;
    case SDL_KEYDOWN:
      key_down(e.key);
      update_shift_flags();
      break;
    case SDL_KEYUP:
      update_shift_flags();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) redraw = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw = true;
      break;
    case SDL_TEXTINPUT:
      if (suppress_text) break;
      for (const pc::Key& k : keys_for_text(e.text.text)) machine.keyboard.push(k);  // a full buffer drops it
      break;
    default:
      break;
  }
}

void WindowFrontEnd::Impl::key_down(const SDL_KeyboardEvent& k) {
  suppress_text = true;
  const SDL_Keycode sym = k.keysym.sym;
  if (sym == SDLK_F11) {
    if (!k.repeat) {
      const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    return;
  }
  if (sym == SDLK_PRINTSCREEN) {
    if (!k.repeat) screenshot();
    return;
  }
  const PressResult r = key_for_press(host_key_of(sym), static_cast<char>(sym), modifiers_of(k.keysym.mod));
  if (r.kind == PressResult::Kind::text) {
    suppress_text = false;
    return;
  }
  if (r.kind != PressResult::Kind::key) return;
  if (r.key.ascii == 0 && r.key.scan == pc::scan::insert && !k.repeat) insert_on = !insert_on;
  machine.keyboard.push(r.key);  // a full buffer drops the key, as the BIOS does
}

void WindowFrontEnd::Impl::draw() {
  const uint64_t now = SDL_GetTicks64();
  update_title(now);
  render_monitor(machine, cursor_phase_on(now), blink_phase_on(now), next);
  // An unchanged picture is not drawn again: the window keeps showing it.
  if (!redraw && next.width == frame.width && next.height == frame.height && next.dots == frame.dots) return;
  redraw = false;
  std::swap(frame, next);
  if (frame.width != dots_w || frame.height != dots_h || !dots) {
    if (dots) SDL_DestroyTexture(dots);
    dots = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
    if (!dots) return;
    SDL_SetTextureScaleMode(dots, SDL_ScaleModeNearest);
    dots_w = frame.width;
    dots_h = frame.height;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(dots, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < frame.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      for (int x = 0; x < frame.width; ++x) row[x] = 0xFF000000u | phosphor.rgb[frame.at(x, y)];
    }
    SDL_UnlockTexture(dots);
  }

  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
  const Rect r = picture_rect(out_w, out_h);
  const SDL_Rect dest{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  // Sharp scaling: enlarge each dot by whole numbers (nearest), then smooth only the remainder to
  // the picture's size, so that every dot keeps the same size and crisp edges.
  const int sw = frame.width * std::max(1, r.w / std::max(1, frame.width));
  const int sh = frame.height * std::max(1, r.h / std::max(1, frame.height));
  if (SDL_RenderTargetSupported(renderer) && (sw != scaled_w || sh != scaled_h || !scaled)) {
    if (scaled) SDL_DestroyTexture(scaled);
    scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw, sh);
    if (scaled) SDL_SetTextureScaleMode(scaled, SDL_ScaleModeLinear);
    scaled_w = sw;
    scaled_h = sh;
  }
  if (scaled && SDL_SetRenderTarget(renderer, scaled) == 0) {
    SDL_RenderCopy(renderer, dots, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, scaled, nullptr, &dest);
  } else {
    SDL_RenderCopy(renderer, dots, nullptr, &dest);
  }
  SDL_RenderPresent(renderer);
}

void WindowFrontEnd::Impl::screenshot() {
  std::string error;
  const std::string name = save_screenshot(frame, phosphor, error);
  if (name.empty()) {
    std::fprintf(stderr, "veldrix: screenshot not saved: %s\n", error.c_str());
    return;
  }
  SDL_SetWindowTitle(window, (std::string(window_title) + " - saved " + name).c_str());
  title_reset_ms = SDL_GetTicks64() + 3000;
}

void WindowFrontEnd::Impl::update_title(uint64_t now_ms) {
  if (title_reset_ms != 0 && now_ms >= title_reset_ms) {
    SDL_SetWindowTitle(window, window_title);
    title_reset_ms = 0;
  }
}

}  // namespace host
