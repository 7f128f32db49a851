// Sheet bodies from surfaces.
#include "psbody/ps_sheet_body.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/gco_entries.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "psbody/ps_attributes.h"
#include "psbody/ps_geometry.h"
#include "psbody/ps_issues.h"
#include "psbody/ps_solid_body.h"

namespace {
// Turns one free surface entity into a kernel sheet body and marks bodies with moniker attributes.
// The builder makes the kernel surface from a private copy of the entry, passes it to CRBYGE,
// checks the body with CHCKEN when ps_check is set, and copies the entity's attributes to it when
// brep_mode is 2. Once CRBYGE has been called, the return value is that of the moniker step, so
// failures of the surface, the body or the check show up in error_count instead. The attribute
// definitions have to be set up first, because the moniker step does nothing while
// ps_moniker_data_attdef is 0.
const char* const kSheetApplicationName = "Corvane Solutions Transfyle";
}

int attach_body_moniker_attributes_ps(int body)
{
    if (!ps_moniker_data_attdef) return 0;
    int nshells = 0, *shells = nullptr;
    if (PK_BODY_ask_shells(body, &nshells, &shells) != 0) {
        print_info_msg("Failed to retrieve shells for body %d.\n", body);
        return -1;
    }
    for (int s = 0; s < nshells; ++s) {
        int nfaces = 0, *faces = nullptr, *orientations = nullptr;
        if (PK_SHELL_ask_oriented_faces(shells[s], &nfaces, &faces, &orientations) != 0) {
            print_info_msg("Failed to retrieve faces for for shell %d in body %d.\n", shells[s], body);
            PK_MEMORY_free(shells);
            return -1;
        }
        for (int f = 0; f < nfaces; ++f) {
            int face = faces[f], two = 2, none = 0, one = 1, ifail = 0;
            const int ints[2] = {0, face};
            const int lengths[1] = {0};
            CREATT(&face, &ps_moniker_data_attdef, &two, ints, &none, nullptr, &one, lengths, "", &ifail);
            // A face that refuses the attribute is reported and the loop goes on; the result of
            // the function does not reflect it.
            if (ifail) print_error_msg("Error %d attaching face MONIKER/MONIKER_DATA_ATTRIB attribute\n", ifail);
        }
        PK_MEMORY_free(faces);
        PK_MEMORY_free(orientations);
    }
    PK_MEMORY_free(shells);
    char* uuid = create_moniker_uuid();
    if (!uuid) return -1;
    std::string text = std::string("{") + uuid + "}" + kSheetApplicationName;
    // The two strings lie back to back in text with no separator, so these lengths are what tells
    // them apart. The 2 stands for the braces: a uuid of 36 characters gives a first length of 38.
    const int lengths[2] = {static_cast<int>(std::strlen(uuid)) + 2, static_cast<int>(std::strlen(kSheetApplicationName))};
    std::free(uuid);
    int one = 1, none = 0, two = 2, ifail = 0;
    const int zero = 0;
    int tag = body;
    CREATT(&tag, &ps_guid_table_attdef, &one, &zero, &none, nullptr, &two, lengths, text.c_str(), &ifail);
    if (ifail) {
        print_error_msg("Error %d attaching body MONIKER/GUID_TABLE_ATTRIB attribute\n", ifail);
        return ifail;
    }
    return 0;
}

int attach_sheet_body_attributes_ps(int body, gco_data* entries, int gco_id)
{
    int cls = 5004, list = 0, n = 0, ifail = 0;
    IDCOEN(&body, &cls, &list, &n, &ifail);
    if (ifail) {
        print_error_msg("  Error %d in idcoen call for faces\n", ifail);
        if (progress_stream) std::fflush(progress_stream);
    } else {
        std::vector<int> faces(static_cast<size_t>(n > 0 ? n : 0));
        int start = 1;
        if (n > 0) GTTGLI(&list, &start, &n, faces.data(), &ifail);
        if (!ifail)
            for (int face : faces) attach_entity_attributes_ps(entries, gco_id, face, -1);
    }
    // The list is a kernel entity of its own and would stay in the session, so it is deleted even
    // when reading it failed.
    if (list > 0) {
        int f = 0;
        DELENT(&list, &f);
    }
    return attach_entity_attributes_ps(entries, gco_id, body, -1);
}

int create_sheet_body_from_surface(gco_data* entries, int gco_id, int* body)
{
    if (!ps_colour_attdef) init_attribute_definitions_ps();
    gco_data& e = entries[gco_id];
    // *body is not written on this path; the caller has to zero it beforehand to see that no sheet
    // was made.
    if (e.header && e.header->type == GCO_PLANE) return 0;
    // The creators may change the record they are given: they work on a copy of the entry.
    gco_data copy = e;
    void* record_copy = copy_entity_record(e.header ? e.header->type : 0, &e.data);
    copy.data = record_copy;
    char name[10] = "";
    int surface = 0;
    if (!record_copy || create_surface_ps(&copy, name, &surface) != 0) {
        print_error_msg("Error in creation of surface id %d\n", gco_id);
        error_count = 1;
    } else {
        log_gco_tag_map_ps(gco_id, e.he_id, surface, 0, name);
    }
    if (record_copy) {
        // The struct copy still shares attributes and relations with the caller's entry. They are
        // cleared in the temporary so that free_entity_data cannot reach them through it.
        gco_data tmp[1] = {copy};
        tmp[0].attributes = nullptr;
        tmp[0].relations = nullptr;
        free_entity_data(tmp, 0);
    }
    int none = 0, ifail = 0;
    CRBYGE(&surface, &none, nullptr, body, &ifail);
    if (ifail) {
        print_error_msg("Error %d in creating body from surface id %d\n", ifail, gco_id);
        error_count = 1;
        return attach_body_moniker_attributes_ps(*body);
    }
    if (ps_check) {
        int codes = 0, ents = 0, positions = 0, count = 0, n = 0, token = 0;
        CHCKEN(body, &n, nullptr, &token, &codes, &ents, &positions, &count, &ifail);
        if (count >= 1) {
            std::vector<int> c(static_cast<size_t>(count));
            int one = 1, f = 0;
            GTINLI(&codes, &one, &count, c.data(), &f);
            if (count == 1)
                print_error_msg("Sheet body creation - CHCKEN error %d\n", c[0]);
            else
                print_error_msg("Sheet body creation - CHCKEN gives %d errors \n", count);
            error_count = 1;
        }
        for (int l : {codes, ents, positions})
            if (l > 0) {
                int f = 0;
                DELENT(&l, &f);
            }
        if (count >= 1) return attach_body_moniker_attributes_ps(*body);
    }
    // This comes after the check, so a body with faults has already returned above without the
    // entity's attributes.
    if (brep_mode == 2 && *body != 0) attach_sheet_body_attributes_ps(*body, entries, gco_id);
    return attach_body_moniker_attributes_ps(*body);
}
