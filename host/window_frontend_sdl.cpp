// The window front-end on SDL2. The main thread handles the window's events and draws the monitor;
// the program runs on its own thread meanwhile. The main thread sleeps until an event, a change the
// machine reports, or the next blink of the cursor or of blinking text: an idle menu costs nothing.
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#ifdef VELDRIX_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "host/drawing_progress.hpp"

#include "host/monitor_geometry.hpp"
#include "host/monitor_picture.hpp"
#include "host/monitor_render.hpp"
#include "host/monitor_scaler.hpp"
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

// The wake-up pipe: the machine's change listener and the signal handlers write a byte, the main
// thread's wait reads it. Both writers only write(), which is safe in a signal handler.
int wake_pipe[2] = {-1, -1};
std::atomic<int> signal_received{0};    // SIGINT or SIGTERM received while the window is open
std::atomic<bool> lost_display{false};  // the X server went away
std::atomic<uint32_t> wake_event{0};    // the SDL event that wakes a wait without the pipe

void write_wake() {
  if (wake_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &b, 1);  // a full pipe wakes anyway
  }
}

void on_quit_signal(int sig) {
  signal_received.store(sig);
  write_wake();
}

std::function<void()> display_lost_action;  // ends the process its own way; never returns

#ifdef VELDRIX_HAVE_X11
// The display library's I/O error: its own handlers print a line and exit the process. Here the
// process ends through the action it was given. Returning would leave the library's blocking waits
// spinning on a dead connection, so without an action (the window not running yet) the loss is only
// noted: the library fails every later call on the display and the window's loop ends.
int on_x_io_error(Display*) {
  static std::atomic<bool> ending{false};
  lost_display.store(true);
  write_wake();
  if (display_lost_action) {
    if (ending.exchange(true)) {
      for (;;) pause();  // another thread ends the process meanwhile
    }
    display_lost_action();
  }
  return 0;
}
void on_x_io_error_exit(Display*, void*) { on_x_io_error(nullptr); }

// Connects to the X display named by DISPLAY, for at most `seconds`: a server that accepts the
// connection and never answers would hang the connection set-up forever. A connection still hanging
// when the time is up is left to its thread, which the end of the process takes away.
enum class Probe { answers, missing, silent };
Probe probe_x_display(int seconds) {
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool opened = false;
  };
  auto state = std::make_shared<State>();
  std::thread([state] {
    Display* d = XOpenDisplay(nullptr);
    if (d) XCloseDisplay(d);
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->opened = d != nullptr;
    state->done.notify_all();
  }).detach();
  std::unique_lock lock(state->mutex);
  if (!state->done.wait_for(lock, std::chrono::seconds(seconds), [&] { return state->finished; })) return Probe::silent;
  return state->opened ? Probe::answers : Probe::missing;
}
#endif

constexpr int display_answer_seconds = 3;

