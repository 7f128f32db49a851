// The converter of referenced part files: translates one GCO file into its part's JT file.
#include "driver/run_sequence.h"
#include "platform/os/os_system.h"

int main(int argc, char** argv)
{
    os_keep_heap_memory();
    return rzf_jt_main(argc, argv);
}
