// Kernel bodies of B-rep solids in JT parts.
#include "jtout/geometry/jt_xt_bodies.h"

#include <cstdlib>

#include "jtout/geometry/solid_results.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/string_containers.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "platform/pskernel/psk_session.h"
#include "psbody/ps_attributes.h"
#include "brep/validate/topology_check.h"
#include "psbody/ps_open_body.h"
#include "psbody/ps_separated_faces.h"
#include "psbody/ps_solid_body.h"

namespace {

// Position of the current solid within the run, counted from 1 and never reset. The writers below
// raise it before their range test, so omitted solids are counted as well and the numbers stay
// stable.
int xt_solid_index = 0;
int xt_open_solid_index = 0;

struct state_name {
    int state;
    const char* name;
};

// Searched from the front by xt_check_state_name. The codes have gaps, 13807 for one, and a code
// not listed is printed as a bare number by the fault report.
const state_name check_state_names[] = {
    {13801, "BODY_state_inside_out"}, {13802, "BODY_state_corrupt"}, {13803, "TOPOL_state_no_geom"},
    {13804, "FACE_state_self_int"}, {13805, "GEOM_state_self_intersection"}, {13806, "GEOM_state_degenerate"},
    {13808, "ENTITY_state_invalid"}, {13810, "TOPOL_state_size_box"}, {13812, "TOPOL_state_check_fail"},
    {13816, "FACE_state_bad_face_face"}, {13817, "EDGE_state_open"}, {13818, "EDGE_state_bad_vertex"},
    {13819, "EDGE_state_reversed"}, {13820, "EDGE_state_bad_spcurve"}, {13821, "EDGE_state_vertices_touch"},
    {13822, "FACE_state_bad_vertex"}, {13823, "FACE_state_bad_edge"}, {13824, "FACE_state_bad_edge_order"},
    {13825, "FACE_state_no_vtx_at_sing"}, {13826, "FACE_state_bad_loops"}, {13827, "TOPOL_state_not_G1"},
    {13828, "REGION_state_bad_shells"}, {13829, "FACE_state_check_fail"}, {13830, "FACE_state_bad_wire_fa_ed"},
    {13831, "EDGE_state_bad_wire_ed_ed"}, {13832, "EDGE_state_bad_face_order"}, {13833, "SHELL_state_bad_topol_geom"},
    {13834, "SHELL_state_bad_sh_sh"}, {13835, "BODY_state_bad_regions"}, {13836, "BODY_state_invalid_ident"},
    {13837, "EDGE_state_open_normnal"}, {13838, "EDGE_state_bad_vertex_normnal"}, {13839, "EDGE_state_bad_sp_normnal"},
    {13840, "EDGE_state_reversed_normnal"}, {13841, "ATTDEF_state_bad_name"}, {13842, "ATTRIB_state_bad_string"},
    {13843, "ATTRIB_state_invalid_att"}, {13844, "ATTRIB_state_bad_data_len"}, {13845, "ATTRIB_state_bad_ustring"},
    {13846, "ATTRIB_state_byte_oor"}, {13847, "ATTRIB_state_empty_field"}, {13848, "ATTRIB_state_int_oor"},
    {13849, "ATTRIB_state_non_unit_vec"}, {13850, "ATTRIB_state_real_oor"}, {13851, "ATTRIB_state_short_oor"},
    {13852, "ATTRIB_state_p_vector_oor"}, {16401, "BODY_state_ok"}, {16402, "FACE_state_redundant"},
    {16403, "CURVE_state_inconsistent"}, {16405, "LOOP_state_invalid"}, {16406, "EDGE_state_bad_order"},
};

void list_body(int body)
{
    int n = 0, *faces = nullptr, *edges = nullptr;
    if (PK_BODY_ask_faces(body, &n, &faces) == 0) print_info_msg("There are %d faces in the body \n", n);
    PK_MEMORY_free(faces);
    // Cleared so that the face count cannot be carried over into the edge listing.
    n = 0;
    if (PK_BODY_ask_edges(body, &n, &edges) == 0) {
        print_info_msg("There are %d edges in the body \n", n);
        // An edge without an XT_ENTITY_ID attribute is listed with ID -1.
        for (int i = 0; i < n; ++i) print_info_msg("EDGE %d ID %d PS Tag %d\n", i, get_xt_entity_id(edges[i]), edges[i]);
    }
    PK_MEMORY_free(edges);
}

int solid_face_total(gco_data* entries, int solid_id)
{
    // The record is read as a brep without a check of the type, so the id must be that of a B-rep
    // solid. Without a header or data the total is 0; shells of 6 and 4 faces give 10.
    const brep* b = entries[solid_id].header && entries[solid_id].data ? static_cast<brep*>(entries[solid_id].data) : nullptr;
    int n = 0;
    for (int s = 0; b && s < b->nshells; ++s) n += b->nfaces[s];
    return n;
}

void add_to_part_map(int he_id, void* data)
{
    // Callback for the table's visit_row: the part index arrives through the untyped pointer,
    // which map_solid_he_ids_to_part points at its own parameter for the length of the call.
    he_id_part_map.addTo(he_id, *static_cast<int*>(data));
}

}  // namespace

