// jt_summary: what a translation wrote. Reads every JT file given (or every ".jt" file below
// a folder given) with the project's JT reader and prints, per file and in total, the number
// of parts, instances, part placements and triangles. A file's part placements are the part
// uses a JT reader composes from it, through the files it references; the total counts them
// from the files no other file given references, so that it is the number of parts placed in
// the assembly. Exit code 0 when every file could be read, else 1.
#include "platform/jtk/reader/jt_placements.h"
#include "platform/jtk/reader/jt_reader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Jt_Counts {
    long parts = 0;
    long instances = 0;
    long placements = 0;
    long triangles = 0;
};

// The JT files a command-line word stands for: the file itself, or every ".jt" file below
// the folder, sorted.
static std::vector<fs::path> jt_files_of(const fs::path& word)
{
    std::vector<fs::path> files;
    std::error_code error;
    if (fs::is_directory(word, error)) {
        for (fs::recursive_directory_iterator it(word, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error) && it->path().extension() == ".jt") files.push_back(it->path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(word);
    }
    return files;
}

static Jt_Counts count_file(const JtReadFile& file)
{
    Jt_Counts counts;
    for (const JtReadElement& element : file.elements) {
        if (element.kind == "Part") counts.parts++;
        if (element.kind == "Instance") counts.instances++;
        if (element.has_mesh) counts.triangles += element.mesh.numTriangles();
    }
    return counts;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: jt_summary <jt file or folder>...\n");
        return 2;
    }
    Jt_Counts total;
    int n_files = 0, failed = 0;
    std::vector<std::pair<std::string, long>> placements_of;  // file (normal form), its placements
    std::set<std::string> referenced;
    for (int i = 1; i < argc; i++) {
        std::vector<fs::path> files = jt_files_of(argv[i]);
        if (files.empty()) std::printf("  %s: no JT files\n", argv[i]);
        for (const fs::path& path : files) {
            JtReadFile file;
            std::string error;
            if (jt_read_file(path.string(), file, &error) != 0) {
                std::printf("  %s: unreadable (%s)\n", path.c_str(), error.c_str());
                failed++;
                continue;
            }
            Jt_Counts counts = count_file(file);
            JtPlacementWalk walk;
            if (jt_walk_part_placements(path.string(), false, walk, &error) != 0) {
                std::printf("  %s: part placements not composed (%s)\n", path.c_str(), error.c_str());
                failed++;
            }
            counts.placements = walk.n_placements;
            for (size_t k = 1; k < walk.files.size(); k++) referenced.insert(walk.files[k]);
            placements_of.emplace_back(path.lexically_normal().string(), counts.placements);
            std::printf("  %s: %ld parts, %ld instances, %ld part placements, %ld triangles\n", path.c_str(),
                        counts.parts, counts.instances, counts.placements, counts.triangles);
            total.parts += counts.parts;
            total.instances += counts.instances;
            total.triangles += counts.triangles;
            n_files++;
        }
    }
    for (const auto& file : placements_of)
        if (!referenced.count(file.first)) total.placements += file.second;
    std::printf("  Total: %d JT files, %ld parts, %ld instances, %ld part placements, %ld triangles\n", n_files,
                total.parts, total.instances, total.placements, total.triangles);
    return failed ? 1 : 0;
}
