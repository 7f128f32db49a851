// Kernel attributes of faces, edges, vertices and bodies.
#include "psbody/ps_attributes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/colours.h"
#include "model/materials.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "model/topology_records.h"
#include "platform/pskernel/ki_routines.h"
#include "psbody/ps_topology.h"

// Looks up or creates the kernel's attribute definitions and then hangs colour, translucency, id
// and moniker attributes on kernel entities from their gco entries. The tags below are the state
// shared by both halves: init_attribute_definitions_ps fills them, and attach_entity_attributes_ps
// skips a kind whose tag is 0, so the init has to run before the first entity. Both halves read
// brep_mode, which picks the name of the id attribute, so it must not change between them. Unique
// he_ids come from a table reached through installed hooks; without hooks the ids pass through as
// they are.
int ps_colour_attdef = 0;
int ps_translucency_attdef = 0;
int ps_entity_id_attdef = 0;
int ps_jt_entity_prop_attdef = 0;
int ps_body_id_attdef = 0;
int ps_guid_table_attdef = 0;
int ps_moniker_data_attdef = 0;

namespace {

// Held by value and null at the start, so a caller's hook struct need not outlive the set call;
// the functions it points to must.
ps_he_id_table_hooks he_id_hooks{};
bool qnl_debug = false;
const char* const kApplicationName = "Corvane Solutions Transfyle";

int find_attdef(const char* name, int* tag)
{
    // The kernel takes the name by length, without its terminator. The tag is cleared first
    // because callers judge success by a non-zero tag and use the ifail mainly for their messages.
    int len = static_cast<int>(std::strlen(name)), ifail = 0;
    *tag = 0;
    ENDFNM(&len, name, tag, &ifail);
    return ifail;
}

// Creates a definition of class `cls` for the owner and field types; 0 with the tag or the ifail.
int create_attdef(const char* name, int cls, std::initializer_list<int> owners, std::initializer_list<int> fields,
                  int* tag)
{
    // Zeroes mark lists that were not made, so the clean-up loop can run after a failure at any of
    // the three steps.
    int lists[3] = {0, 0, 0};
    std::vector<int> o(owners), f(fields);
    int ifail = create_int_list_ps(&cls, 1, &lists[0]);
    if (!ifail) ifail = create_int_list_ps(o.data(), static_cast<int>(o.size()), &lists[1]);
    if (!ifail) ifail = create_int_list_ps(f.data(), static_cast<int>(f.size()), &lists[2]);
    if (!ifail) {
        int len = static_cast<int>(std::strlen(name)), n = 3;
        // Keys and lists pair up by position: 14203 goes with the class, 14201 with the owner
        // types and 14202 with the field types. Reordering one array means reordering the other.
        const int keys[3] = {14203, 14201, 14202};
        CRATDF(&len, name, &n, keys, lists, tag, &ifail);
    } else {
        // Any failure in making a list is reported as -1; the kernel's own ifail comes back only
        // from CRATDF.
        ifail = -1;
    }
    for (int l : lists)
        if (l > 0) {
            // The deletion gets an ifail of its own so that it cannot overwrite the result of
            // CRATDF. The lists go whether or not the definition was made.
            int f2 = 0;
            DELENT(&l, &f2);
        }
    return ifail;
}

// Values are handed over grouped by kind, not in the definition's field order. Strings lie end to
// end in `text` with no separators, and `lengths` alone tells where one stops and the next begins.
int attach(int tag, int attdef, int nints, const int* ints, int nreals, const double* reals, int nstrings,
           const int* lengths, const char* text)
{
    int ifail = 0;
    CREATT(&tag, &attdef, &nints, ints, &nreals, reals, &nstrings, lengths, text, &ifail);
    return ifail;
}

}  // namespace

void set_ps_he_id_table_hooks(const ps_he_id_table_hooks* hooks)
{
    // A null argument puts back the state without a table.
    he_id_hooks = hooks ? *hooks : ps_he_id_table_hooks{};
}

const ps_he_id_table_hooks& ps_he_id_table()
{
    return he_id_hooks;
}

