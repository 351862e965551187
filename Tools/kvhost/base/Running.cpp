#include "Running.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "Text.h"

namespace kvhost {

namespace {

using Clock = std::chrono::steady_clock;

// Shared with the watching thread: never freed, so that nothing it uses is
// destroyed under it as the process ends.
struct Watch {
  std::mutex mutex;
  std::vector<std::string> places;  // guarded by mutex
  bool stop = false;                // guarded by mutex
  std::condition_variable woken;
  std::thread watcher;
  std::atomic<const char*> action{nullptr};
  std::atomic<Clock::rep> since{0};
  std::atomic<std::int64_t> limit{std::chrono::milliseconds(kDefaultTimeLimit).count()};
  std::once_flag watching;
};

Watch& TheWatch() {
  static Watch* const watch = new Watch;
  return *watch;
}

std::string Describe(Watch& watch, const char* action) {
  std::string place;
  {
    const std::lock_guard<std::mutex> lock(watch.mutex);
    if (!watch.places.empty()) place = watch.places.back();
  }
  if (action == nullptr) return place;
  return place.empty() ? action : place + ": " + action;
}

// Wakes a few times within the limit and ends the process once a call has
// lasted longer; the call itself is never interrupted.
void WatchCalls() {
  Watch& watch = TheWatch();
  for (;;) {
    const std::chrono::milliseconds limit(watch.limit.load());
    const auto pause = std::clamp<std::chrono::milliseconds>(limit / 10, std::chrono::milliseconds(10),
                                                             std::chrono::milliseconds(1000));
    {
      std::unique_lock<std::mutex> lock(watch.mutex);
      if (watch.woken.wait_for(lock, limit.count() == 0 ? std::chrono::milliseconds(1000) : pause,
                               [&watch] { return watch.stop; })) {
        return;
      }
    }
    const char* action = watch.action.load();
    const Clock::rep since = watch.since.load();
    if (action == nullptr || limit.count() == 0) continue;
    const auto lasted = Clock::now() - Clock::time_point(Clock::duration(since));
    // A call that ended and another that began between the loads is not the one timed.
    if (lasted <= limit || watch.action.load() != action || watch.since.load() != since) continue;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(limit).count());
    EndProcess(ExitStatus::kTimedOut, Describe(watch, action) + " did not return within the time limit of " + seconds +
                                          " s (--time-limit); stopped, this is not a result");
  }
}

// Ends the watching thread as the process ends: under Wine a thread still
// asleep while the process exits may write an error of Wine's own.
void StopWatching() {
  Watch& watch = TheWatch();
  {
    const std::lock_guard<std::mutex> lock(watch.mutex);
    watch.stop = true;
  }
  watch.woken.notify_all();
  if (watch.watcher.joinable()) watch.watcher.join();
}

}  // namespace

void SetTimeLimit(std::chrono::milliseconds limit) { TheWatch().limit = limit.count(); }

std::chrono::milliseconds TimeLimit() { return std::chrono::milliseconds(TheWatch().limit.load()); }

Place::Place(std::string text) {
  Watch& watch = TheWatch();
  const std::lock_guard<std::mutex> lock(watch.mutex);
  watch.places.push_back(std::move(text));
}

Place::~Place() {
  Watch& watch = TheWatch();
  const std::lock_guard<std::mutex> lock(watch.mutex);
  watch.places.pop_back();
}

ModuleCall::ModuleCall(const char* action) {
  Watch& watch = TheWatch();
#if !defined(__EMSCRIPTEN__)
  // The WebAssembly build has no threads; the page that runs it has its own watch.
  std::call_once(watch.watching, [&watch] {
    watch.watcher = std::thread(WatchCalls);
    std::atexit(StopWatching);
  });
#endif
  watch.since = Clock::now().time_since_epoch().count();
  watch.action = action;
}

ModuleCall::~ModuleCall() { TheWatch().action = nullptr; }

std::string RunningNow() {
  Watch& watch = TheWatch();
  return Describe(watch, watch.action.load());
}

const char* ActionNow() { return TheWatch().action.load(); }

[[noreturn]] void EndCutShort() {
  const char* action = ActionNow();
  const std::string where = RunningNow();
  EndProcess(ExitStatus::kCutShort, action != nullptr
                                        ? where + " ended the process before the run finished; this is not a result"
                                        : (where.empty() ? "" : where + ": ") +
                                              "the process was ended before the run finished, outside any action (the "
                                              "module as it loaded or unloaded); this is not a result");
}

[[noreturn]] void EndProcess(ExitStatus status, const std::string& line) {
  std::fflush(stdout);
  const std::string text = "kvhost: " + Plain(line) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  // The watching thread ends first, unless this is it: Wine, ending a process
  // while another of its threads waits, now and then crashes or writes an
  // error of its own.
  Watch& watch = TheWatch();
  if (watch.watcher.joinable() && watch.watcher.get_id() != std::this_thread::get_id()) StopWatching();
#if defined(_WIN32)
  // Not ExitProcess: it would wait for the call that never returns and run the module's detach.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(Code(status)));
#endif
  std::_Exit(Code(status));
}

}  // namespace kvhost
