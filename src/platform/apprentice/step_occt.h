// OpenCASCADE services shared by the STEP reader and writer of the document-server stand-in:
// a guard that keeps the toolkit's
// own transfer statistics off standard output (the reader's progress lines go there), one that
// collects its failure texts, and the
// conversion between toolkit locations and the server's 16-value occurrence matrices.
// Internal to the stand-in: only its .cpp files include it.
#pragma once

#include <Message_Gravity.hxx>
#include <Message_Printer.hxx>
#include <TopLoc_Location.hxx>

#include <string>
#include <vector>

// While alive, the toolkit's default messenger passes on only failures.
class step_quiet_messages {
 public:
  step_quiet_messages();
  ~step_quiet_messages();
  step_quiet_messages(const step_quiet_messages&) = delete;
  step_quiet_messages& operator=(const step_quiet_messages&) = delete;

 private:
  std::vector<Message_Gravity> saved_levels_;
};

// While alive, collects the texts of the failures the toolkit sends to its default messenger
// (its STEP parser tells a syntax error there, with its line, and nowhere else).
class step_failure_messages {
 public:
  step_failure_messages();
  ~step_failure_messages();
  step_failure_messages(const step_failure_messages&) = delete;
  step_failure_messages& operator=(const step_failure_messages&) = delete;
  // The first failure collected, without the stars and blanks around it; empty when none.
  std::string first() const;

 private:
  Handle(Message_Printer) printer_;
};

// While alive, LeakSanitizer (when built in) does not report what is allocated. The toolkit
// builds process-wide STEP tables on first use that it never frees, and its STEP writer loses a
// few small arrays per transfer; only those calls are wrapped.
class step_untracked_allocations {
 public:
  step_untracked_allocations();
  ~step_untracked_allocations();
  step_untracked_allocations(const step_untracked_allocations&) = delete;
  step_untracked_allocations& operator=(const step_untracked_allocations&) = delete;
};

// Registers the toolkit's STEP reader and its settings once per process (untracked, see above).
void step_init_toolkit();

// Writes a location as the server's occurrence matrix: four rows of four values in the
// column-vector convention (p' = R p + t): R(r, c) at 4r + c, t at 3, 7, 11, value 15 the
// scale 1. Translations are multiplied by cm_per_unit (the document's length unit in cm).
void step_location_to_matrix(const TopLoc_Location& location, double cm_per_unit, double matrix[16]);

