// Reading a whole GCO file into a gco block, and writing a block (or a list of entries
// forming one) as a GCO file in its text or binary form, with the writer's settings.
#pragma once

#include "gcofile/gco_file_stream.h"
#include "model/gco_block.h"

struct ogl_fsurf;

// Writer settings, read at each call of put_gco_file.
extern int gco_units_code;          // 0: current units_factor; 1, 2, 3: mm, inch, m first
extern int gco_facet_output;        // non-zero: write the facet section
extern int gco_write_debug_level;   // from PUTGCODEBUG above 20000; traces of the drawing body

// Loads the GCO file at `path` into the empty `block` and replaces units_factor by the
// file's. Returns the entity count n when every entity was read, -1 otherwise (reported).
// The block belongs to the caller whatever the result (free it with free_gco_block);
// after a failure it holds the entries read so far, every other entry dead (he_id -1).
// A block whose references are unsound (see check_gco_block_references) fails the read
// whole: every entry stays as read.
int read_gco_file(const char* path, gco_block* block);

// The reference check of a block read from a file, entries 0 .. count - 1: every id a record
// holds names an entry of the block (negative ids only where the field allows "none"; never
// for an edge's curve, a face's surface or a composite curve's members) of a
// type the field allows (a solid's faces are faces, a face's loop uses edges or vertices, an
// edge's faces and vertices faces and vertices, a vertex's edges edges, a ditto's detail a
// detail or group), and no detail, group or ditto contains itself. Each fault is reported
// ("Error for gco id %d - %s entity: ..."); 0 when sound, -1 otherwise.
int check_gco_block_references(gco_data* items, int count);

// Writes entries 0 .. count - 1 of `items` to a new file at `path`, mode 1 text and any
// other value binary. 0 on success, -1 on failure (error_count raised). The entries stay
// the caller's; an entry without header gets one, an unsupported type is written as type 0.
int put_gco_file(const char* path, int mode, gco_data* items, int count);

// 1 when the entry's type has a body writer (or is a redundant vertex or edge of type 0),
// 0 otherwise; unsupported types are reported with "Unsupported entity id %d - %s\n".
int check_gco_entity_supported(gco_data* items, int index);

// The closing report of a write: console lines in viewer mode, else the result footer.
void report_gco_write_result(const char* path, int status, int processed, int omitted);

// One facet block of the facet section while *status is 0; nothing for a null block.
void put_facet_block(gco_file_stream* stream, const ogl_fsurf* block, int* status);

// The facet generator's two entries, installed by the library that facets surfaces: the
// first numbers the facetted surfaces of the entries (into their marks) and returns their
// count; the second fills 2 x that many blocks (mode 1: fine and coarse per surface).
typedef int (*gco_count_fsurfs_fn)(gco_data* items, int count);
typedef int (*gco_fill_fsurfs_fn)(gco_data* items, int count, int mode, ogl_fsurf** blocks, int nblocks);
void set_gco_facet_generator(gco_count_fsurfs_fn count_fn, gco_fill_fsurfs_fn fill_fn);

// Builds the facet blocks of the section: marks set to -1, surfaces counted and 2k blocks
// made and filled. 0 with *blocks (owned by the caller, freed with free_facet_blocks) and
// *number, or -1 (reported) with *number 0.
int make_facet_blocks(gco_data* items, int count, ogl_fsurf*** blocks, int* number);
void free_facet_blocks(ogl_fsurf** blocks, int number);

// Reader helpers.
int set_design_cad_source(gco_data* design, int32_t* source_system);
int get_design_system_code(gco_data* items, int count, int* code);
// `text` must hold 64 characters.
void cad_system_label(char code, int underscore, char* text);
void convert_fsol_polygons(gco_data* items, int count);
// The same pass after a read, with what the reader gathered: the first design entry
// (`design_id`, -1 when none was read) and the entries' types (types[i] the type entry i's
// header holds, 0 without header); the search meets only the facetted solids.
void convert_read_fsol_polygons(gco_data* items, int count, int32_t design_id, const int8_t* types);