int init_attribute_definitions_ps()
{
    // The JT tag is looked up below only in brep_mode 2, so without this reset a tag from an
    // earlier run in that mode would survive into a run in another.
    ps_entity_id_attdef = 0;
    ps_jt_entity_prop_attdef = 0;
    qnl_debug = std::getenv("QNL_DEBUG") != nullptr;
    const bool xt = brep_mode == 2;
    int ifail = 0;
    // Colour and translucency definitions are only looked up, never created here. A tag found by
    // an earlier call is kept; with none found, faces simply go without the attribute.
    if (!ps_colour_attdef) {
        ifail = find_attdef("SDL/TYSA_COLOUR", &ps_colour_attdef);
        if (ifail || !ps_colour_attdef) print_error_msg("Error %d attempting to get COLOUR attribute tag\n", ifail);
    }
    if (!ps_translucency_attdef) {
        ifail = find_attdef("SDL/TYSA_TRANSLUCENCY", &ps_translucency_attdef);
        if (ifail || !ps_translucency_attdef)
            print_error_msg("Error %d attempting to get TRANSLUCENCY attribute tag\n", ifail);
    }
    const char* id_name = xt ? "XT_ENTITY_ID" : "QNL/HE_ID";
    // A failed look-up is no error yet: its ifail is kept and printed only if creating the
    // definition fails as well.
    int find_ifail = find_attdef(id_name, &ps_entity_id_attdef);
    if (ps_entity_id_attdef) {
        if (qnl_debug && xt) print_info_msg("<ATTR> - NOTE. Face/Edge XT_ENTITY_ID attributes are being stored\n");
    } else {
        // One integer field, the he_id, on faces, edges and vertices.
        int create_ifail = create_attdef(id_name, 5801, {5004, 5002, 5001}, {5901}, &ps_entity_id_attdef);
        if (create_ifail || !ps_entity_id_attdef) {
            // A zero tag is what switches this attribute off later, so a tag left by a failed
            // creation must not stay.
            ps_entity_id_attdef = 0;
            print_error_msg("Error %d attempting to get %s attribute tag\n", find_ifail, id_name);
            print_error_msg("Error %d creating attr type def for %s \n", create_ifail, id_name);
            print_error_msg("<ATTR> - NOTE. Face/Edge %s attributes will NOT be stored\n", id_name);
        }
    }
    if (xt) {
        find_ifail = find_attdef("JT_ENTITY_PROP", &ps_jt_entity_prop_attdef);
        if (ps_jt_entity_prop_attdef) {
            print_info_msg("<ATTR> - NOTE. Face/Edge JT_ENTITY_PROP attributes are being stored\n");
        } else {
            int create_ifail =
                create_attdef("JT_ENTITY_PROP", 5801, {5004, 5002, 5001}, {5901}, &ps_jt_entity_prop_attdef);
            if (create_ifail || !ps_jt_entity_prop_attdef) {
                ps_jt_entity_prop_attdef = 0;
                print_error_msg("Error %d attempting to get JT_ENTITY_PROP attribute tag\n", find_ifail);
                print_error_msg("Error %d creating attr type def for JT_ENTITY_PROP\n", create_ifail);
                print_error_msg("<ATTR> - NOTE. Face/Edge JT_ENTITY_PROP attributes will NOT be stored\n");
            }
        }
    }
    find_ifail = find_attdef("MONIKER/BODY_ID_ATTRIB", &ps_body_id_attdef);
    // Stays 0 when the definition was found, so the test below accepts both a found and a newly
    // created one.
    int create_ifail = 0;
    if (!ps_body_id_attdef)
        create_ifail = create_attdef("MONIKER/BODY_ID_ATTRIB", 5807, {5006}, {5901, 5901}, &ps_body_id_attdef);
    if (ps_body_id_attdef && !create_ifail) {
        print_info_msg("<ATTR> - NOTE. Body MONIKER/BODY_ID_ATTRIB attributes are being stored\n");
    } else {
        ps_body_id_attdef = 0;
        print_error_msg("Error %d attempting to get MONIKER/BODY_ID_ATTRIB attribute tag\n", find_ifail);
        print_error_msg("Error %d creating attr type def for MONIKER/BODY_ID_ATTRIB\n", create_ifail);
        print_error_msg("<ATTR> - NOTE. Body MONIKER/BODY_ID_ATTRIB attributes will NOT be stored\n");
    }
    find_ifail = find_attdef("MONIKER/GUID_TABLE_ATTRIB", &ps_guid_table_attdef);
    create_ifail = 0;
    if (!ps_guid_table_attdef) {
        // Two string fields and one integer; attach_entity_attributes_ps must supply exactly these
        // counts.
        create_ifail = create_attdef("MONIKER/GUID_TABLE_ATTRIB", 5806, {5006}, {5903, 5903, 5901}, &ps_guid_table_attdef);
        if (!create_ifail && ps_guid_table_attdef)
            print_info_msg("<ATTR> - NOTE. Body MONIKER/GUID_TABLE_ATTRIB attributes are being stored\n");
    }
    if (!ps_guid_table_attdef || create_ifail) {
        ps_guid_table_attdef = 0;
        print_error_msg("Error %d attempting to get MONIKER/GUID_TABLE_ATTRIB attribute tag\n", find_ifail);
        print_error_msg("Error %d creating attr type def for MONIKER/GUID_TABLE_ATTRIB\n", create_ifail);
        print_error_msg("<ATTR> - NOTE. Body MONIKER/GUID_TABLE_ATTRIB attributes will NOT be stored\n");
    }
    find_ifail = find_attdef("MONIKER/MONIKER_DATA_ATTRIB", &ps_moniker_data_attdef);
    if (!ps_moniker_data_attdef) {
        create_ifail = create_attdef("MONIKER/MONIKER_DATA_ATTRIB", 5806, {5004, 5002, 5001}, {5901, 5901, 5903},
                                     &ps_moniker_data_attdef);
        if (create_ifail || !ps_moniker_data_attdef) {
            ps_moniker_data_attdef = 0;
            print_error_msg("Error %d attempting to get MONIKER/MONIKER_DATA_ATTRIB attribute tag\n", find_ifail);
            print_error_msg("<ATTR> - NOTE. face MONIKER/MONIKER_DATA_ATTRIB attributes will NOT be stored\n");
        }
    }
    // A definition that could not be had costs only its own attribute, so the build goes on and
    // the result does not tell of it.
    return 0;
}

