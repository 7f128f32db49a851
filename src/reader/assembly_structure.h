// Assembly structure: the occurrence tree of an assembly document, as the server reports it,
// turned into one detail per component document and one ditto per occurrence, placed
// relative to its parent occurrence; part details are filled by nested reads of their
// documents, merged into the caller's block.
#pragma once

#include "model/gco_block.h"

#include <string>
#include <vector>

struct IEnumUnknown;
struct inventor_access;

// One occurrence kept by the walk (depth first, parents before children).
struct occurrence_record {
    std::string name;            // display name
    std::string file;            // full file name of the component document
    double matrix[16];           // the server's transformation: rows of four, column vectors
    std::string parent_name;     // display name of the parent, "MASTER" below the top assembly
    int parent_index;            // index of the parent's record, -1 below the top assembly
    double parent_matrix[16];    // the parent's matrix (identity below the top assembly)
    attributes* properties;      // owned: the component document's properties, or null
};

// The records of one walk; frees their property lists.
struct occurrence_list {
    std::vector<occurrence_record> records;
    occurrence_list() = default;
    occurrence_list(const occurrence_list&) = delete;
    occurrence_list& operator=(const occurrence_list&) = delete;
    ~occurrence_list();
};

// Reads the structure of the assembly of `access` (document and first component definition)
// into `block`. `base_name` is handed to the nested part reads. 0 success, -1 failure,
// -2 abort (a nested read aborted).
int RD_assy_structure_INVENTOR(inventor_access* access, const char* base_name, gco_block* block);

// Fills `list` from the assembly's occurrence tree. 0, -1, or E_FAIL for the migration stop.
int dr_component_occurrences_inventor(inventor_access* access, occurrence_list* list);

// Walks one occurrence enumerator (recursively its sub-occurrences) appending records; the
// parent is the list's last record (none when the list is empty). Returns the server's result
// of the last step (1 when the enumerator is exhausted, negative on a server failure), or -1
// when a record cannot be made.
int walk_occurrences_inventor(IEnumUnknown* occurrences, const char* top_file, const char* parent_name,
                              const double parent_matrix[16], occurrence_list* list);

// The occurrence's placement in its parent's frame, in the gco matrix convention (three
// rotation rows, then the translation row): R = P3^-1 O3, t = P3^-1 (tO - tP), written
// transposed so that a point p maps to p R^T + t. 0, or -1 (out untouched) when the parent's
// 3x3 block is singular.
int relative_occurrence_transform(const double parent[16], const double occurrence[16], double out[12]);

// Detail name of a component file: the file name without its extension; ".iam" files keep
// ".iam"; a name that still ends in ".ipt" loses it.
std::string component_detail_name(const std::string& file);

// Adds MTIME (key 20010904, 'u', "MTIME", the text) to the entity: 0, or -2 when it already has
// one (unchanged), -1 when it cannot be stored.
int set_mtime_attribute(gco_data* items, int gco_id, const char* time_text);
