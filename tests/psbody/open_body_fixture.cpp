/*
 * Supplies tests with primitive solids as entity arrays and with measures of kernel bodies. A case
 * from the table is wrapped in a temporary primitive record, from which create_psol_brep fills a
 * BrepSolid that owns the resulting array. That solid can then be opened in place by taking a face
 * out of its list. The kernel helpers work on body tags instead of these arrays and give back the
 * lists they receive. The last function runs a callback while its progress output goes to a file
 * and returns that text.
 */
#include "open_body_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/psol_records.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "platform/pskernel/pk_functions.h"
#include "prim/prim_entity_array.h"
#include "prim/psol_dispatch.h"

namespace {

const double kOpenPi = 3.14159265358979323846;

// Holds the records of one primitive together. The entry, header and sub pointers lead to members
// of the same object, so it must outlive their use, and a copy would still point into the
// original.
struct PrimitiveEntry {
    entity_header header{};
    prot rot{};
    ppipd box{};
    psol record{};
    gco_data entry{};
    explicit PrimitiveEntry(const PrimitiveCase& c)
    {
        header.type = GCO_PSOL;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        record.type = GCO_PSOL;
        entry.he_id = 41;
        entry.header = &header;
        entry.data = &record;
        if (c.kind == 0) {
            record.prim_type = PSOL_PPIPED;
            std::memcpy(box.origin, c.p1, sizeof box.origin);
            const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
            std::memcpy(box.axis1, x, sizeof x);
            std::memcpy(box.axis2, y, sizeof y);
            std::memcpy(box.axis3, z, sizeof z);
            std::memcpy(box.length, c.p2, sizeof box.length);
            record.sub = &box;
        } else {
            // Kinds other than 0 are stored directly as the primitive type, so the table's numbers
            // must match the record's own codes.
            record.prim_type = c.kind;
            std::memcpy(rot.origin, c.p1, sizeof rot.origin);
            // For the cylinder and frustum cases p2 is the far end point, not a direction: (2, 3,
            // -1) to (2, 3, 9) makes a height of 10.
            std::memcpy(rot.axis, c.p2, sizeof rot.axis);
            rot.param1 = c.v1;
            rot.param2 = c.v2;
            rot.param3 = 1.0;
            record.sub = &rot;
        }
    }
};

// For h = 2 and radii 1 and 3 this is pi * 2 * 13 / 3, about 27.23.
double frustum_volume(double h, double a, double b) { return kOpenPi * h * (a * a + a * b + b * b) / 3.0; }
// Two end discs plus the slanted side, whose slant length for h = 2 and radii 1 and 3 is sqrt(8);
// the total is about 66.96.
double frustum_area(double h, double a, double b)
{
    return kOpenPi * (a * a + b * b) + kOpenPi * (a + b) * std::sqrt(h * h + (a - b) * (a - b));
}

}  // namespace

BrepSolid::~BrepSolid() { release_prim_entity_array(items, count); }

// The expected values follow from each row's own numbers. The hollow cylinder's end points differ
// by (0, 3, 4), hence the height 5 in its formulas.
std::vector<PrimitiveCase> primitive_cases()
{
    return {
        {"box", 0, {1, 2, 3}, {10, 20, 30}, 0, 0, 6000.0, 2 * (200 + 600 + 300)},
        {"cylinder", 3, {2, 3, -1}, {2, 3, 9}, 0.0, 4.0, kOpenPi * 16 * 10, 2 * kOpenPi * 16 + 2 * kOpenPi * 4 * 10},
        {"frustum", 4, {0, 0, 0}, {0, 0, 2}, 1.0, 3.0, frustum_volume(2, 1, 3), frustum_area(2, 1, 3)},
        {"sphere", 1, {10.5, -3, 7}, {0, 0, 0}, 0, 2.5, 4.0 / 3.0 * kOpenPi * 15.625, 4 * kOpenPi * 6.25},
        {"torus", 5, {0, 0, 0}, {0, 0, 1}, 3.0, 1.0, 2 * kOpenPi * kOpenPi * 3.0, 4 * kOpenPi * kOpenPi * 3.0},
        {"hollow cylinder", 3, {-1, 5, 2}, {-1, 8, 6}, 0.75, 2.0, kOpenPi * (4 - 0.5625) * 5,
         2 * kOpenPi * (4 - 0.5625) + 2 * kOpenPi * (2 + 0.75) * 5},
    };
}

int build_primitive_brep(const PrimitiveCase& c, BrepSolid* out)
{
    gco_data block[3] = {};
    PrimitiveEntry* prim = new PrimitiveEntry(c);
    // This copies pointers into prim, so prim may be deleted only after the builder has returned.
    block[2] = prim->entry;
    int rc = create_psol_brep(block, 2, &out->items, &out->count);
    delete prim;
    // Ids are given on success only; slot 3 gets 1003, which lets a test trace a result back to
    // its slot.
    for (int i = 0; rc == 0 && i < out->count; ++i) out->items[i].he_id = 1000 + i;
    return rc;
}