bool same_display(const pc::DisplayState& a, const pc::DisplayState& b) {
  return a.kind == b.kind && a.columns == b.columns && a.rows == b.rows && a.char_height == b.char_height &&
         a.width == b.width && a.height == b.height && a.start_address == b.start_address &&
         a.page_offset == b.page_offset && a.blink_enabled == b.blink_enabled &&
         a.cursor_visible == b.cursor_visible && a.cursor_column == b.cursor_column &&
         a.cursor_row == b.cursor_row && a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

// Starts SDL's video on a display the user can see: the X server or Wayland compositor that the
// environment names, else the console's own screen, never SDL's invisible offscreen driver. A
// driver chosen through SDL_VIDEODRIVER is taken as it is.
bool start_video() {
  const char* driver_asked = std::getenv("SDL_VIDEODRIVER");
  bool x11 = std::getenv("DISPLAY");
  const bool wayland = std::getenv("WAYLAND_DISPLAY");
#ifdef VELDRIX_HAVE_X11
  if (x11 && (!driver_asked || std::string_view(driver_asked) == "x11")) {
    switch (probe_x_display(display_answer_seconds)) {
      case Probe::answers:
        break;
      case Probe::missing:
        if (driver_asked) return false;
        x11 = false;
        break;
      case Probe::silent:
        std::fprintf(stderr, "veldrix: the display %s did not answer within %d seconds; no window\n",
                     std::getenv("DISPLAY"), display_answer_seconds);
        if (driver_asked) return false;
        x11 = false;
        break;
    }
    if (!x11 && !wayland) return false;  // the console's screen is no stand-in for a desktop's
  }
#endif
  if (driver_asked) return SDL_Init(SDL_INIT_VIDEO) == 0;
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
  void wait(int timeout_ms);
  void look(uint64_t now_ms);
  void draw(Rect changed);
  // The BIOS shift flags follow the keys held now, at every key event and every look.
  void update_shift_flags() {
    machine.keyboard.shift_flags.store(shift_flags_for(modifiers_of(SDL_GetModState()), insert_on));
  }
  void screenshot();
  void set_notice(std::string text, uint64_t now_ms, uint64_t duration_ms);
  void update_title(uint64_t now_ms);
  int next_timed_change(uint64_t now_ms) const;
  void toggle_fullscreen();
  bool window_manager_runs() const;

  pc::Machine& machine;
  Phosphor phosphor = phosphor_green;
  PictureShape shot_shape = PictureShape::dots;
  SDL_Window* window = nullptr;
  // The window's pixels are painted here and sent to the display only where they changed: the
  // library's renderer would repaint the whole window for a blink of the cursor.
  SDL_Surface* canvas = nullptr;  // 0xRRGGBB, the window's size
  SharpScaler scaler;
  MonitorFrame frame;  // what the window shows
  MonitorFrame next;
  // What `frame` was drawn from: a look that finds the same draws nothing.
  struct Shown {
    bool valid = false;
    uint64_t writes = 0;
    pc::DisplayState display;
    bool cursor_on = false, blink_on = false;
  } shown;
  bool redraw = true;  // the window needs drawing whatever the picture
  bool sdl_started = false;
  bool closed = false;
  bool suppress_text = false;  // the last key press gave its own key: drop the text it also types
  bool insert_on = false;
  bool signals_set = false;
  struct sigaction old_int {}, old_term {};
  int x11_fd = -1;  // the X connection, waited on directly; -1: SDL's own wait serves
  Rect windowed{0, 0, 0, 0};    // the window's place before full screen
  bool own_fullscreen = false;  // the window covers the screen itself, for want of a window manager
  // The title: "VELDRIX", then a notice (a screenshot, a failed file) while it lasts, else the
  // drawing's progress.
  std::string title = window_title;
  std::string notice;
  uint64_t notice_until_ms = 0;
  std::size_t file_errors_seen = 0;
  DrawingProgress progress;
  std::string progress_text;
  uint64_t frame_ms = 16;
};

WindowFrontEnd::WindowFrontEnd(pc::Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}
WindowFrontEnd::~WindowFrontEnd() { finish(); }

bool WindowFrontEnd::start() { return impl_->open(); }
void WindowFrontEnd::finish() { impl_->close(); }
void WindowFrontEnd::wake() {
  write_wake();
  if (impl_->x11_fd < 0 && impl_->sdl_started && wake_event.load() != 0) {
    SDL_Event e{};
    e.type = wake_event.load();
    SDL_PushEvent(&e);
  }
}
void WindowFrontEnd::set_display_lost_action(std::function<void()> action) {
  display_lost_action = std::move(action);
}
bool WindowFrontEnd::display_lost() const { return host::lost_display.load(); }
int WindowFrontEnd::quit_signal() const { return host::signal_received.load(); }

bool WindowFrontEnd::Impl::open() {
  // A desktop program among others: the compositor stays on and the screensaver may start. SIGINT
  // and SIGTERM stay the program's: SDL would turn them into a quit event nobody reads while a
  // display hangs.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!start_video()) return false;
  sdl_started = true;
  // The window paints its own pixels and sends only the changed ones. On X11 the display's own
  // picture memory takes them; a GL texture would be drawn whole at every change. Other drivers
  // have only the texture.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11")
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const Rect size = initial_window_size(desktop.w, desktop.h);
  window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window || !SDL_GetWindowSurface(window)) {
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window, 360, 270);
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
    frame_ms = std::max(1, 1000 / mode.refresh_rate);
  phosphor = phosphor_from_environment();
  shot_shape = screenshot_shape_from_environment();
  SDL_StartTextInput();

  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  wake_event.store(SDL_RegisterEvents(1));
#ifdef VELDRIX_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (wake_pipe[0] >= 0 && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    x11_fd = ConnectionNumber(info.info.x11.display);
    XSetIOErrorHandler(on_x_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, on_x_io_error_exit, nullptr);
  }
#endif
  // Waiting on the X connection and the pipe keeps the program thread away from the display: SDL's
  // own wake-up would write to the display from that thread.
  const bool own_wait = x11_fd >= 0;
  machine.set_change_listener([own_wait] {
    write_wake();
    if (!own_wait) {
      SDL_Event e{};
      e.type = wake_event.load();
      SDL_PushEvent(&e);
    }
  });

  struct sigaction sa {};
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGTERM, &sa, &old_term);
  signals_set = true;
  return true;
}

