// Document properties: every property of every property set of a document becomes one
// attribute (key 0, the property's name, a value type chosen by the value's variant type).
#pragma once

#include "model/gco_block.h"

struct IDispatch;

// Path of the property listing written when QNC_DEBUG is set: "/tmp/proplist.txt" (tests
// point it elsewhere).
extern const char* property_list_debug_path;

// Reads the properties of `document` (its IRxApprenticeServerDocument interface) into
// *list, which should be null on entry; the caller owns and frees the list. 0: *list holds
// every attribute made, or stays null when none was made. -1: the property sets cannot be
// had (a read warning is counted). -2: a set cannot report its size (*list is freed and
// null). Failed calls of the number of sets, a set's display name or a property's name raise
// com_error, as the server's wrappers do (*list is freed first).
int read_document_properties(IDispatch* document, attributes** list);
