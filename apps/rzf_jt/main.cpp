// The converter of referenced part files: translates one GCO file into its part's JT file.
#include "driver/run_sequence.h"

int main(int argc, char** argv)
{
    return rzf_jt_main(argc, argv);
}