void WindowFrontEnd::Impl::close() {
  if (signals_set) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    signals_set = false;
  }
  machine.set_change_listener(nullptr);
  // A lost display takes every call on it nowhere: the window is left as it is.
  if (!lost_display.load()) {
    if (canvas) SDL_FreeSurface(canvas);
    if (window) SDL_DestroyWindow(window);
    if (sdl_started) SDL_Quit();
  }
  canvas = nullptr;
  window = nullptr;
  sdl_started = false;
  x11_fd = -1;
}

void WindowFrontEnd::run(const std::atomic<bool>& done) {
  Impl& w = *impl_;
  uint64_t last_look = 0;
  bool look_due = true;
  while (!done.load() && !w.closed && !lost_display.load()) {
    if (signal_received.load()) {
      w.closed = true;
      break;
    }
    const uint64_t now = SDL_GetTicks64();
    // At most one look a frame: a drawing reports a change at every pixel.
    if (look_due && now >= last_look + w.frame_ms) {
      look_due = false;
      last_look = now;
      w.machine.arm_change_wake();  // armed before looking, so no later change goes unseen
      w.look(now);
      continue;
    }
    const int timeout = look_due ? static_cast<int>(last_look + w.frame_ms - now) : w.next_timed_change(now);
    w.wait(timeout);
    look_due = true;
  }
  if (w.closed && !lost_display.load()) {
    // The window is gone for the user at once; the program ends at its next key wait, shift poll or
    // clock reading.
    SDL_HideWindow(w.window);
  }
  if (w.closed || lost_display.load()) w.machine.request_quit(0);
}

// Sleeps until an event comes, the machine reports a change, or `timeout_ms` passes (-1: no limit),
// then handles every event waiting.
void WindowFrontEnd::Impl::wait(int timeout_ms) {
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e)) {
    handle(e);
    any = true;
  }
  if (any || closed || lost_display.load()) return;
  if (x11_fd >= 0) {
    // SDL_PollEvent has read everything the display sent, so the connection shows the next event.
    pollfd fds[2] = {{x11_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) {
      char buffer[64];
      while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
      }
    }
  } else {
    // SDL's own wait cannot watch the pipe: a signal is seen within half a second.
    timeout_ms = timeout_ms < 0 ? 500 : std::min(timeout_ms, 500);
    if (SDL_WaitEventTimeout(&e, timeout_ms)) handle(e);
  }
  while (!lost_display.load() && SDL_PollEvent(&e)) handle(e);
}

// Milliseconds to the next moment the window must look without being told: the cursor's or blinking
// text's next phase, the end of a notice; -1 when nothing is timed.
int WindowFrontEnd::Impl::next_timed_change(uint64_t now_ms) const {
  uint64_t next_ms = UINT64_MAX;
  if (frame.cursor_blinks) next_ms = std::min(next_ms, (now_ms / cursor_phase_ms + 1) * cursor_phase_ms);
  if (frame.text_blinks) next_ms = std::min(next_ms, (now_ms / blink_phase_ms + 1) * blink_phase_ms);
  if (notice_until_ms != 0) next_ms = std::min(next_ms, notice_until_ms);
  if (next_ms == UINT64_MAX) return -1;
  return next_ms <= now_ms ? 0 : static_cast<int>(next_ms - now_ms);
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
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        update_shift_flags();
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
    if (!k.repeat) toggle_fullscreen();
    return;
  }
  // Desktops often keep Print Screen for themselves; F12, which no PC program here reads, also serves.
  if (sym == SDLK_PRINTSCREEN || sym == SDLK_F12) {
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

void WindowFrontEnd::Impl::toggle_fullscreen() {
  redraw = true;
  if (own_fullscreen) {
    // Back to the window's own place and size.
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed.w, windowed.h);
    SDL_SetWindowPosition(window, windowed.x, windowed.y);
    own_fullscreen = false;
    return;
  }
  const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (full || window_manager_runs()) {
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // Full screen is the window manager's to give; with none, the window itself covers the screen
  // (SDL would believe it did while the window kept its size, and draw a picture cut short).
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) return;
  SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
  SDL_GetWindowSize(window, &windowed.w, &windowed.h);
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  own_fullscreen = true;
}

// Whether a window manager runs on the window's X display (one that follows the desktop conventions
// says so on the root window). True where it cannot be told: other displays have one by design.
bool WindowFrontEnd::Impl::window_manager_runs() const {
#ifdef VELDRIX_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* d = info.info.x11.display;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &items, &after, &data) == Success &&
                     type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return found;
#else
  return true;
#endif
}

