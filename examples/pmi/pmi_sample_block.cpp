// The PMI sample model (see pmi_sample_block.h), built record by record.
#include "pmi_sample_block.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/assembly_records.h"
#include "model/attributes.h"
#include "model/block_growth.h"
#include "model/dimension2_records.h"
#include "model/drawing_records.h"
#include "model/entity_header.h"
#include "model/fsol_records.h"

namespace {

// Key of the attribute that lists a PMI entity a 3-D view shows.
const int kSampleViewVisiblePmiKey = 30301;
// Annotation kinds (dim_type) of the records.
const int kSampleLinearDimension = 0, kSampleNote = 9;
// Graphic pass of annotation lines.
const int kSampleLinePass = 0;
// Text heights (mm): the note's 16 characters, drawn in the stroke font, fit in its frame.
const double kSampleNoteHeight = 2.0, kSampleDimensionHeight = 3.5;

int append_sample_entry(gco_block* block, int type, void* data) {
  if (!data) return -1;
  if (block->count >= block->capacity && increase_gco_block_size(block, 8) != 0) return -1;
  const int id = block->count++;
  gco_data& entry = block->items[id];
  std::memset(&entry, 0, sizeof entry);
  entry.he_id = id + 1;
  entry.mark = -1;
  entry.header = create_entity_header(HEADER_CREATE_FIELDS, type, 0, 'm', 'y', 'y', 'n');
  entry.data = data;
  return entry.header ? id : -1;
}

// The plate: 8 corners, 6 quadrilateral facets with outward loops.
fsol* make_sample_plate() {
  fsol* plate = create_fsol(FSOL_ARRAYS, 8, 6);
  if (!plate) return nullptr;
  for (int v = 0; v < 8; ++v) {
    plate->verts[v][0] = (v & 1) ? 60.0 : 0.0;
    plate->verts[v][1] = (v & 2) ? 40.0 : 0.0;
    plate->verts[v][2] = (v & 4) ? 10.0 : 0.0;
  }
  static const int32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int f = 0; f < 6; ++f) {
    plate->facets[f].nloops = 1;
    plate->facets[f].loops = static_cast<int32_t*>(std::calloc(5, sizeof(int32_t)));
    if (!plate->facets[f].loops) {
      free_fsol(&plate);
      return nullptr;
    }
    plate->facets[f].loops[0] = 4;
    for (int k = 0; k < 4; ++k) plate->facets[f].loops[1 + k] = quads[f][k];
  }
  return plate;
}

// Fills an annotation in the plane z = 10 (the plate's top): one text string of `height` at
// `origin` (x, y) and straight lines given as x1 y1 x2 y2 in that plane. Each part is attached to the
// record as soon as it is made, so that one free releases everything. False when an
// allocation fails.
bool fill_sample_annotation(dimension2* record, int dim_type, const char* text, const double* origin, double height,
                            const std::vector<std::vector<double>>& lines) {
  record->dim_type = dim_type;
  record->text = static_cast<Gco_char_block2**>(std::calloc(1, sizeof(Gco_char_block2*)));
  if (!record->text || !(record->text[0] = create_dimension2_text(0))) return false;
  record->ntext = 1;
  Gco_char_block2* block = record->text[0];
  block->stxt = static_cast<dimension2_stxt**>(std::calloc(1, sizeof(dimension2_stxt*)));
  if (!block->stxt || !(block->stxt[0] = create_dimension2_stxt(0))) return false;
  block->nstxt = 1;
  block->origin[0] = origin[0];
  block->origin[1] = origin[1];
  block->origin[2] = 10.0;
  for (int r = 0; r < 3; ++r) block->orient[r][r] = 1.0;
  dimension2_stxt* string = block->stxt[0];
  const size_t n = std::strlen(text);
  string->nline = 1;
  string->params.height = height;
  string->params.font_id = 1;
  string->string->chars = static_cast<int32_t*>(std::calloc(n + 1, sizeof(int32_t)));
  if (!string->string->chars) return false;
  string->string->nchars = (int32_t)n;
  for (size_t i = 0; i < n; ++i) string->string->chars[i] = (unsigned char)text[i];
  record->graphics = static_cast<dimension2_graphic**>(std::calloc(lines.size() + 1, sizeof(dimension2_graphic*)));
  if (!record->graphics) return false;
  for (const std::vector<double>& line : lines) {
    auto* g = static_cast<dimension2_graphic*>(std::calloc(1, sizeof(dimension2_graphic)));
    if (!g) return false;
    record->graphics[record->ngraphics++] = g;
    g->type = kSampleLinePass;
    g->sub_type = DIM2_GRAPHIC_LINE;
    g->visible = 'y';
    // Lines are given relative to the text origin (the annotation's data origin).
    g->dim_graphics.dim_line.start[0] = line[0] - origin[0];
    g->dim_graphics.dim_line.start[1] = line[1] - origin[1];
    g->dim_graphics.dim_line.end[0] = line[2] - origin[0];
    g->dim_graphics.dim_line.end[1] = line[3] - origin[1];
  }
  return true;
}

dimension2* make_sample_annotation(int dim_type, const char* text, const double* origin, double height,
                                   const std::vector<std::vector<double>>& lines) {
  dimension2* record = create_dimension2(DIM2_CREATE_DEFAULT);
  if (record && !fill_sample_annotation(record, dim_type, text, origin, height, lines)) free_dimension2(&record);
  return record;
}

}  // namespace

int build_pmi_sample_block(gco_block* block) {
  if (!block) return -1;
  const int design_id = append_sample_entry(block, GCO_DESIGN, create_design(-1));
  if (design_id < 0 || add_tag_attribute(block->items, design_id, "pmi_plate") != 0) return -1;
  if (append_sample_entry(block, GCO_FSOL, make_sample_plate()) < 0) return -1;
  // The note: a frame around its text and a leader to the plate's corner.
  const double note_origin[2] = {10.0, 25.0};
  const int note = append_sample_entry(
      block, GCO_DIMENSION2,
      make_sample_annotation(kSampleNote, "DEBURR ALL EDGES", note_origin, kSampleNoteHeight,
                             {{8, 23, 48, 23}, {48, 23, 48, 30}, {48, 30, 8, 30}, {8, 30, 8, 23}, {48, 26, 60, 40}}));
  // The dimension of the plate's length, above its back edge.
  const double dimension_origin[2] = {28.0, 46.0};
  const int dimension = append_sample_entry(
      block, GCO_DIMENSION2,
      make_sample_annotation(kSampleLinearDimension, "60", dimension_origin, kSampleDimensionHeight,
                             {{0, 44, 60, 44}, {0, 40, 0, 46}, {60, 40, 60, 46}}));
  if (note < 0 || dimension < 0) return -1;
  const double eye[3] = {30, -100, 5}, x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 0, 1};
  const int view = append_sample_entry(block, GCO_VIEW_3D, create_view_3d(3401, "Front", eye, x_axis, y_axis));
  if (view < 0 || add_int_attribute(block->items, view, kSampleViewVisiblePmiKey, "view_visible_pmi", note) != 0)
    return -1;
  return block->count;
}
