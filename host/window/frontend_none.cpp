// The window front-end of a build without SDL2: there is never a window.
#include "host/window/frontend.hpp"

namespace host {

struct WindowFrontEnd::Impl {};

WindowFrontEnd::WindowFrontEnd(pc::Machine&, const DrawingTimer*, const DrawingRecord*) {}
WindowFrontEnd::~WindowFrontEnd() = default;
bool WindowFrontEnd::start() { return false; }
void WindowFrontEnd::run(const std::atomic<bool>&) {}
void WindowFrontEnd::finish() {}
void WindowFrontEnd::wake() {}
void WindowFrontEnd::set_display_lost_action(std::function<void()>) {}
bool WindowFrontEnd::display_lost() const { return false; }
int WindowFrontEnd::quit_signal() const { return 0; }

}  // namespace host