// One look at the machine: the title, and the picture drawn again if it changed.
void WindowFrontEnd::Impl::look(uint64_t now_ms) {
  update_shift_flags();
  if (const std::size_t count = machine.file_error_count(); count > file_errors_seen) {
    const std::vector<std::string> errors = machine.file_errors_from(file_errors_seen);
    file_errors_seen = count;
    if (!errors.empty()) set_notice(errors.back(), now_ms, 10000);
  }
  progress_text = DrawingProgress::describe(progress.update(machine.card.display(), machine.shift_polls.load(),
                                                            machine.waiting_for_key(), DrawingProgress::Clock::now()));
  update_title(now_ms);
  // What the picture depends on: the card's state and memory, and the two blink phases.
  const pc::DisplayState display = machine.card.display();
  const uint64_t writes = machine.video_writes();
  const bool cursor_on = cursor_phase_on(now_ms), blink_on = blink_phase_on(now_ms);
  const bool card_same = shown.valid && writes == shown.writes && same_display(display, shown.display) &&
                         (!frame.text_blinks || blink_on == shown.blink_on);
  const bool cursor_same = !frame.cursor_blinks || cursor_on == shown.cursor_on;
  if (!redraw && card_same && cursor_same) return;
  shown = Shown{true, writes, display, cursor_on, blink_on};
  Rect changed;
  // A blink of the cursor alone: its cell is all that changes.
  if (!redraw && card_same && redraw_cursor_cell(machine, cursor_on, blink_on, frame, changed)) {
    draw(changed);
    return;
  }
  render_monitor(machine, cursor_on, blink_on, next);
  const bool same_size = next.width == frame.width && next.height == frame.height;
  if (!same_size) redraw = true;
  changed = redraw ? Rect{0, 0, next.width, next.height} : changed_dots(frame, next);
  std::swap(frame, next);
  // An unchanged picture is not drawn again: the window keeps showing it.
  if (redraw || changed.w > 0) draw(changed);
}

// Paints the dots `changed` of `frame` (all of the window after a change of size), and shows them.
void WindowFrontEnd::Impl::draw(Rect changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  if (!canvas || canvas->w != surface->w || canvas->h != surface->h) {
    if (canvas) SDL_FreeSurface(canvas);
    canvas = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!canvas) return;
    redraw = true;
  }
  const Rect picture = picture_rect(canvas->w, canvas->h);
  if (!scaler.matches(frame.width, frame.height, picture)) {
    scaler.set(frame.width, frame.height, picture);
    redraw = true;
  }
  auto* pixels = static_cast<uint32_t*>(canvas->pixels);
  const int pitch = canvas->pitch / 4;
  Rect area;
  if (redraw) {
    SDL_FillRect(canvas, nullptr, 0);  // the bars beside or above the 4:3 picture
    area = Rect{0, 0, canvas->w, canvas->h};
    scaler.paint(frame, phosphor, picture, pixels, pitch);
  } else {
    area = scaler.pixels_of(changed);
    if (area.w <= 0) return;
    scaler.paint(frame, phosphor, area, pixels, pitch);
  }
  redraw = false;
  SDL_Rect r{area.x, area.y, area.w, area.h};
  SDL_BlitSurface(canvas, &r, surface, &r);
  SDL_UpdateWindowSurfaceRects(window, &r, 1);
}

void WindowFrontEnd::Impl::screenshot() {
  const uint64_t now = SDL_GetTicks64();
  // Before the first frame is drawn, what the card sends now is what the monitor shows.
  MonitorFrame now_shown;
  if (frame.dots.empty()) render_monitor(machine, cursor_phase_on(now), blink_phase_on(now), now_shown);
  std::string error;
  const std::string name = save_screenshot(frame.dots.empty() ? now_shown : frame, phosphor, shot_shape, error);
  if (name.empty()) {
    std::fprintf(stderr, "veldrix: screenshot not saved: %s\n", error.c_str());
    set_notice("screenshot not saved: " + error, now, 5000);
    return;
  }
  set_notice("saved " + name, now, 3000);
}

void WindowFrontEnd::Impl::set_notice(std::string text, uint64_t now_ms, uint64_t duration_ms) {
  notice = std::move(text);
  notice_until_ms = now_ms + duration_ms;
  update_title(now_ms);
}

void WindowFrontEnd::Impl::update_title(uint64_t now_ms) {
  if (notice_until_ms != 0 && now_ms >= notice_until_ms) {
    notice.clear();
    notice_until_ms = 0;
  }
  const std::string& shown = !notice.empty() ? notice : progress_text;
  std::string wanted = shown.empty() ? std::string(window_title) : std::string(window_title) + " - " + shown;
  if (wanted == title) return;
  title = std::move(wanted);
  SDL_SetWindowTitle(window, title.c_str());
}

}  // namespace host
