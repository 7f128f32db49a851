// What the semantic PMI fillers share: finding the entity the stroked writer made, PMI units,
// text outlines, the font name and the numeric value text of a dimension2.
#pragma once

#include "model/gco_block.h"

#include <string>

class JtkHierarchy;
class JtkPMIAnnotationBase;
class JtkPMIEntity;
class JtkPMIText;
struct dimension2;
struct Gco_char_block2;
struct attributes;
struct dimension2_stxt_params;

// The filler record: the entity being filled and the part node it belongs to.
struct pmi_filler {
    JtkPMIEntity* entity = nullptr;
    JtkHierarchy* part = nullptr;
};

// The dimension2 a semantic filler reads: that of `linked` when it is positive and differs from
// `gco_id`, else the entity's own; null when it is not a dimension2.
const dimension2* pmi_filler_record(gco_data* entries, int gco_id, int linked);
// The entity of that PMI type attached to the node last (the one the stroked writer made), or null.
JtkPMIEntity* find_pmi_entity_of_type(JtkHierarchy* part, int type);
void init_pmi_filler(pmi_filler* filler, JtkHierarchy* part, int type);

// Accountability id, decimal comma and units (1 mm, 2 inch, 0 metre) of the annotation.
void set_pmi_units(JtkPMIAnnotationBase* annotation, const dimension2* record);
// An outline of the text block's frame type added to the text (none for no frame, a negative
// type or 20 and above).
void put_pmi_text_outline(JtkPMIText* text, const Gco_char_block2* block);
// The font name of the first string of the first block, "blockfont" when there is none.
std::string get_pmi_font_name(const dimension2* record);
// The numeric value text of one block and string (negative: all of them); *numeric 1 when the
// text is a number.
std::string get_dimension2_value_text(const dimension2* record, int block_index, int string_index, int* numeric);

// JT line type of a gco line font (-1 for a font without one).
int pmi_line_type_of_font(int line_font);
// Leaders from the leader lines of the graphics: colour, end point, line and arrow style; the
// last of two or more lines is the stub of leader 0. Attachment type 8 without leaders, else 3.
void put_pmi_leaders(JtkPMIAnnotationBase* annotation, const dimension2* record);
// Text aspect, height, line and space factors, colour, thickness, justification, origin and
// direction from text block 0 and its first string (and the frame attribute 444445).
void set_pmi_text_properties(JtkPMIAnnotationBase* annotation, const dimension2* record, const attributes* list);
// Height, font, bold, space and line factors, italic, colour and aspect of text item `item`
// from a string's parameters.
void put_pmi_item_format(JtkPMIText* text, int item, const dimension2_stxt_params& p);
// A point of the text plane in model space along the block's axes (columns of its orientation).
void pmi_block_point(const Gco_char_block2* block, double a, double b, double c, double* out);
// JT line thickness of a line density: 1 normal 0, 2 heavy 1, 3 thin 2; -1 for other densities.
int pmi_line_thickness_of_density(int density);
