// The reader program: reads one CAD document and writes its gco block as a GCO file.
#include "reader/reader_main.h"

int main(int argc, char** argv)
{
    return reader_main(argc, argv);
}
