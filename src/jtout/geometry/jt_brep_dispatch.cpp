// Solids as JT B-rep regions: one JtkShell per shell of the solid, one JtkFace per face that
// can be written (faces that fail are left out of their shell), the debug brep range, the
// regrouping of listed faces into one region, and the entity type names of the dispatch.
#include "jtout/geometry/jt_brep_writer.h"

#include "brep/validate/brep_preparation.h"
#include "jtout/geometry/selection_set_members.h"
#include "model/gco_entries.h"
#include "model/colours.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/jtk/jtk_brep.h"
#include "platform/jtk/jtk_factory.h"

// Counts calls of WR_Brep_to_JT made while both range limits are set. With limits 2 and 3 the
// first solid is omitted, the next two are written and later ones are omitted.
int brep_range_count = 0;

namespace {

struct type_name {
    int type;
    const char* name;
};

// The names carry their own spaces because they are printed in the middle of a continued message
// line. A code that is not listed here prints as unknown, together with its number.
const type_name GCO_TYPE_NAMES[] = {
    {1, " Point "},        {2, " Conic "},     {3, " String "},    {4, " Text "},     {6, " Pcurve "},
    {7, " Psurface "},     {8, " Tcylinder "}, {9, " Srevolution "}, {10, " Rsurface "}, {11, " Dimension "},
    {13, " Design "},      {14, " Drawing "},  {15, " View "},     {22, " Plane "},   {23, " Vertex "},
    {24, " Edge "},        {25, " Face "},     {26, " Brepsol "},  {27, " Opensol "}, {28, " Fcetsol "},
    {29, " Primsol "},     {30, " CSGsol "},   {31, " Cylinder "}, {32, " Cone "},    {33, " Sphere "},
    {34, " Torus "},
};

}  // namespace

void print_gco_type_name(const gco_data* entry)
{
    // An entry that is null or has no header is looked up as GCO_NONE instead of being read.
    const int type = entry && entry->header ? entry->header->type : (int)GCO_NONE;
    for (const type_name& t : GCO_TYPE_NAMES)
        if (t.type == type) {
            print_continue_msg("%s", t.name);
            return;
        }
    print_continue_msg(" Unknown GCO Type %d ", type);
}

JtkRegion* WR_Brep_to_JT(gco_data* entries, int gco_id, int* status, JtkRegion* region, int part_index)
{
    if (status) *status = 0;
    // A negative value in either limit turns the range off, and then the solids are not counted.
    if (start_brep_range >= 0 && end_brep_range >= 0) {
        ++brep_range_count;
        if (brep_range_count < start_brep_range || brep_range_count > end_brep_range) {
            print_debug_msg("DEBUG OPTION OMIT BREP RANGE %d - %d [%d]  GCO ID %d\n", start_brep_range, end_brep_range,
                            brep_range_count, gco_id);
            // Null is returned even when the caller passed a region; that region is left untouched
            // and still belongs to the caller.
            return nullptr;
        }
    }
    if (split_face) {
        int replaced = 0, count = jt_entry_count(entries), capacity = 0;
        gco_data* work = nullptr;
        // prepare_brep needs the number of entries in use. For an array that jt_entry_count does
        // not know the count is -1, so preparation is treated as failed and the solid is written
        // unsplit with a warning.
        const int prepared = count > 0 ? prepare_brep(entries, gco_id, &replaced, &work, &count, &capacity) : -1;
        if (prepared != 0) {
            print_warn_msg("Brep split failed for solid [%d]\n", gco_id);
            ++jt_warning_count;
        } else if (replaced && work) {
            print_debug_msg("Brep [%d] was successfully split\n", gco_id);
            // The prepared solid sits at entry 0 of the work array, so gco_id must not be used
            // with it.
            JtkRegion* written = WR_Brep_shells_to_JT(work, 0, region, part_index);
            // The work array is wrapped in a block so that free_gco_block can release it, which
            // must wait until the shells have been written from it.
            gco_block prepared_block = {work, count, capacity, -1};
            free_gco_block(&prepared_block);
            return written;
        } else if (replaced) {
            print_warn_msg("Brep split required, but failed for solid [%d]\n", gco_id);
            ++jt_warning_count;
        }
    }
    // Reached when splitting is off, was not needed or failed, so a failed split still gives a
    // region made from the original faces.
    return WR_Brep_shells_to_JT(entries, gco_id, region, part_index);
}

JtkRegion* WR_Brep_shells_to_JT(gco_data* entries, int gco_id, JtkRegion* region, int part_index)
{
    const int type = entries[gco_id].header ? entries[gco_id].header->type : (int)GCO_NONE;
    const brep* solid = (const brep*)entries[gco_id].data;
    if (!solid || (type != GCO_BREP_CLOSED && type != GCO_BREP_OPEN)) {
        print_error_msg("GCO Entity %d is not a B-rep solid\n", gco_id);
        // Hands back the caller's region unchanged, which is null if none was given.
        return region;
    }
    int colour_system = -1, colour_value = 0;
    // System -1 with value 0 stands for no colour on the solid; the pair is passed on to each
    // face.
    if (get_colour_attribute(entries, gco_id, &colour_system, &colour_value) != 0) {
        colour_system = -1;
        colour_value = 0;
    }
    print_debug_msg("Processing Brep GCO Id %d\n", gco_id);
    if (!region) region = JtkEntityFactory::createRegion(-1);
    if (!region) return nullptr;
    // faceid is one flat list for all shells, so this index is not reset between them. With 6 and
    // 2 faces, the second shell starts at faceid[6].
    int face_at = 0;
    for (int s = 0; s < solid->nshells; ++s) {
        JtkShell* shell = JtkEntityFactory::createShell(-1);
        // The shell joins the region before its faces are written, so it stays there even if none
        // of them can be.
        if (shell) region->addShell(shell);
        for (int i = 0; i < solid->nfaces[s]; ++i, ++face_at) {
            JtkFace* jt_face = WR_Face_to_JT(entries, solid->faceid[face_at], colour_system, colour_value, part_index, 0);
            // The loop header still advances face_at here, which keeps later faces matched to
            // their shells.
            if (!jt_face) continue;
            if (shell)
                shell->addFace(jt_face);
            else
                abandon_jt_entity(jt_face);
        }
    }
    add_entity_to_selection_sets(entries[gco_id].attributes, entries[gco_id].he_id, JT_SET_MEMBER_SOLID, part_index);
    print_debug_msg("Completed Brep GCO Id %d\n", gco_id);
    return region;
}

JtkRegion* create_region_from_faces(gco_data* entries, int colour_system, int colour_value, const int* face_ids,
                                    int count, int part_index)
{
    JtkRegion* region = JtkEntityFactory::createRegion(-1);
    JtkShell* shell = JtkEntityFactory::createShell(-1);
    if (!region || !shell) {
        // Either one may have been made without the other; abandon_jt_entity ignores the null one.
        abandon_jt_entity(region);
        abandon_jt_entity(shell);
        return nullptr;
    }
    region->addShell(shell);
    int added = 0;
    for (int i = 0; i < count; ++i) {
        JtkFace* jt_face = WR_Face_to_JT(entries, face_ids[i], colour_system, colour_value, part_index, 0);
        if (jt_face && shell->addFace(jt_face)) ++added;
    }
    // A region without faces is not handed out, so a caller that gets a region knows at least one
    // face was added.
    if (added == 0) {
        abandon_jt_entity(region);
        return nullptr;
    }
    return region;
}
