// The reader program: reads one CAD document and writes its gco block as a GCO file.
// STEP files are documents too: the document server resolves them through the STEP loader.
#include "platform/apprentice/step_document.h"
#include "platform/os/os_system.h"
#include "reader/reader_main.h"

int main(int argc, char** argv)
{
    os_keep_heap_memory();
    apprentice_set_step_loader(step_document_loader);
    return reader_main(argc, argv);
}
