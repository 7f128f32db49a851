// The JT fuzz case: the reader from memory, and from a scratch file (memory-backed when there
// is one) the placement walk and the importer, with the toolkit started and ended per input.
#include "jt_cases.h"

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int fuzz_jt_read_case(const uint8_t* data, size_t size)
{
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/qn_fuzz_jt_" + std::to_string(getpid()) + ".jt";
    std::vector<uint8_t> bytes(data, data + size);
    JtReadFile file;
    std::string error;
    jt_read_bytes(bytes, file, &error);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (bool list : {false, true}) {
        JtPlacementWalk walk;
        jt_walk_part_placements(path, list, walk, &error);
    }
    JtkEntityFactory::init();
    JtkCADImporter* importer = JtkEntityFactory::createCADImporter();
    importer->ref();
    importer->importJt(path.c_str());
    importer->unref();
    JtkEntityFactory::fini();
    std::remove(path.c_str());
    return 0;
}
