// OpenCASCADE services shared by the STEP reader and writer: quiet transfers, locations as
// occurrence matrices.
#include "platform/apprentice/step_occt.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <TCollection_AsciiString.hxx>
#include <Standard_Failure.hxx>
#include <STEPControl_Controller.hxx>
#include <gp_Trsf.hxx>

#if defined(__SANITIZE_ADDRESS__)
#define QN_STEP_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through `__has_feature`, GCC through the macro above; the test is
// nested because a preprocessor without `__has_feature` could not parse it in one condition.
#define QN_STEP_LSAN 1
#endif
#endif
#ifdef QN_STEP_LSAN
#include <sanitizer/lsan_interface.h>
#endif

step_untracked_allocations::step_untracked_allocations() {
#ifdef QN_STEP_LSAN
  // Disabling counts per thread, so guards may nest, but each must end on the thread that made it.
  __lsan_disable();
#endif
}

step_untracked_allocations::~step_untracked_allocations() {
#ifdef QN_STEP_LSAN
  __lsan_enable();
#endif
}

step_quiet_messages::step_quiet_messages() {
  const Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->Printers();
  for (Message_SequenceOfPrinters::Iterator it(printers); it.More(); it.Next()) {
    // Levels are saved in list order, without the printer they belong to; the destructor pairs
    // them by position, so no printer may be removed in between.
    saved_levels_.push_back(it.Value()->GetTraceLevel());
    it.Value()->SetTraceLevel(Message_Fail);
  }
}

step_quiet_messages::~step_quiet_messages() {
  const Message_SequenceOfPrinters& printers = Message::DefaultMessenger()->Printers();
  size_t i = 0;
  // A printer appended since has no saved level; the bound on `i` leaves it as it is.
  for (Message_SequenceOfPrinters::Iterator it(printers); it.More() && i < saved_levels_.size(); it.Next())
    it.Value()->SetTraceLevel(saved_levels_[i++]);
}

namespace {

// A printer of the default messenger that keeps the failure texts it is given.
class step_failure_printer : public Message_Printer {
 public:
  mutable std::vector<std::string> failures;   // send is const in the toolkit's interface

 protected:
  void send(const TCollection_AsciiString& text, const Message_Gravity gravity) const override {
    if (gravity < Message_Fail) return;
    std::string line = text.ToCString();
    // Strips the decoration around a message: "*** bad file ***" has first = 4 and last = 11,
    // which keeps the 8 characters "bad file". A text of nothing but decoration is dropped.
    const size_t first = line.find_first_not_of("* \t\r\n");
    const size_t last = line.find_last_not_of("* \t\r\n");
    if (first == std::string::npos) return;
    failures.push_back(line.substr(first, last + 1 - first));
  }
};

}  // namespace

step_failure_messages::step_failure_messages() : printer_(new step_failure_printer()) {
  printer_->SetTraceLevel(Message_Fail);
  Message::DefaultMessenger()->AddPrinter(printer_);
}

// The messenger holds its own handle, so without this the printer would go on collecting after
// this object is gone.
step_failure_messages::~step_failure_messages() { Message::DefaultMessenger()->RemovePrinter(printer_); }

std::string step_failure_messages::first() const {
  // The cast holds because the constructor puts only a step_failure_printer in `printer_`.
  const auto* printer = static_cast<const step_failure_printer*>(printer_.get());
  return printer->failures.empty() ? std::string() : printer->failures.front();
}

void step_init_toolkit() {
  step_untracked_allocations untracked;
  STEPControl_Controller::Init();
}

void step_location_to_matrix(const TopLoc_Location& location, double cm_per_unit, double matrix[16]) {
  const gp_Trsf trsf = location.Transformation();
  // gp_Trsf::Value includes the scale factor in the 3x3 block, as the server's matrix does.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) matrix[4 * r + c] = trsf.Value(r + 1, c + 1);
    // Row-major, so the translation lands in elements 3, 7 and 11. Only it carries a length: 10
    // units at 0.1 cm each give 1.0.
    matrix[4 * r + 3] = trsf.Value(r + 1, 4) * cm_per_unit;
  }
  matrix[12] = matrix[13] = matrix[14] = 0.0;
  matrix[15] = 1.0;
}
