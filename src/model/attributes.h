// Attribute lists of the gco entries: builders and editors of a list, searches, typed
// adders and getters of one attribute of an entity, and the attribute dump.
// Keys 1 (bit string: bit count in slot 0, owned byte array in slot 1) and 2 (eight mixed
// values) have fixed layouts whatever their value type says; every routine here treats
// them by their key.
#pragma once

#include "model/gco_block.h"

#include <cstddef>

enum {
    ATTR_KEY_BIT_STRING = 1,
    ATTR_KEY_FIXED_RECORD = 2,
    ATTR_KEY_TAG = 1001,
    ATTR_KEY_COLOUR = 1002,
    ATTR_KEY_MPARTNAME = 21001,
    ATTR_KEY_REFASSYNAME = 21002,
    ATTR_KEY_EXTENT_EXCLUDE = 30318,
    ATTR_KEY_CGR_FLAG = 46238,
    ATTR_KEY_TEXTURE_UV = 46239,
    ATTR_KEY_NUM_ALLOC = 50704,
    ATTR_KEY_MPROPS = 80001,
    ATTR_KEY_EIGHT_REALS = 444445
};

// Create modes of an attribute list.
enum {
    ATTR_CREATE_VARARGS = 1900,  // count, then per attribute: key, flag, name, type, n, n values
    ATTR_CREATE_COPY = 1901,     // count, array of attributes (deep copy)
    ATTR_CREATE_ARRAYS = 1902    // count, then per attribute: key, flag, name, type, n, value array
};

// Number of bytes of a key-1 bit string of nbits bits.
int attribute_bit_bytes(int nbits);

// New attribute list (mode 0 or -1: empty; 1900, 1901, 1902 as above). Null on an unknown mode
// (error 2) or an allocation failure (error 6, partial list released). Names are cut to 79
// characters; null names and null texts become empty texts; "f" values are stored as floats.
attributes* create_attributes(int mode, ...);

// Frees the list at *address with every value it owns and sets *address to null. Error 1 when
// the list check fails (nothing freed).
void free_attributes(attributes** address);

// Frees one attribute's owned values and its values array (the record itself stays).
// Error 1 for a null attribute.
void free_attribute(attribute* attr);

// Deep copy of the list at *address; an empty list for an empty source; null with error 1
// when the source fails the check or the copy fails.
attributes* copy_attributes(attributes** address);

// Edits the list at *address in place and returns the list pointer it then holds.
// Modes: '=' (attributes** other: replace by a copy), 'c' (attributes** other: append deep
// copies), 'e' (attribute* one: append a deep copy), 'g' (int key: remove every attribute
// with the key). Unknown mode: error 3.
attributes* modify_attributes(attributes** address, int mode, ...);

// Merges `list` into the entry's attributes ('=' when it has none, 'c' otherwise). 0 when the
// entry then has a list, else -1. The caller keeps its list.
int add_attributes_to_entity(gco_data* items, int gco_id, attributes* list);

// Appends to *target every attribute of *source whose key and name no attribute held by the
// target before the call has. 0, or -1 (error 1 on a failed check, 6 on allocation failure).
int merge_attributes(attributes** target, attributes** source);

// Removes the attribute at `position` of the entry's list. 0, or -1 when out of range.
int delete_attribute(gco_data* items, int gco_id, int position);

// Makes room for n values of the attribute at `position`, whose value type must be
// `value_type`. The old values are released (texts freed), new slots start zero; nvalues is
// left for the caller. 0 when it already had room or on success; -1 otherwise.
int resize_attribute_values(gco_data* items, int gco_id, int position, int n, char value_type);

// Makes the "t" attribute at `position` hold exactly the n texts (copied). 0 or -1.
int set_text_attribute_values(gco_data* items, int gco_id, int position, int n, const char* const* texts);

// Key, value type and value count of the attribute at `position`. 0, or -1.
int get_entity_attribute_entry(gco_data* items, int gco_id, int position, int* key, char* value_type, int* count);