// The face record stays in its slot, so no entity id shifts. The index k counts through the lists
// of all shells and must lie inside them, as it is not checked.
void open_solid_by_dropping_face(BrepSolid* solid, int k)
{
    brep* b = static_cast<brep*>(solid->items[0].data);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    // Finds the shell that owns k: with shells of 6 and 4 faces, k = 7 moves start to 6 and shell
    // to 1.
    int shell = 0, start = 0;
    while (shell < b->nshells && k >= start + b->nfaces[shell]) start += b->nfaces[shell++];
    int face_id = b->faceid[k];
    // The ids of later shells follow in the same array, so they move down as well.
    for (int i = k; i + 1 < total; ++i) b->faceid[i] = b->faceid[i + 1];
    --b->nfaces[shell];
    b->complet = 1;
    solid->items[0].header->type = GCO_BREP_OPEN;
    // The dropped face's edges now bound one face only.
    face* f = static_cast<face*>(solid->items[face_id].data);
    int uses = 0;
    for (int d = 0; d < f->ndom; ++d) uses += f->nedges[d];
    for (int u = 0; u < uses; ++u) {
        int e = f->edgeptr[u];
        // Entries without an edge, such as the degenerate ones with id 0, have nothing to update.
        if (e <= 0) continue;
        edge* ed = static_cast<edge*>(solid->items[e].data);
        // The remaining face always moves to the first place. A seam edge names the face twice and
        // is visited twice: it goes from (face, face) to (face, -1) and then to (-1, -1), its
        // count from 2 to 0.
        if (ed->faceid[0] == face_id) {
            ed->faceid[0] = ed->faceid[1];
            ed->faceid[1] = -1;
        } else if (ed->faceid[1] == face_id) {
            ed->faceid[1] = -1;
        }
        if (ed->nface > 0) --ed->nface;
    }
    f->solid = -1;
}

// The results come back as kernel lists, from which the first value is read. Both outputs stay 0
// when MASSPR fails.
void kernel_mass(int body, double* area, double* volume)
{
    int option = 14002, a = 0, v = 0, centre = 0, ifail = 0, one = 1;
    double accuracy = 0.95;
    *area = *volume = 0;
    MASSPR(&body, &option, &accuracy, &a, &v, &centre, &ifail);
    if (!ifail) {
        GTRLLI(&a, &one, &one, area, &ifail);
        GTRLLI(&v, &one, &one, volume, &ifail);
    }
    // A tag still at 0 was never filled in, so there is no list to delete.
    for (int l : {a, v, centre})
        if (l > 0) DELENT(&l, &ifail);
}

int kernel_check_faults(int body)
{
    int codes = 0, entities = 0, positions = 0, count = 0, ifail = 0, n = 0, token = 0;
    CHCKEN(&body, &n, nullptr, &token, &codes, &entities, &positions, &count, &ifail);
    for (int l : {codes, entities, positions})
        if (l > 0) DELENT(&l, &ifail);
    return ifail ? -1 : count;
}

// The result -1 also covers a failed query and an attribute without ints, so a stored -1 cannot be
// told from these.
int kernel_int_attribute(int entity, int attdef)
{
    int n = 0, *attribs = nullptr;
    if (PK_ENTITY_ask_attribs(entity, attdef, &n, &attribs) != 0 || n < 1) {
        PK_MEMORY_free(attribs);
        return -1;
    }
    int nints = 0, *ints = nullptr;
    int value = -1;
    if (PK_ATTRIB_ask_ints(attribs[0], 0, &nints, &ints) == 0 && nints > 0) value = ints[0];
    PK_MEMORY_free(ints);
    PK_MEMORY_free(attribs);
    return value;
}

int kernel_body_type(int body)
{
    int type = 0;
    return PK_BODY_ask_type(body, &type) == 0 ? type : 0;
}

int kernel_face_count(int body)
{
    int n = 0, *faces = nullptr;
    PK_BODY_ask_faces(body, &n, &faces);
    PK_MEMORY_free(faces);
    return n;
}

int kernel_square_sheet(double x, double y, double side)
{
    double o[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    int surface = 0, ifail = 0, body = 0;
    CRPLSU(o, n, &surface, &ifail);
    // The kernel works in metres: a side of 50 mm becomes .05.
    double s = side / 1000.0, x0 = x / 1000.0, y0 = y / 1000.0;
    double p[4][3] = {{x0, y0, 0}, {x0 + s, y0, 0}, {x0 + s, y0 + s, 0}, {x0, y0 + s, 0}};
    std::vector<int> curves;
    for (int i = 0; i < 4; ++i) {
        double d[3] = {p[(i + 1) % 4][0] - p[i][0], p[(i + 1) % 4][1] - p[i][1], 0};
        int line = 0, trimmed = 0;
        CRLICU(p[i], d, &line, &ifail);
        // The trim range is a length along the line, so each piece ends at the next corner.
        double t0 = 0, t1 = s;
        CRTRCU(&line, &t0, &t1, &trimmed, &ifail);
        curves.push_back(trimmed);
    }
    // The four curves make one loop list, and that list is the single item of a second list, the
    // form in which the trimming call takes its loops.
    int loop = 0, loops = 0, type = 10003, one = 1, four = 4;
    CRLIST(&type, &loop, &ifail);
    PTTGLI(&loop, &one, &four, curves.data(), &ifail);
    CRLIST(&type, &loops, &ifail);
    PTTGLI(&loops, &one, &one, &loop, &ifail);
    double etol = 1e-7;
    int flag = 0, option = 1, token = 16303, face = 0, state = 0;
    CRTSFA(&surface, &flag, &loops, &etol, &etol, &option, &token, &body, &face, &state, &ifail);
    DELENT(&loop, &ifail);
    DELENT(&loops, &ifail);
    return body;
}

std::string capture_progress(void (*body)(void*), void* data)
{
    FILE* saved = nullptr;
    char* path = nullptr;
    reset_printer_switches();
    // When the capture cannot start, the callback is not run, so an empty result does not prove
    // that it ran silently.
    if (begin_progress_capture(&saved, &path) != 0) return "";
    body(data);
    // The file is read through its path while the stream is still open, so buffered text must be
    // written out first.
    std::fflush(progress_stream);
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        // A line longer than the buffer arrives in pieces, which the appending joins again.
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) text += buf;
        std::fclose(f);
    }
    end_progress_capture_discard(saved, path);
    return text;
}
