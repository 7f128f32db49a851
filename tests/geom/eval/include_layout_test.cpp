// The include layout of src/geom. A header and its source count as one unit (bspline_basis.h
// and bspline_basis.cpp are "geom/eval/base/bspline_basis"); no unit may reach itself through
// a chain of includes. The evaluation library and the NURBS toolkit above it are split into
// rooms, lowest first in ROOMS: every file of either library lies in one of its rooms and no
// file includes a header of a room above its own (so the evaluation library never includes
// the toolkit). The source tree is read from QN_SOURCE_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rooms of the evaluation library, then those of the NURBS toolkit, lowest floor first.
const std::vector<std::string> ROOMS = {"geom/eval/base",      "geom/eval/ranges",
                                        "geom/eval/inversion", "geom/eval/uvspace",
                                        "geom/nurbs/base",     "geom/nurbs/conversions",
                                        "geom/nurbs/entities"};
// The libraries kept in rooms and their names in the messages.
const std::vector<std::pair<std::string, std::string>> ROOMED_LIBRARIES = {
    {"geom/eval", "the evaluation library"}, {"geom/nurbs", "the NURBS toolkit"}};

// Source file (its path below src/, e.g. "geom/eval/base/bspline_basis.cpp") -> the files
// below src/ that it includes.
using include_map = std::map<std::string, std::vector<std::string>>;

bool starts_with(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The unit of a file: its path without the extension.
std::string unit_of(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::size_t dot = file.rfind('.');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash))
               ? file
               : file.substr(0, dot);
}

// The name of the roomed library holding the file, or "".
std::string library_of(const std::string& file)
{
    for (const auto& [dir, name] : ROOMED_LIBRARIES)
        if (starts_with(file, dir + "/"))
            return name;
    return "";
}

// Index of the room holding the file, or -1.
int room_of(const std::string& file)
{
    for (std::size_t r = 0; r < ROOMS.size(); r++)
        if (starts_with(file, ROOMS[r] + "/") && file.find('/', ROOMS[r].size() + 1) == std::string::npos)
            return (int)r;
    return -1;
}

// Strongly connected groups of units with more than one member (Tarjan).
std::vector<std::vector<std::string>> unit_cycles(const std::map<std::string, std::set<std::string>>& graph)
{
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::vector<std::string>> groups;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        on_stack.insert(v);
        auto it = graph.find(v);
        if (it != graph.end())
            for (const std::string& w : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (on_stack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        if (low[v] == index[v]) {
            std::vector<std::string> group;
            std::string w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack.erase(w);
                group.push_back(w);
            } while (w != v);
            if (group.size() > 1) {
                std::sort(group.begin(), group.end());
                groups.push_back(group);
            }
        }
    };
    for (const auto& [v, targets] : graph)
        if (!index.count(v))
            visit(v);
    std::sort(groups.begin(), groups.end());
    return groups;
}

// A shortest chain of includes from the first unit of the group back to itself, inside the
// group: "a -> b -> a".
std::string cycle_text(const std::vector<std::string>& group,
                       const std::map<std::string, std::set<std::string>>& graph)
{
    const std::set<std::string> members(group.begin(), group.end());
    const std::string& start = group.front();
    std::map<std::string, std::string> came_from;
    std::queue<std::string> todo;
    todo.push(start);
    std::string last;
    while (!todo.empty() && last.empty()) {
        const std::string v = todo.front();
        todo.pop();
        for (const std::string& w : graph.at(v)) {
            if (!members.count(w))
                continue;
            if (w == start) {
                last = v;
                break;
            }
            if (!came_from.count(w)) {
                came_from[w] = v;
                todo.push(w);
            }
        }
    }
    std::vector<std::string> chain = {start};
    for (std::string v = last; v != start; v = came_from.at(v))
        chain.push_back(v);
    std::reverse(chain.begin() + 1, chain.end());
    std::string text;
    for (const std::string& v : chain)
        text += v + " -> ";
    return text + start;
}

