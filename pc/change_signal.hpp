// What a front-end watches of the machine: the counts of the program's memory writes and shift polls,
// which the program's thread keeps and publishes in batches, and a signal that tells a sleeping
// front-end that something it may show has changed. The front-end arms the signal, then looks at the
// machine, then sleeps; the next change after arming calls the listener once, on the thread that made
// the change, after the change is stored and published.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pc {

// A count that the program's thread keeps and other threads read. The program's thread counts with
// plain arithmetic and publishes the count (a store with release) a batch at a time and whenever the
// machine tells it to; another thread sees the count last published, and with it everything the
// program's thread stored before publishing it. Batched because a drawing counts a write and a poll
// for every pixel, and where every atomic store is a full barrier (threads on WebAssembly) a store
// for every count cost more than the pixel's own work.
class SharedCount {
 public:
  static constexpr uint32_t batch = 64;

  // The program's thread: counts n more (less than a batch); true when a batch is due to be published.
  bool add(uint32_t n) {
    unpublished_ += n;
    return unpublished_ >= batch;
  }
  // True when the count had changed since it was last published.
  bool publish() {
    if (unpublished_ == 0) return false;
    shown_.store(shown_.load(std::memory_order_relaxed) + unpublished_, std::memory_order_release);
    unpublished_ = 0;
    return true;
  }
  uint64_t count() const { return shown_.load(std::memory_order_relaxed) + unpublished_; }
  void reset() {  // tests count from zero
    unpublished_ = 0;
    shown_.store(0, std::memory_order_release);
  }

  // Any thread: the count as last published.
  uint64_t shown() const { return shown_.load(std::memory_order_acquire); }

 private:
  uint32_t unpublished_ = 0;
  std::atomic<uint64_t> shown_{0};
};

class ChangeSignal {
 public:
  // The listener must be quick and must not call back into the machine (post an event, write to a
  // pipe). Set it before the program runs.
  void set_listener(std::function<void()> listener) { listener_ = std::move(listener); }
  // An exchange rather than a store: see fire().
  void arm() { armed_.exchange(true, std::memory_order_acq_rel); }

  // A count to publish with every change that is not counted itself (a register, the start of a key
  // wait) and wherever the program may go a while without a change (see publish). The machine's
  // devices name theirs as they are built.
  void publish_with_changes(SharedCount& count) { counts_.push_back(&count); }

  // A change that `count` records (a memory write, a shift poll), counted: published with the count's
  // next batch, or at once when a front-end has armed the signal. A drawing makes two for every pixel:
  // the two conditions are tested at once.
  void counted_change(SharedCount& count, uint32_t n) {
    const bool due = count.add(n);
    const bool armed = armed_.load(std::memory_order_relaxed);
    if (due | armed) [[unlikely]]
      publish_counted(count);
  }
  // Any other change: the counts published with it.
  void notify() {
    publish_counts();
    fire();
  }
  // Where the program's thread may wait or work a while without a change a front-end sees (input,
  // the clock, a file, pixels not yet computed, the program's end): publishes what the counts have
  // not yet published and, if that is anything, tells a front-end that armed the signal, so that none
  // goes on showing an older picture meanwhile.
  void publish() {
    if (publish_counts() || unannounced_) fire();
  }

 private:
  bool publish_counts() {
    bool changed = false;
    for (SharedCount* count : counts_) changed = count->publish() || changed;
    return changed;
  }
  // Out of the counted changes' own path, as fire is.
  __attribute__((noinline)) void publish_counted(SharedCount& count) {
    if (armed_.load(std::memory_order_relaxed)) {
      fire();
    } else {
      count.publish();
      unannounced_ = true;  // a front-end may have armed meanwhile, unseen by that load
    }
  }
  // Tells a front-end that armed the signal. The program's stores, then its exchange here; the
  // front-end's exchange in arm(), then its look: the two exchanges are ordered one after the other,
  // so either this one finds the signal armed, or the front-end's comes after it and its look sees
  // every store before it. With a plain load here and a store there, each thread could miss the
  // other's store (each still in its processor's store buffer), and a front-end would sleep on an
  // old picture while the program waits for a key. Out of the counted changes' own path, which a
  // drawing takes twice for every pixel.
  __attribute__((noinline)) void fire() {
    unannounced_ = false;
    if (!armed_.exchange(false, std::memory_order_acq_rel)) return;
    publish_counts();
    if (listener_) listener_();
  }

  std::function<void()> listener_;
  std::atomic<bool> armed_{false};
  // The program's thread: counts were published by a load that could miss an armed signal, not
  // yet followed by fire().
  bool unannounced_ = false;
  std::vector<SharedCount*> counts_;
};

}  // namespace pc
