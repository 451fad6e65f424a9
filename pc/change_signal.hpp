// Tells a sleeping front-end that something it may show has changed. The front-end arms it, then looks
// at the machine, then sleeps; the next change after arming calls the listener once, on the thread that
// made the change, after the change is stored.
#pragma once

#include <atomic>
#include <functional>

namespace pc {

class ChangeSignal {
 public:
  // The listener must be quick and must not call back into the machine (post an event, write to a
  // pipe). Set it before the program runs.
  void set_listener(std::function<void()> listener) { listener_ = std::move(listener); }
  void arm() { armed_.store(true, std::memory_order_release); }
  void notify() {
    if (armed_.load(std::memory_order_relaxed)) [[unlikely]]
      fire();
  }

 private:
  // Out of notify's own path, which a drawing takes for every pixel.
  __attribute__((noinline)) void fire() {
    if (armed_.exchange(false) && listener_) listener_();
  }

  std::function<void()> listener_;
  std::atomic<bool> armed_{false};
};

}  // namespace pc
