// Welds: a spot weld (dim_type 15) or line weld (26) becomes a JT weld entity with its frame,
// name, process text, directions, diameter, properties and polylines (reference lines with
// arrowheads, diameter rings, the weld path, the symbol glyph and the process text).
#pragma once

#include "model/gco_block.h"

#include <string>
#include <vector>

class Generic_Float_Buffer;
class Generic_Int_List;
class JtkHierarchy;
class JtkPMIEntity;
struct dimension2;

// The weld symbol table: glyph index of a symbol code (-1 for none), and the glyph's
// polyline ends (starting with 0) and x, y points in glyph units (the symbol circle has radius 0.5).
int get_weld_glyph_index(int code);
bool get_weld_glyph(int index, int* n_ends, const int** ends, const double** points);
bool is_side_selected_weld_symbol(int code);

// "%s-%s" of the name (text attribute 1001) and PROCESS_TYPE when both are longer than one
// character; the name alone when it is; else empty.
std::string make_weld_name(const attributes* list);
double get_weld_diameter(const attributes* list);   // DIAMETER read as a number, -1 when absent
int get_weld_kflag(const attributes* list);         // first value of KFLAG, -1 when absent
// The weld attributes as PMI properties of the entity.
void put_weld_attribute_properties(const attributes* list, JtkPMIEntity* entity);
// A ring of segments of about 1 mm around the centre: 2 n points (segment starts and ends).
int make_weld_ring_segments(double radius, const double* centre, std::vector<double>* x, std::vector<double>* y);
// Three segments (six 3-D points) of an arrowhead of length `length` (3 when not positive) at
// `base`, along axes[0] (scaled by `sign`) and spread along axes[1].
void make_weld_arrowhead(const double* base, const double axes[3][3], double sign, double length, double* out, int* count);

// The weld entity of the dimension2 `gco_id`; returns pmi_id_counter (the weld's id).
int put_pmi_weld(JtkHierarchy* part, gco_data* entries, int gco_id);
// Splices are written by no one: returns pmi_id_counter.
int put_pmi_splice(JtkHierarchy* part, gco_data* entries, const dimension2* record, const attributes* list);
