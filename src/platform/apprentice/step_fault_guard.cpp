// The fault guard: signal handlers on a stack of their own that jump back to the guarded call.
#include "platform/apprentice/step_fault_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kGuardedSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
// The handler runs on a stack of its own: a stack overflow leaves none to run it on.
constexpr size_t kFaultStackBytes = 256 * 1024;

// Where a fault of this thread jumps back to: its innermost guarded call. Each thread has its
// own, so that guarded calls may run on several threads at once.
thread_local sigjmp_buf* step_fault_return = nullptr;
thread_local volatile sig_atomic_t step_fault_signal = 0;

// The handlers are process-wide: installed by the first guarded call under way and replaced by
// the previous ones when the last one returns.
std::mutex step_handler_mutex;
int step_guarded_calls = 0;
struct sigaction step_saved_actions[kGuardedSignalCount];

void step_fault_handler(int signal_number) {
  if (!step_fault_return) {
    // A thread with no guarded call under way: the signal's default action.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  step_fault_signal = signal_number;
  siglongjmp(*step_fault_return, 1);
}

// Makes `return_point` this thread's jump target (with a signal stack of its own) and the
// handlers present for the time it lives; the outer call's target comes back when it goes.
class step_fault_handlers {
 public:
  explicit step_fault_handlers(sigjmp_buf* return_point)
      : stack_(std::malloc(kFaultStackBytes)), outer_return_(step_fault_return) {
    step_fault_return = return_point;
    step_fault_signal = 0;
    stack_t own = {};
    own.ss_sp = stack_;
    own.ss_size = kFaultStackBytes;
    stack_set_ = stack_ && sigaltstack(&own, &saved_stack_) == 0;
    std::lock_guard<std::mutex> lock(step_handler_mutex);
    if (step_guarded_calls++ > 0) return;
    struct sigaction action = {};
    action.sa_handler = step_fault_handler;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kGuardedSignalCount; ++i) sigaction(kGuardedSignals[i], &action, &step_saved_actions[i]);
  }
  ~step_fault_handlers() {
    {
      std::lock_guard<std::mutex> lock(step_handler_mutex);
      if (--step_guarded_calls == 0)
        for (size_t i = 0; i < kGuardedSignalCount; ++i) sigaction(kGuardedSignals[i], &step_saved_actions[i], nullptr);
    }
    if (stack_set_) sigaltstack(&saved_stack_, nullptr);
    std::free(stack_);
    step_fault_return = outer_return_;
  }
  step_fault_handlers(const step_fault_handlers&) = delete;
  step_fault_handlers& operator=(const step_fault_handlers&) = delete;

 private:
  void* stack_;
  sigjmp_buf* outer_return_;
  bool stack_set_ = false;
  stack_t saved_stack_ = {};
};

}  // namespace

int step_run_fault_guarded(const std::function<void()>& work, std::string* what) {
  sigjmp_buf return_point;
  step_fault_handlers handlers(&return_point);
  if (sigsetjmp(return_point, 1) == 0) {
    work();
    return 0;
  }
  if (what) *what = strsignal(step_fault_signal);
  return -1;
}
