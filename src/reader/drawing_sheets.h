// Drawing sheets: each sheet of a drawing document exported as a DWF file named from the base
// path, and recorded as one drawing entity with its paper size, orientation and length units.
#pragma once

#include "model/gco_block.h"

#include <string>
#include <vector>

struct inventor_access;

// Sheets read from a drawing, in order. The accessors answer the "empty" values (null name,
// -1 codes, 0.0 sizes) for an index out of range. Custom sizes are kept in single precision.
struct drawing_sheet_list {
    struct sheet {
        std::string name;
        int orientation;
        int paper_size;
        int length_units;
        float height;
        float width;
    };
    std::vector<sheet> sheets;

    // Ignored for a null name.
    void add(const char* name, int orientation, int paper_size, int length_units, double height, double width);
    int count() const { return static_cast<int>(sheets.size()); }
    const char* name(int i) const;
    int orientation(int i) const;
    int paper_size(int i) const;
    int length_units(int i) const;
    double height(int i) const;
    double width(int i) const;
};

// DRG codes of the server's enumeration values.
int map_length_units(int server_value);
int map_paper_orientation(int server_value);
int map_paper_size(int server_value);

// Exports every sheet of the drawing of `access` to "<base_name>_<i>.dwf" and lists it.
// Always 0; missing interfaces or data leave the list short.
int RD_drawing_INVENTOR(inventor_access* access, const char* base_name, drawing_sheet_list* sheets);

// DRG integer (22000, 22001, 22003, 22004, 22005, 22008) and real (22006, 22007) attributes:
// 0 stored, -1 refused (other key, paper size above 11, orientation above 1) or not stored.
int set_drawing_int_attribute(gco_data* items, int gco_id, int key, int value);
int set_drawing_real_attribute(gco_data* items, int gco_id, int key, double value);

// One drawing entity per listed sheet appended to the block. 0, or -1 when the block cannot
// grow (nothing appended).
int add_drawing_sheet_entities(gco_block* block, const drawing_sheet_list* sheets);