// Every breach of the layout, one text each: files of a roomed library outside its rooms,
// includes from a lower room into a higher one, and include cycles between units.
std::vector<std::string> layout_problems(const include_map& includes)
{
    std::vector<std::string> problems;
    std::map<std::string, std::set<std::string>> graph;
    for (const auto& [file, targets] : includes) {
        const std::string unit = unit_of(file);
        graph[unit];
        const int room = room_of(file);
        const std::string library = library_of(file);
        if (!library.empty() && room < 0)
            problems.push_back(file + " lies in no room of " + library);
        for (const std::string& target : targets) {
            const int target_room = room_of(target);
            if (room >= 0 && target_room > room)
                problems.push_back(file + " includes " + target + ": " + ROOMS[room]
                                   + " lies below " + ROOMS[target_room]);
            if (unit_of(target) != unit)
                graph[unit].insert(unit_of(target));
        }
    }
    for (const auto& group : unit_cycles(graph))
        problems.push_back("include cycle: " + cycle_text(group, graph));
    return problems;
}

// The name of a quoted include on the line ("x/y.h" for `  #  include "x/y.h"`), or "" when
// the line is none.
std::string quoted_include(const std::string& line)
{
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return "";
    i = line.find_first_not_of(" \t", i + 1);
    const std::string word = "include";
    if (i == std::string::npos || line.compare(i, word.size(), word) != 0)
        return "";
    i = line.find_first_not_of(" \t", i + word.size());
    if (i == std::string::npos || line[i] != '"')
        return "";
    const std::size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// The quoted includes of every .h and .cpp file below src_root/below that name a file below
// src_root/below, resolved against src_root (the project's include root) or else against the
// including file's folder. Paths are relative to src_root, with '/'.
include_map scan_includes(const fs::path& src_root, const std::string& below)
{
    const fs::path top = src_root / below;
    include_map includes;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string file = entry.path().lexically_relative(src_root).generic_string();
        std::vector<std::string>& targets = includes[file];
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string name = quoted_include(line);
            if (name.empty())
                continue;
            fs::path target = src_root / name;
            if (!fs::exists(target))
                target = entry.path().parent_path() / name;
            if (!fs::exists(target))
                continue;
            const std::string rel = target.lexically_normal().lexically_relative(src_root).generic_string();
            if (starts_with(rel, below + "/"))
                targets.push_back(rel);
        }
    }
    return includes;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(IncludeLayout, BreachesAreFoundAndNamed)
{
    struct layout_case {
        const char* name;
        include_map includes;
        std::vector<std::string> problems;
    };
    const layout_case cases[] = {
        {"rooms used downwards only",
         {{"geom/eval/base/a.cpp", {"geom/eval/base/a.h"}},
          {"geom/eval/base/a.h", {}},
          {"geom/eval/ranges/b.cpp", {"geom/eval/ranges/b.h", "geom/eval/base/a.h"}},
          {"geom/eval/uvspace/c.cpp", {"geom/eval/base/a.h", "geom/eval/ranges/b.h"}}},
         {}},
        {"two units include each other",
         {{"geom/eval/base/a.cpp", {"geom/eval/base/a.h", "geom/eval/base/b.h"}},
          {"geom/eval/base/b.cpp", {"geom/eval/base/b.h", "geom/eval/base/a.h"}}},
         {"include cycle: geom/eval/base/a -> geom/eval/base/b -> geom/eval/base/a"}},
        {"a longer chain closes",
         {{"geom/eval/ranges/a.cpp", {"geom/eval/ranges/b.h"}},
          {"geom/eval/ranges/b.cpp", {"geom/eval/ranges/c.h"}},
          {"geom/eval/ranges/c.cpp", {"geom/eval/ranges/a.h"}},
          {"geom/eval/ranges/d.cpp", {"geom/eval/ranges/a.h"}}},
         {"include cycle: geom/eval/ranges/a -> geom/eval/ranges/b -> geom/eval/ranges/c -> "
          "geom/eval/ranges/a"}},
        {"a header and its source are one unit",
         {{"geom/eval/base/a.h", {"geom/eval/base/b.h"}},
          {"geom/eval/base/b.cpp", {"geom/eval/base/a.h"}}},
         {"include cycle: geom/eval/base/a -> geom/eval/base/b -> geom/eval/base/a"}},
        {"a lower room includes a higher one",
         {{"geom/eval/base/a.cpp", {"geom/eval/inversion/b.h"}}},
         {"geom/eval/base/a.cpp includes geom/eval/inversion/b.h: geom/eval/base lies below "
          "geom/eval/inversion"}},
        {"a file outside the rooms",
         {{"geom/eval/loose.cpp", {"geom/eval/base/a.h"}},
          {"geom/eval/base/deeper/x.h", {}}},
         {"geom/eval/base/deeper/x.h lies in no room of the evaluation library",
          "geom/eval/loose.cpp lies in no room of the evaluation library"}},
        {"another geometry library: any room may be used, cycles still count",
         {{"geom/other/p.cpp", {"geom/eval/uvspace/c.h", "geom/other/q.h"}},
          {"geom/other/q.cpp", {"geom/other/p.h"}}},
         {"include cycle: geom/other/p -> geom/other/q -> geom/other/p"}},
        {"the toolkit uses the evaluation library and its own lower rooms",
         {{"geom/nurbs/base/a.cpp", {"geom/eval/uvspace/c.h", "geom/eval/base/b.h"}},
          {"geom/nurbs/entities/d.cpp", {"geom/nurbs/base/a.h", "geom/nurbs/conversions/e.h"}}},
         {}},
        {"the evaluation library never includes the toolkit",
         {{"geom/eval/uvspace/c.cpp", {"geom/nurbs/base/a.h"}}},
         {"geom/eval/uvspace/c.cpp includes geom/nurbs/base/a.h: geom/eval/uvspace lies below "
          "geom/nurbs/base"}},
        {"a lower room of the toolkit includes a higher one; a file outside its rooms",
         {{"geom/nurbs/base/a.cpp", {"geom/nurbs/entities/d.h"}}, {"geom/nurbs/loose.cpp", {}}},
         {"geom/nurbs/base/a.cpp includes geom/nurbs/entities/d.h: geom/nurbs/base lies below "
          "geom/nurbs/entities",
          "geom/nurbs/loose.cpp lies in no room of the NURBS toolkit"}},
    };
    for (const layout_case& c : cases) {
        std::vector<std::string> found = layout_problems(c.includes);
        std::vector<std::string> expected = c.problems;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.name;
    }
}

