// Termination signals deferred to the job's next poll (see termination.h).
#include "termination.h"

#include <signal.h>

#include <atomic>

namespace {

// Jobs running now: several at once in a run over a collection. A lock-free
// counter, so the handler may read it.
std::atomic<int> jobsRunning{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t pendingSignal = 0;

void OnTermination(int signal) {
  if (jobsRunning.load() == 0) {  // nothing to clean up: end as if never caught
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  pendingSignal = signal;
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnTermination;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a question waiting for its answer is refused
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void SetJobRunning(bool running) {
  if (running)
    jobsRunning++;
  else
    jobsRunning--;
}

bool TerminationRequested() {
  return pendingSignal != 0;
}

void EndByTerminationSignal() {
  int signal = pendingSignal;
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  raise(signal);
}
