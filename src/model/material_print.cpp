// Structure print of a material record: the GCO file reader prints each material it reads.
#include "model/material_print.h"

#include "model/materials.h"
#include "model/message_printers.h"

namespace {

// Each label is built from the list name and the array index, so with list "render" and i = 2 the
// type line starts "rd->render[2]->type". The list text must therefore match the member name in
// the material record.
void print_parameters(const char* list, material_parameter* const* parameters, int count)
{
    // A null array prints nothing, whatever the count says. A null entry is skipped but still uses
    // up its index, so later labels keep their true array positions.
    for (int i = 0; parameters && i < count; ++i) {
        const material_parameter* p = parameters[i];
        if (!p) continue;
        print_info_msg("<char>         rd->%s[%d]->unknown = %c\n", list, i, p->unknown);
        print_info_msg("<int>          rd->%s[%d]->type = %d\n", list, i, p->type);
        print_info_msg("<char*>        rd->%s[%d]->ctype = %s\n", list, i, p->ctype ? p->ctype : "");
        print_info_msg("<char>         rd->%s[%d]->format = %c\n", list, i, p->format);
        print_info_msg("<short>        rd->%s[%d]->numitems = %d\n", list, i, p->numitems);
        // A parameter can carry a count without any slots, so item is tested as well as numitems;
        // the count line above still shows the stored number.
        for (int k = 0; p->item && k < p->numitems; ++k) {
            const attribute_value& v = p->item[k];
            // The format decides which member of the slot is read, and must be the one the slot
            // was filled under. A format outside these six prints no value lines.
            switch (p->format) {
                case 'c': print_info_msg("<char>         rd->%s[%d]->item[%d].char_value = %c\n", list, i, k, v.c); break;
                case 's': print_info_msg("<short>        rd->%s[%d]->item[%d].short_value = %d\n", list, i, k, v.s); break;
                case 'i': print_info_msg("<int>          rd->%s[%d]->item[%d].int_value = %d\n", list, i, k, v.i); break;
                case 'f':
                    print_info_msg("<float>        rd->%s[%d]->item[%d].float_value = %g\n", list, i, k,
                                   static_cast<double>(v.f));
                    break;
                case 'd': print_info_msg("<double>       rd->%s[%d]->item[%d].double_value = %g\n", list, i, k, v.d); break;
                case 't':
                    print_info_msg("<char*>        rd->%s[%d]->item[%d].text_value = %s\n", list, i, k, v.t ? v.t : "");
                    break;
                default: break;
            }
        }
    }
}

}  // namespace

void print_gco_material(const material* rd)
{
    if (!rd) return;
    print_info_msg("----------- GCO MATERIAL OBJECT STRUCTURE ------------\n");
    print_info_msg("<char*>        rd->name = %s\n", rd->name ? rd->name : "");
    print_info_msg("<char*>        rd->family = %s\n", rd->family ? rd->family : "");
    print_info_msg("<short>        rd->type = %d\n", rd->type);
    print_info_msg("<int>          rd->num_analysis_parameters = %d\n", rd->num_analysis_parameters);
    // The count line comes from the record alone, so it may be followed by no parameter lines.
    print_parameters("analysis", rd->analysis, rd->num_analysis_parameters);
    print_info_msg("<int>          rd->num_render_parameters = %d\n", rd->num_render_parameters);
    print_parameters("render", rd->render, rd->num_render_parameters);
    print_info_msg("---------------------- END ---------------------------\n");
}