// Makes the attribute at `position` (value type "d") hold the n doubles. 0, or -1.
int set_entity_attribute_doubles(gco_data* items, int gco_id, int position, int n, const double* values);

// Position of the first attribute with the key; 0, or -1 when there is none.
int find_attribute(gco_data* items, int gco_id, int key, int* position);
// Next attribute with the key after *position (from 0 when *position is negative); 0, or -1.
int find_next_attribute(gco_data* items, int gco_id, int key, int* position);

// Typed adders: each appends one attribute (flag "u" unless given) to the entity. 0, or -1.
// The _k_u forms accept only the flags ATTR_KNOWN and ATTR_UNKNOWN.
int add_text_attribute(gco_data* items, int gco_id, int key, const char* name, const char* text);
int add_int_attribute(gco_data* items, int gco_id, int key, const char* name, int value);
int add_double_attribute(gco_data* items, int gco_id, int key, const char* name, double value);
int add_int_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, int value, char flag);
int add_text_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, const char* text, char flag);
int add_int_arr_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, int n, const int* values,
                              char flag);
int add_double_arr_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, int n,
                                 const double* values, char flag);
int add_double_attribute_k_u(gco_data* items, int gco_id, int key, const char* name, double value, char flag);
// Appends key, ATTR_UNKNOWN, name, "d" x n. 0, or -1 when the list cannot be built or merged.
int add_double_array_attribute(gco_data* items, int gco_id, int key, const char* name, int n, const double* values);

// TAG (1001) and MPARTNAME (21001): 0, or -2 when the entity has any attribute with the key.
int add_tag_attribute(gco_data* items, int gco_id, const char* text);
int add_mpartname_attribute(gco_data* items, int gco_id, const char* text);

// NUM_ALLOC (50704): overwrites value 0 of the first one, else adds it. 0, or -1 on failure.
int set_num_alloc_attribute(gco_data* items, int gco_id, int n);
// Value 0 of the first NUM_ALLOC attribute into *n (0 when absent). 0 when found, else -1.
int get_num_alloc_attribute(gco_data* items, int gco_id, int* n);

// MPROPS (80001): overwrites the first n doubles of a fitting attribute, else replaces it. 0 or -1.
int set_mprops_attribute(gco_data* items, int gco_id, const double* values, int n);
// The first five MPROPS values of a solid (types 26, 27, 28, 30, 47). 0, or -1.
int get_mprops_attribute(gco_data* items, int gco_id, double* values);

// Array getters: up to *n values of the attribute at `position` (texts as new copies the caller
// frees). When *n covers the attribute, *n becomes nvalues and the result is 0; when it is
// smaller, *n values are copied and the result is -1. -1 for a wrong type or position.
int get_int_attribute_values(gco_data* items, int gco_id, int position, int* n, int* values);
int get_double_attribute_values(gco_data* items, int gco_id, int position, int* n, double* values);
int get_text_attribute_values(gco_data* items, int gco_id, int position, int* n, char** values);

// Value 0 of the first "t" attribute with key 1001 (21002) copied into buffer (at most
// buffer_size - 1 characters, always terminated). 0, or -1 with the buffer untouched.
int get_tag_attribute(gco_data* items, int gco_id, char* buffer, size_t buffer_size);
int get_refassyname_attribute(gco_data* items, int gco_id, char* buffer, size_t buffer_size);
// New copies (caller frees) of the TAG text, the first MPARTNAME text, the first "t" value
// with the key; null when absent.
char* dup_tag_attribute(gco_data* items, int gco_id);
char* get_external_reference_attr(gco_data* items, int gco_id);
char* get_text_attribute_copy(gco_data* items, int gco_id, int key);

// The eight doubles of the first "d" attribute with key 444445 that has exactly eight. 1 when
// copied, 0 otherwise.
int get_attribute_444445_values(attributes* list, double* values);

// Facet layout of a facetted solid: 2 TEXTURE_UV, 1 CGR_FLAG "CGR", else 0.
int get_fsol_data_layout(gco_data* entry);

// Dumps one attribute through print_info_msg, each line starting with prefix.
void print_attributes(attribute* attr, const char* prefix);