int find_solid_he_id_row_ps(int solid_he_id)
{
    return he_id_hooks.find_row ? he_id_hooks.find_row(solid_he_id) : -1;
}

int make_unique_he_id_ps(int type, int row, int he_id)
{
    // Vertices and other types have no entries in the table; their he_id comes back unchanged
    // after the message, so a caller can still store it.
    if (type != GCO_FACE && type != GCO_EDGE) {
        print_info_msg("ERROR Incorrect type finding unique he_id for he_id %d\n", he_id);
        return he_id;
    }
    return he_id_hooks.make_unique ? he_id_hooks.make_unique(type, row, he_id) : he_id;
}

char* create_moniker_uuid()
{
    unsigned char b[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from `got` until all 16 are there.
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            print_error_msg("ERROR : %d generating UUID for monikers\n", errno);
            return nullptr;
        }
        got += static_cast<size_t>(n);
    }
    // Six fixed bits are forced and the rest stay random: 0xa7 in byte 6 becomes 0x47, and 0xff in
    // byte 8 becomes 0xbf.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminator make 37. The memory is from malloc, so it is
    // released with free.
    char* text = static_cast<char*>(std::malloc(37));
    if (!text) return nullptr;
    std::snprintf(text, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

int attach_entity_attributes_ps(gco_data* entries, int gco_id, int tag, int row)
{
    gco_data& e = entries[gco_id];
    int type = e.header ? e.header->type : 0;
    const bool xt = brep_mode == 2;
    int last = 0;
    if (type == GCO_FACE) {
        int system = 0, value = 0;
        // Only values of colour systems 9 and 100 are unpacked as RGB; a face coloured in another
        // system gets no colour attribute. Channels are scaled from 0..255 to 0..1, so 255, 128, 0
        // is stored as 1.0, about 0.502, 0.0.
        if (ps_colour_attdef && get_colour_attribute(entries, gco_id, &system, &value) == 0 &&
            (system == 9 || system == 100)) {
            int r = 0, g = 0, b = 0;
            unpack_rgb_colour(value, &r, &g, &b);
            const double rgb[3] = {r / 255.0, g / 255.0, b / 255.0};
            last = attach(tag, ps_colour_attdef, 0, nullptr, 3, rgb, 0, nullptr, nullptr);
            if (last) {
                print_error_msg("Error %d attaching face colour attribute\n", last);
            } else if (qnl_debug) {
                print_info_msg(">> DIAGS >> Face (gco_id %d), he_id %d has colour attributes attached\n", gco_id, e.he_id);
                print_info_msg(">> DIAGS >>   RGB values %d %d %d\n", r, g, b);
                print_info_msg("                        (%f %f %f)\n", rgb[0], rgb[1], rgb[2]);
            }
        }
        double opacity = 0;
        if (ps_translucency_attdef && get_material_attribute(entries, gco_id, &opacity, 6) == 0) {
            // The kernel attribute holds the complement of the opacity: 0.75 is stored as 0.25.
            double t = 1.0 - opacity;
            last = attach(tag, ps_translucency_attdef, 0, nullptr, 1, &t, 0, nullptr, nullptr);
            if (last)
                print_error_msg("Error %d attaching face colour attribute\n", last);
            else if (qnl_debug)
                print_info_msg(">> DIAGS >> Face (gco_id %d), he_id %d has translucency (%f) attribute attached\n", gco_id,
                               e.he_id, t);
        }
    }
    if ((type == GCO_FACE || type == GCO_EDGE || type == GCO_VERTEX) && ps_entity_id_attdef) {
        // The unique id is written back into the entry before it is read, so the kernel attribute,
        // the JT property and the face moniker below all carry the same number. Vertices keep
        // their he_id, and so does everything when row is -1.
        if ((type == GCO_FACE || type == GCO_EDGE) && row >= 0) e.he_id = make_unique_he_id_ps(type, row, e.he_id);
        int id = e.he_id;
        last = attach(tag, ps_entity_id_attdef, 1, &id, 0, nullptr, 0, nullptr, nullptr);
        if (last) {
            // Ifail 357 on a vertex in brep_mode 2 is tolerated: it prints nothing and does not
            // stop the next attachment.
            if (!(type == GCO_VERTEX && last == 357 && xt))
                print_error_msg(xt ? "Error %d attaching XT_ENTITY_ID attribute\n" : "Error %d attaching QNL/HE_ID attribute\n",
                                last);
        } else if (qnl_debug) {
            print_info_msg("<ATTR> - entity (gco_id %d), he_id (%d) attribute attached to PS tag %d\n", gco_id, id, tag);
        }
        if (xt && ps_jt_entity_prop_attdef) {
            last = attach(tag, ps_jt_entity_prop_attdef, 1, &id, 0, nullptr, 0, nullptr, nullptr);
            // The same tolerated case for the second attribute: it returns 357 without a message,
            // so the caller has to expect that value for vertices.
            if (last && type == GCO_VERTEX && last == 357) return last;
            if (last)
                print_error_msg("Error %d attaching JT_ENTITY_PROP attribute\n", last);
            else if (qnl_debug)
                print_info_msg("<ATTR> - entity (gco_id %d), he_id (%d) attribute attached to PS tag %d\n", gco_id, id, tag);
        }
    }
    if (type == GCO_FACE && ps_moniker_data_attdef) {
        // The moniker is the he_id when positive, otherwise a gco id. With surface_monikers it is
        // taken from the face's surface, so faces on one surface share it: surface 40 with he_id 7
        // gives 7, with he_id 0 it gives 40. A face without data gives -1.
        int moniker = gco_id;
        if (surface_monikers) {
            face* f = static_cast<face*>(e.data);
            int s = f ? f->surfid : -1;
            moniker = s >= 0 && entries[s].he_id > 0 ? entries[s].he_id : s;
        } else if (e.he_id > 0) {
            moniker = e.he_id;
        }
        const int ints[2] = {0, moniker};
        const int lengths[1] = {0};
        last = attach(tag, ps_moniker_data_attdef, 2, ints, 0, nullptr, 1, lengths, "");
        if (last) print_error_msg("Error %d attaching face MONIKER/MONIKER_DATA_ATTRIB attribute\n", last);
        return last;
    }
    if ((type == GCO_BREP_CLOSED || type == GCO_BREP_OPEN) && ps_guid_table_attdef) {
        char* uuid = create_moniker_uuid();
        if (!uuid) return -1;
        std::string text = std::string("{") + uuid + "}" + kApplicationName;
        // The text is cut into "{uuid}", 36 + 2 = 38 characters, and the application name. The
        // length is taken from uuid, so this has to come before the free.
        const int lengths[2] = {static_cast<int>(std::strlen(uuid)) + 2, static_cast<int>(std::strlen(kApplicationName))};
        std::free(uuid);
        const int zero = 0;
        last = attach(tag, ps_guid_table_attdef, 1, &zero, 0, nullptr, 2, lengths, text.c_str());
        if (last) print_error_msg("Error %d attaching body MONIKER/GUID_TABLE_ATTRIB attribute\n", last);
        return last;
    }
    return last;
}
