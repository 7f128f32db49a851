// Program identity, run-wide names and results, and the CAD system name table.
#include "model/run_state.h"

#include "model/gco_alloc.h"
#include "model/progress_file.h"

#include <cstdlib>
#include <cstring>

char system_label[SYSTEM_LABEL_SIZE] = "";
char leg_letters[2] = {'w', 'i'};
const char* const program_version = "27.1.001";
char data_source[DATA_SOURCE_SIZE] = "INVENTOR";
const char* const source_system_name = "Inventor";
const char* const target_system_name = "JT";

char* input_file_name = nullptr;
char* output_name = nullptr;
char* source_file_name = nullptr;

int main_status = 0;
int error_count = 0;
int assembly_only = 0;

void set_program_identity()
{
    std::strncpy(system_label, "Inventor id", SYSTEM_LABEL_SIZE - 1);
    // strncpy adds no terminator when the source fills the whole count, so the last byte is set by
    // hand.
    system_label[SYSTEM_LABEL_SIZE - 1] = '\0';
    leg_letters[0] = 'w';
    leg_letters[1] = 'i';
    get_progress_file_path();
}

int set_run_name(char** name, const char* value)
{
    if (!name) return -1;
    char* copy = nullptr;
    if (value) {
        // The copy is made before the old text is freed, so a failure keeps the old name and value
        // may point into the text being replaced.
        copy = gco_strdup(value);
        if (!copy) return -1;
    }
    // The old text goes to free, so these names may hold only null or heap memory, not a literal.
    std::free(*name);
    *name = copy;
    return 0;
}

// One-character codes of the CAD systems and formats this program names.
struct Cad_System_Row {
    char code;
    const char* name;
};

static const Cad_System_Row cad_system_rows[] = {
    {'w', "Inventor"},
    {'i', "DirectModel"},
    {'a', "GCO"},
    {'6', "Parasolid"},
    {'j', "ProductView"},
};

// text must already be a terminated string, since strcat looks for its end. The longest name here
// has 11 characters, so 12 free bytes are enough; a longer row raises that.
void cad_system_name(char code, char* text)
{
    if (!text || code == '+') return;
    for (const Cad_System_Row& row : cad_system_rows) {
        if (row.code == code) {
            std::strcat(text, row.name);
            return;
        }
    }
    std::strcat(text, "Undefined");
}

void set_item_selected(const char* /*name*/, int /*flag*/) {}

void set_all_items_selected(int /*flag*/) {}
