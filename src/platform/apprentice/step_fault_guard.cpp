// The fault guard: signal handlers on a stack of their own that jump back to the guarded call.
#include "platform/apprentice/step_fault_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

const int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kGuardedSignalCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];
// The handler runs on a stack of its own: a stack overflow leaves none to run it on.
constexpr size_t kFaultStackBytes = 256 * 1024;

sigjmp_buf* step_fault_return = nullptr;
volatile sig_atomic_t step_fault_signal = 0;

void step_fault_handler(int signal_number) {
  step_fault_signal = signal_number;
  siglongjmp(*step_fault_return, 1);
}

// Installs the handler (and its stack) for the guarded signals and puts the previous ones
// back when it goes.
class step_fault_handlers {
 public:
  explicit step_fault_handlers(sigjmp_buf* return_point) : stack_(std::malloc(kFaultStackBytes)) {
    step_fault_return = return_point;
    step_fault_signal = 0;
    stack_t own = {};
    own.ss_sp = stack_;
    own.ss_size = kFaultStackBytes;
    stack_set_ = stack_ && sigaltstack(&own, &saved_stack_) == 0;
    struct sigaction action = {};
    action.sa_handler = step_fault_handler;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kGuardedSignalCount; ++i) sigaction(kGuardedSignals[i], &action, &saved_actions_[i]);
  }
  ~step_fault_handlers() {
    for (size_t i = 0; i < kGuardedSignalCount; ++i) sigaction(kGuardedSignals[i], &saved_actions_[i], nullptr);
    if (stack_set_) sigaltstack(&saved_stack_, nullptr);
    std::free(stack_);
    step_fault_return = nullptr;
  }
  step_fault_handlers(const step_fault_handlers&) = delete;
  step_fault_handlers& operator=(const step_fault_handlers&) = delete;

 private:
  void* stack_;
  bool stack_set_ = false;
  stack_t saved_stack_ = {};
  struct sigaction saved_actions_[kGuardedSignalCount];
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
