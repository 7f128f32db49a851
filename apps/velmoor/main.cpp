// The translator program: reads an Inventor document through the reader and writes JT.
#include "driver/run_sequence.h"

int main(int argc, char** argv)
{
    return velmoor_main(argc, argv);
}
