// Test support for the JT structure writer (see jt_structure_fixture.h).
#include "jt_structure_fixture.h"

#include "jtout/structure/assembly_prep.h"
#include "jtout/structure/entity_materials.h"
#include "jtout/structure/export_services.h"
#include "jtout/structure/geometry_writers.h"
#include "jtout/structure/invalid_solids.h"
#include "jtout/structure/jt_export_driver.h"
#include "jtout/structure/jt_export_state.h"
#include "jtout/structure/jt_node_naming.h"
#include "jtout/structure/jt_properties.h"
#include "jtout/structure/leaf_part_writer.h"
#include "jtout/structure/motion_data.h"
#include "jtout/structure/name_sanitize.h"
#include "jtout/structure/occurrence_manager.h"
#include "model/drawing_records.h"
#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/topology_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

// Builds small in-memory models, surrounds each test with a reset of process-wide state, and reads
// written results back for checking. The builder calls all go through append, whose returned index
// is what other records store to refer to an entry, so members are normally added first, then the
// detail, then the ditto; set_members can change the list afterwards. SetUp and TearDown share
// globals with the exporter, and their order follows the toolkit's lifetime.
BlockBuilder::BlockBuilder(int source_system) : block_{nullptr, 0, 0, source_system} {}

BlockBuilder::~BlockBuilder()
{
    free_gco_block(&block_);
}

int BlockBuilder::append(int type, void* data, char state, char visible)
{
    // The block starts with capacity 0, so the first append already grows it. The entry reference
    // is taken after this step because growing may replace the items array.
    if (block_.count >= block_.capacity) increase_gco_block_size(&block_, 16);
    int id = block_.count++;
    gco_data& entry = block_.items[id];
    // he_id runs one ahead of the index: the first entry has gco_id 0 and he_id 1.
    entry.he_id = id + 1;
    entry.mark = -1;
    entry.header = create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', visible, state);
    entry.data = data;
    return id;
}

void BlockBuilder::add_text(int gco_id, const char* name, const char* text, int key)
{
    add_text_attribute(block_.items, gco_id, key, name, text);
}

int BlockBuilder::design(const char* tag)
{
    int id = append(GCO_DESIGN, create_design(-1), 'n', 'y');
    // A null tag leaves the entry untagged. The tag can only follow append, because it is attached
    // by index.
    if (tag) add_tag_attribute(block_.items, id, tag);
    return id;
}

int BlockBuilder::point(double x, double y, double z, char state, char visible)
{
    return append(GCO_POINT, create_point(100, x, y, z), state, visible);
}

int BlockBuilder::view_3d(const char* name, char state)
{
    const double origin[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    return append(GCO_VIEW_3D, create_view_3d(3401, name, origin, x, y), state, 'y');
}

int BlockBuilder::detail(const char* tag, const std::vector<int>& members, char state, int type)
{
    int mode = type == GCO_GROUP ? GROUP_MEMBERS : DETAIL_MEMBERS;
    std::vector<int32_t> ids(members.begin(), members.end());
    // An empty vector may give a null data pointer, so one filler value is added. The count passed
    // below still comes from members, so the record says 0 entries.
    if (ids.empty()) ids.push_back(0);
    int id = append(type, create_detail(mode, (int)members.size(), ids.data()), state, 'y');
    if (tag) add_tag_attribute(block_.items, id, tag);
    return id;
}

// Replaces the list of an entry that must already hold a detail record, as the cast is unchecked.
// The old array is freed and the new one comes from malloc to match; it has room for at least one
// value even when members is empty.
void BlockBuilder::set_members(int detail_id, const std::vector<int>& members)
{
    ::detail* record = static_cast<::detail*>(block_.items[detail_id].data);
    std::free(record->items);
    record->num_ents = (int)members.size();
    record->items = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (members.empty() ? 1 : members.size())));
    for (size_t k = 0; k < members.size(); ++k) record->items[k] = members[k];
}

