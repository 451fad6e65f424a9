// The window's title: "VELDRIX", what the last zoom typed while its picture lasts, then a notice
// while it lasts (a screenshot saved or not, the newest file error), else the drawing's progress.
#include <utility>
#include <vector>

#include "host/window/frontend_sdl.hpp"

namespace host {

// The title follows the machine: a new file error becomes the notice, and the progress is read again.
void WindowFrontEnd::Impl::update_status(uint64_t now_ms) {
  if (const std::size_t count = machine.dos.file_error_count(); count > file_errors_seen) {
    const std::vector<std::string> errors = machine.dos.file_errors_from(file_errors_seen);
    file_errors_seen = count;
    if (!errors.empty()) set_notice(errors.back(), now_ms, 10000);
  }
  const DrawingProgress::Report report =
      progress.update(machine, machine.card.display(), DrawingProgress::Clock::now());
  progress_text = DrawingProgress::describe(report);
  look_at_zoom(report);
  update_title(now_ms);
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
  std::string wanted = window_title;
  // What the last zoom typed stays beside the progress while its picture is drawn and shown.
  for (const std::string* part : {zoom ? &zoom->label() : nullptr, &shown})
    if (part && !part->empty()) wanted += " - " + *part;
  if (wanted == title) return;
  title = std::move(wanted);
  SDL_SetWindowTitle(window, title.c_str());
}

}  // namespace host
