// The translator's run header: the shared header box (model/run_header.h) titled from the
// source, the target and the program version, with the input and JT file rows.
#include "driver/run_sequence.h"

#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdlib>
#include <string>

const char* const INVENTOR_VERSION_VARIABLE = "INVENTOR_VERSION";
const char* const INVENTOR_VERSION_MISSING_TEXT = "Environment 'INVENTOR_VERSION' : should be set to 2015 or 2016\n";

void print_run_header(const char* version)
{
    std::string version_text = "R?";
    if (const char* value = std::getenv(INVENTOR_VERSION_VARIABLE))
        version_text = std::string(" ") + value;
    else
        print_screen_msg("%s", INVENTOR_VERSION_MISSING_TEXT);
    const char* labels[] = {"Inventor Part", "JT File"};
    const char* values[] = {input_file_name, output_name};
    print_header_box(source_system_name, version_text.c_str(), target_system_name, "", version, 2, labels, values);
}