TEST(IncludeLayout, ScanReadsQuotedIncludesBelowTheFolder)
{
    const fs::path root = fs::temp_directory_path()
        / ("include_layout_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path room = root / "geom" / "eval" / "base";
    fs::create_directories(room);
    fs::create_directories(root / "model");
    const std::pair<fs::path, const char*> files[] = {
        {room / "a.h", "#pragma once\n"},
        {room / "a.cpp", "#include \"geom/eval/base/a.h\"\n  #  include \"b.h\"\n#include <vector>\n"
                         "// #include \"geom/eval/base/c.h\"\n#include \"model/m.h\"\n"},
        {room / "b.h", "#pragma once\n"},
        {room / "b.cpp", "#include \"geom/eval/base/b.h\"\n#include \"geom/eval/base/a.h\"\n"},
        {room / "c.h", "#pragma once\n"},
        {root / "model" / "m.h", "#pragma once\n"},
    };
    for (const auto& [path, text] : files)
        std::ofstream(path) << text;

    const include_map scanned = scan_includes(root, "geom");
    const include_map expected = {
        {"geom/eval/base/a.cpp", {"geom/eval/base/a.h", "geom/eval/base/b.h"}},
        {"geom/eval/base/a.h", {}},
        {"geom/eval/base/b.cpp", {"geom/eval/base/b.h", "geom/eval/base/a.h"}},
        {"geom/eval/base/b.h", {}},
        {"geom/eval/base/c.h", {}},
    };
    EXPECT_EQ(scanned, expected);
    EXPECT_EQ(layout_problems(scanned),
              std::vector<std::string>{"include cycle: geom/eval/base/a -> geom/eval/base/b -> geom/eval/base/a"});
    fs::remove_all(root);
}

TEST(IncludeLayout, GeometrySourcesKeepTheLayout)
{
    const fs::path src_root = fs::path(QN_SOURCE_DIR) / "src";
    const include_map includes = scan_includes(src_root, "geom");
    // The scan must see the library, or an empty tree would pass.
    auto basis = includes.find("geom/eval/base/bezier_tools.cpp");
    ASSERT_NE(basis, includes.end());
    EXPECT_NE(std::find(basis->second.begin(), basis->second.end(), "geom/eval/base/bspline_basis.h"),
              basis->second.end());
    EXPECT_NE(includes.find("geom/nurbs/base/pcurve_degree_reduction.cpp"), includes.end());
    EXPECT_EQ(joined(layout_problems(includes)), "");
}

} // namespace