const char* xt_check_state_name(int state)
{
    for (const state_name& s : check_state_names)
        if (s.state == state) return s.name;
    // Null tells the caller that the code is unknown and that it should print the number instead.
    return nullptr;
}

// The result counts ints, not bytes. It does not grow steadily: 999 faces give 20000, 1000 give
// 10000, 9999 give 99990 and 10000 give 50000. Zero faces still give 20000, so the buffer is never
// of zero length.
int xt_tag_buffer_size(int faces)
{
    if (faces < 1000) return 20000;
    if (faces < 10000) return 10 * faces;
    if (faces < 50000) return 5 * faces;
    return 2 * faces;
}

void attach_xt_body(JtkPart* part, int body)
{
    if (!part) return;
    // The first body has to be set and later ones added, so several solids can share a part
    // without replacing each other's bodies.
    if (part->numXTBodies() == 0)
        part->setXTBody(body);
    else
        part->addXTBody(body);
}

int merge_body_entities(int body)
{
    int code = 0;
    MERGEN(&body, &code);
    // Code 48 is let through without a message; any other non-zero code is reported. Neither stops
    // the writing, as the callers in this file ignore the result.
    if (code == 0)
        print_info_msg("INFO : Entities merged via MERGEN on tag %d \n", body);
    else if (code != 48)
        print_info_msg("INFO : Return code %d from MERGEN call for BODY tag %d \n", code, body);
    return code;
}

void map_solid_he_ids_to_part(gco_data* entries, int solid_id, int part_index)
{
    const ps_he_id_table_hooks& table = ps_he_id_table();
    // Both hooks must be installed; without them the mapping is skipped silently and the body is
    // still written.
    if (!table.find_row || !table.visit_row) return;
    int type = entries[solid_id].header ? entries[solid_id].header->type : 0;
    if (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN) return;
    // The row is found through the solid's he_id, and the visitor then enters what the row holds
    // into he_id_part_map under this part index. A negative row means the solid has none.
    int row = table.find_row(entries[solid_id].he_id);
    if (row < 0) return;
    table.visit_row(row, add_to_part_map, &part_index);
}

int get_xt_entity_id(int tag)
{
    // The definition is looked up by name on each call. When it does not exist, no entity can
    // carry an id, so -1 is returned at once.
    int attdef = 0;
    if (PK_ATTDEF_find("XT_ENTITY_ID", &attdef) != 0 || attdef <= 0) {
        print_error_msg("No moniker data attributes found.\n");
        return -1;
    }
    PK_ATTDEF_sf_t description{};
    if (PK_ATTDEF_ask_2(attdef, &description) != 0) {
        print_error_msg("Failed to get attribute_definiton.\n");
        return -1;
    }
    int n = 0, *attribs = nullptr;
    if (PK_ENTITY_ask_attribs(tag, attdef, &n, &attribs) != 0) {
        print_error_msg("No moniker attributes associated to face %d.\n", tag);
        return -1;
    }
    // The first integer of each attribute is taken and a later attribute replaces an earlier one.
    // With none found the result stays -1, and a failed query also resets it to -1, dropping any
    // id already read.
    int result = -1;
    for (int i = 0; i < n; ++i) {
        int def = 0;
        if (PK_ATTRIB_ask_attdef(attribs[i], &def) != 0) {
            print_error_msg("Failed to find attribute definition");
            result = -1;
            break;
        }
        int nints = 0, *ints = nullptr;
        if (PK_ATTRIB_ask_ints(attribs[i], 0, &nints, &ints) != 0) {
            print_error_msg("Failed to retrieve XT_ENTITY_ID field\n");
            PK_MEMORY_free(ints);
            result = -1;
            break;
        }
        if (nints > 0) result = ints[0];
        // Each attribute returns its own array, so it is released within the loop; the list of
        // attributes itself is released once after it.
        PK_MEMORY_free(ints);
    }
    PK_MEMORY_free(attribs);
    return result;
}

