// occt_step_mesh <model.step>: OpenCASCADE's STEP read and mesh of one model as a program of
// its own, so that the translation benchmark can time it started as a child, start-up and
// library loading included, like velmoor. Exit code 0 when read and meshed, 1 otherwise.
#include "occt_step_mesh.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: occt_step_mesh <model.step>\n");
        return 1;
    }
    return occt_step_mesh(argv[1]) ? 0 : 1;
}
