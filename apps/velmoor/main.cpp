// The translator program: reads an Inventor document through the reader and writes JT.
#include "driver/run_sequence.h"
#include "platform/os/os_system.h"
#include "platform/pskernel/psk_session.h"

int main(int argc, char** argv)
{
    os_keep_heap_memory();
    psk_session_keep_at_exit();
    psk_call_log_enable(false);
    return velmoor_main(argc, argv);
}