int check_xt_body(int body, int* n_faults, PK_check_fault_t** faults)
{
    // Value-initialised so that options not set below are zero. At most 10 faults are asked for,
    // so a count of 10 may mean that there are more.
    PK_BODY_check_o_t options{};
    options.o_t_version = 5;
    options.max_faults = 10;
    const int tokens[14] = {18284, 18291, 25942, 18303, 18311, 18321, 18331, 18341, 18351, 18361, 23651, 23661, 24720, 25230};
    for (int i = 0; i < 14; ++i) options.tokens[i] = tokens[i];
    // The fault array belongs to the caller, which releases it with PK_MEMORY_free as
    // print_xt_faults_titled does.
    return PK_BODY_check(body, &options, n_faults, faults);
}

static void print_xt_faults_titled(int solid_id, JtkPart* part, const char* kind)
{
    if (!part) return;
    // Goes through every body now held by the part, so when several solids share it, bodies of
    // earlier solids are checked again and listed under this solid's id.
    for (int i = 0; i < part->numXTBodies(); ++i) {
        int body = part->getXTBody(i);
        if (!body) continue;
        int n = 0;
        PK_check_fault_t* faults = nullptr;
        check_xt_body(body, &n, &faults);
        print_info_msg("****************************************************************\n");
        if (n == 0) {
            print_info_msg("Validate GCO %s %d - Checked Okay\n", kind, solid_id);
        } else {
            print_info_msg("Validate GCO %s %d - Checked %d Faults\n", kind, solid_id, n);
            for (int j = 0; j < n; ++j) {
                const PK_check_fault_t& f = faults[j];
                // Known states are printed by name, the others by their code, with the same
                // entities and location in both cases.
                if (const char* name = xt_check_state_name(f.state))
                    print_info_msg("\tFault[%d] [%s] related tokens %d %d - location %f %f %f\n", j, name, f.entity_1,
                                   f.entity_2, f.location[0], f.location[1], f.location[2]);
                else
                    print_info_msg("\tFault[%d] code %d related tokens %d %d - location %f %f %f\n", j, f.state,
                                   f.entity_1, f.entity_2, f.location[0], f.location[1], f.location[2]);
            }
        }
        // Released per body, since the next pass starts with a new array.
        PK_MEMORY_free(faults);
    }
}

void print_xt_body_faults(int solid_id, JtkPart* part) { print_xt_faults_titled(solid_id, part, "Solid"); }

void print_xt_open_body_faults(int solid_id, JtkPart* part) { print_xt_faults_titled(solid_id, part, "Open Solid"); }

// Whether the kernel can realise a body's geometry. A body it cannot realise gives no mesh in
// the JT file, so its solid is not written successfully: the record counts every face of the
// solid as failed and the run as failing.
static bool xt_body_realised(int body, int solid_id, int n_faces, b_solid_record* record)
{
    // Zero from the kernel check means the geometry can be realised, and the record and error
    // count are then left alone.
    if (psk_realise_check(body) == 0) return true;
    print_error_msg("Body %d of solid %d cannot be realised by the kernel: no mesh for it\n", body, solid_id);
    // The record may be null. Overwriting it, not adding to it, turns a solid of 10 faces into 0
    // written and 10 failed whatever was counted before.
    if (record) {
        record->success = 0;
        record->faces_written = 0;
        record->faces_failed = n_faces;
    }
    error_count = 1;
    return false;
}