int BlockBuilder::ditto(int detail_id, const double* rotation, const double* translation, char state, double scale)
{
    // Nine rotation values come first, then the translation: ditto_at(d, 5, 6, 7) gives {1,0,0,
    // 0,1,0, 0,0,1, 5,6,7}.
    double transform[12];
    for (int k = 0; k < 9; ++k) transform[k] = rotation[k];
    for (int k = 0; k < 3; ++k) transform[9 + k] = translation[k];
    return append(GCO_DITTO, create_ditto(DITTO_TRANSFORM, detail_id, scale, transform), state, 'y');
}

int BlockBuilder::ditto_at(int detail_id, double x, double y, double z, char state)
{
    static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double translation[3] = {x, y, z};
    return ditto(detail_id, identity, translation, state);
}

int BlockBuilder::open_solid(char state)
{
    // Face and solid refer to each other, so the face is made first with solid 0 and patched once
    // the solid's index is known.
    int face_id = append(GCO_FACE, create_face(0), 'g', 'y');
    int32_t counts[1] = {1};
    int32_t faces[1] = {face_id};
    int id = append(GCO_BREP_OPEN, create_bsolid(BREP_SHELLS, 1, 1, counts, faces), state, 'y');
    // The face is looked up again through block_ because appending the solid may have moved the
    // items.
    static_cast<face*>(block_.items[face_id].data)->solid = id;
    return id;
}

void JtStructureTest::SetUp()
{
    reset_option_settings();
    reset_printer_switches();
    error_count = 0;
    main_status = 0;
    jt_warning_count = 0;
    NameSanitizeManager::release();
    reset_jt_node_naming();
    reset_view_extents_cache();
    set_jt_export_hooks(nullptr);
    // The toolkit starts last, once the state left by an earlier test is gone.
    JtkEntityFactory::init();
}

void JtStructureTest::TearDown()
{
    reset_jt_export_state();
    free_motion_list();
    reset_property_writer();
    NameSanitizeManager::release();
    reset_jt_node_naming();
    // The run-wide tables of the leaf writer hold toolkit objects: they go before the toolkit.
    clear_material_table();
    clear_invalid_solids();
    free_solid_table();
    reset_leaf_part_writer();
    Generic_GCO_Manager::release();
    set_jt_geometry_writers(nullptr);
    JtkEntityFactory::fini();
    reset_option_settings();
    error_count = 0;
    for (const fs::path& dir : dirs_) {
        // With an error code, a folder that cannot be removed does not throw out of the tear-down.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Tests may call TearDown themselves before the framework does; the emptied list leaves the
    // second call nothing to remove.
    dirs_.clear();
}

fs::path JtStructureTest::temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "qn_jts_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
    // terminating null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    EXPECT_NE(nullptr, made);
    fs::path dir = made ? made : "";
    dirs_.push_back(dir);
    return dir;
}

void use_reference_set_list(const fs::path& dir)
{
    fs::path list = dir / "refsets.txt";
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before the setting names it.
    std::ofstream(list) << "sub\nbracket\n";
    set_text_setting(&ref_set_list, list.c_str());
}

JtReadFile read_jt(const fs::path& path)
{
    JtReadFile file;
    std::string error;
    // EXPECT is used because ASSERT cannot leave a function that returns a value. After a failure
    // the test goes on with whatever the reader filled in.
    EXPECT_EQ(0, jt_read_file(path.string(), file, &error)) << path << ": " << error;
    return file;
}

std::vector<const JtReadElement*> children_of_kind(const JtReadFile& file, const JtReadElement& element,
                                                   const std::string& kind)
{
    // Only direct children are searched, and they keep their order in the file.
    std::vector<const JtReadElement*> out;
    for (const JtReadElement* child : file.children(element))
        if (child->kind == kind) out.push_back(child);
    return out;
}

std::vector<std::string> files_below(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

const JtReadElement* placed_node(const JtReadFile& file, const JtReadElement* element)
{
    // Follows one Instance step only. A null element is returned unchanged, so lookups can be
    // chained and checked once at the end.
    if (element && element->kind == "Instance") return file.byId(element->target);
    return element;
}
