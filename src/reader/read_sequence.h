// The reader's read sequence: one CAD document, opened through the document server, turned
// into the entities of a gco block. The top-level call (from the program's read-and-write
// driver) initialises COM, creates the server and reads the document named on the command
// line; the assembly reader calls it again, nested, for every component document, each into
// a fresh block that it merges. Also the access record of one open document and the steps of
// the sequence, each of which names itself in its failure line ("System error - <step>").
#pragma once

#include "model/gco_block.h"

#include <cstdint>

struct IUnknown;
struct IDispatch;

// Results of the read sequence.
enum {
    RD_OK = 0,
    RD_FAILED = -1,
    RD_ABORTED = -2,          // document not opened (access step), or a fatal structure/body failure
    RD_UNKNOWN_TYPE = -3,
    RD_NEEDS_MIGRATION = -4
};

// Document types as the sequence uses them.
enum { RD_DOCUMENT_PART = 0, RD_DOCUMENT_ASSEMBLY = 1, RD_DOCUMENT_DRAWING = 2 };

// Server interfaces of one open document, all null when created. The slots from the body
// enumerator on belong to the body reader. release_inventor_access releases every slot but
// the server's, the document last.
struct inventor_access {
    IUnknown* server;               // copy of the process's server pointer (not released)
    IUnknown* document;             // IApprenticeDocument
    IUnknown* definitions;          // enumerator of component definitions
    IUnknown* definition;           // IComponentDefinition: the first one
    IUnknown* body_enumerator;
    IUnknown* body;
    IUnknown* shell_enumerator;
    IUnknown* shell;
    IUnknown* face_enumerator;
    IUnknown* edge_enumerator;
    IUnknown* edge_use_enumerator;
    IUnknown* loop_enumerator;
    IUnknown* face;
    IUnknown* edge;
    IUnknown* loop;
};

// Reads the document at `document_path` into `block` (appending at its count). `base_name` is
// the base path of drawing-sheet exports, handed on to nested reads; `top_level` is 1 for the
// driver's call, 0 for a nested one. Returns RD_OK or one of the failure results above, after
// an ERROR line naming the failed step. Entities already made stay in the block on failure.
// A failed server call made through a raising wrapper throws com_error
// ("platform/apprentice/com_runtime.h"), which only the read driver catches.
// Slot 0 of a read document is always its DESIGN entity (id 0).
int RD_read_INVENTOR(const char* document_path, gco_block* block, const char* base_name, int top_level);

// CoInitialize: 0, or -1 (after CoUninitialize) when it fails.
int RD_initilaise_INVENTOR();

// Creates the server (create flag 1, or when none exists yet), applies the `project` file,
// opens the document, refuses one that needs migration, classifies it and reads its
// properties. On success (0) *access holds a new record (the caller releases it), *properties
// the property list (null when none or switched off; the caller frees it) and *document_type
// RD_DOCUMENT_*. On failure *access and *properties are left as they were: -1 general,
// -2 not opened, -3 type not recognised, -4 needs migration.
int TD_access_database_INVENTOR(const char* document_path, inventor_access** access, struct attributes** properties,
                                int* document_type, int create_server);

// Fetches the document's first component definition into access->definition: 0, or -1.
int RD_first_component_INVENTOR(inventor_access* access);

// CoUninitialize; always 0.
int RD_close_INVENTOR();

// Releases every interface of the record but the server's (the document last), clears the
// slots and frees the record. Null allowed. Always 0.
int release_inventor_access(inventor_access* access);

// Makes slot 0 of `items` the DESIGN entity of the document: header type 13 ('m', 'y', 'y',
// 'n'), design record named by the path, code 20, both dates the file's modification time
// (0 when the file has no status), units 10.0. 0, or -1 when the header or the record cannot
// be made (slot 0 is then left empty).
int create_top_design_entity(gco_data* items, const char* document_path);

// Shared with the assembly reader: the saved major version of a document (its automation
// interface) into *revision, 0 or -1; and the four console and INFO lines of a document that
// needs migrating.
int read_saved_revision(IDispatch* document, int32_t* revision);
void print_migration_lines(int32_t revision);
// Revision below which a document needs migrating.
extern const int32_t MIGRATION_REVISION;

// Modification time of the file in seconds since 1970 (32-bit); 0 with -1 when the file has
// no status.
int file_modification_time(const char* path, int* seconds);