void WR_Brep_to_XT(gco_data* entries, int solid_id, int* status, JtkPart* part, int part_index)
{
    *status = 1;
    // Listing is switched on by the environment variable being present, whatever its value, or by
    // a chosen print_face.
    const bool listing = std::getenv("QNL_DEBUG") != nullptr || print_face != -1;
    ++xt_solid_index;
    // With start_brep_range 3 only the third solid is written. The others return status 0, so
    // leaving them out does not count as a failure, and as the record is appended later they leave
    // none.
    if (start_brep_range > 0 && start_brep_range != xt_solid_index) {
        print_info_msg("Omit XT Brep index %d\n", xt_solid_index);
        *status = 0;
        return;
    }
    // Errors known before this solid. A success below clears error_count only when this was 0, so
    // errors raised by failed attempts on this solid are forgiven but those of earlier solids are
    // kept.
    int e0 = error_count;
    b_solid_record* record = append_b_solid_record(entries[solid_id].he_id, solid_id);
    int body = -1;
    int count = 0;
    int* tags = nullptr;
    // split_brep skips the whole-body attempt altogether, leaving body at -1. Otherwise the sewing
    // path is entered only after that attempt has failed.
    if (split_brep || create_solid_body_ps(entries, solid_id, &body) != 0) {
        // Face by face: one-face sheets sewn into as few bodies as the kernel can make.
        int faces = solid_face_total(entries, solid_id);
        tags = static_cast<int*>(std::calloc(static_cast<size_t>(xt_tag_buffer_size(faces)), sizeof(int)));
        int made = 0, failed = 0;
        if (tags) {
            // The separated-faces route needs ps_fix_osol and a topology check that returns 0. In
            // all other cases, split_brep included, the faces take the same route as an open
            // solid.
            if (!split_brep && ps_fix_osol && check_brep_topology(entries, solid_id) == 0)
                create_body_from_separated_faces(entries, solid_id, tags, &count, &made, &failed);
            else
                create_open_solid_bodies_ps(entries, solid_id, tags, &count, &made, &failed);
        }
        if (record) {
            record->faces_written += made;
            record->faces_failed += failed;
        }
    }
    // The sewn bodies are tested first: count stays 0 when the whole-body attempt succeeded, so
    // the next branch handles that single body.
    if (count > 0) {
        for (int i = 0; i < count; ++i) {
            int type = 0;
            PK_BODY_ask_type(tags[i], &type);
            // 5601 is the type handled as a solid body. Any other type means that sewing did not
            // close the solid, which counts as an error unless split_brep asked for separate
            // faces.
            if (type == 5601) {
                print_info_msg("INFO : Solid Body successfully created by Sewing\n");
                if (record) record->success = 1;
                // Clearing must come before the realise check. That check may set error_count to 1
                // and success to 0, and the reverse order would wipe out the failure.
                if (e0 == 0) error_count = 0;
                xt_body_realised(tags[i], solid_id, solid_face_total(entries, solid_id), record);
            } else if (!split_brep) {
                error_count = 1;
            }
            if (mergen) merge_body_entities(tags[i]);
            attach_xt_body(part, tags[i]);
            if (listing) list_body(tags[i]);
        }
        // Done once per solid after all its bodies are attached, since the table row belongs to
        // the solid and not to a single body.
        map_solid_he_ids_to_part(entries, solid_id, part_index);
        *status = 0;
    } else if (body > 0) {
        if (mergen) merge_body_entities(body);
        if (record) record->success = 1;
        // Same order as in the sewing branch: success is noted first, and the realise check may
        // then take it back.
        if (e0 == 0) error_count = 0;
        xt_body_realised(body, solid_id, solid_face_total(entries, solid_id), record);
        // The body is attached even when it cannot be realised; the failure shows in the record
        // and error_count, while the status still becomes 0.
        attach_xt_body(part, body);
        if (listing) list_body(body);
        map_solid_he_ids_to_part(entries, solid_id, part_index);
        *status = 0;
    } else {
        // No body: the solid is missing from the part, which is a failure of the run.
        error_count = 1;
    }
    // The pointer is still null when the whole-body attempt succeeded, which std::free accepts.
    // The array held only tags, so the attached bodies are not affected.
    std::free(tags);
    // Runs after attaching because it reads the bodies from the part and not from the tag array.
    if (validate_xt) print_xt_body_faults(solid_id, part);
}

void WR_Opensol_to_XT(gco_data* entries, int solid_id, int* status, JtkPart* part)
{
    *status = 1;
    ++xt_open_solid_index;
    // Same selection as for closed solids, but with its own counter and range, so the two kinds
    // are numbered independently.
    if (start_osolid_range > 0 && start_osolid_range != xt_open_solid_index) {
        print_info_msg("Omit XT Open Solid index %d\n", xt_open_solid_index);
        *status = 0;
        return;
    }
    const bool listing = std::getenv("QNL_DEBUG") != nullptr;
    // Raised after the range test, so omitted open solids are not among those processed.
    ++open_solids_processed;
    int faces = solid_face_total(entries, solid_id);
    int* tags = static_cast<int*>(std::calloc(static_cast<size_t>(xt_tag_buffer_size(faces)), sizeof(int)));
    // Stays 0 when the tag buffer cannot be allocated, and the solid then ends in the failure
    // branch below. The face counts go straight into the run's totals, as no per-solid record is
    // kept here.
    int count = 0;
    if (tags)
        create_open_solid_bodies_ps(entries, solid_id, tags, &count, &open_solid_faces_written, &open_solid_faces_failed);
    for (int i = 0; i < count; ++i) {
        if (mergen) merge_body_entities(tags[i]);
        // The first body goes through attach_xt_body, which sets or adds it depending on what the
        // part already holds. After that the part has a body, so the rest can simply be added.
        if (i == 0)
            attach_xt_body(part, tags[i]);
        else if (part)
            part->addXTBody(tags[i]);
        if (listing) list_body(tags[i]);
    }
    // A part that received no body is not written: the open solid failed.
    if (count > 0)
        *status = 0;
    else
        error_count = 1;
    if (validate_xt) print_xt_open_body_faults(solid_id, part);
    std::free(tags);
}
