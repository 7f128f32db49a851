// A guard that turns the hardware faults of a call into its failure: the document server runs
// the toolkit's STEP translation under it, so that a file the toolkit cannot cope with fails
// its open instead of ending the program.
#pragma once

#include <functional>
#include <string>

// Runs `work` with the memory-fault, bus-error, arithmetic and illegal-instruction signals
// turned into a failure of the call: the toolkit's translation dereferences what damaged data
// left null and recurses as deep as the data leads it, and a document server that fails on a
// file fails the open, not the program. 0 when `work` returned, -1 with the signal's name in
// *what when a signal cut it short; what `work` had built is then abandoned, not freed (the
// toolkit's state is unknown), and must not be used. Exceptions of `work` pass through.
// Guarded calls may run on several threads at once and nest; a fault returns from the
// innermost call of its own thread. The signals' previous handlers are back in place when no
// guarded call is under way any more.
int step_run_fault_guarded(const std::function<void()>& work, std::string* what);
