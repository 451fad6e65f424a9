#include "host/web/page_clock.hpp"

#include "host/web/page_calls.hpp"

namespace host {

// A hundredth of a second is the clock's own step: waiting that long per reading loses nothing.
pc::DosTime PageTimeOfDay::now() {
  page::sleep_ms(10);
  return page::local_time();
}

}  // namespace host
