// The steps that the create, copy and free routines of the entity records take alike:
// allocating the zeroed record, giving up a half-built one, checking the record handed in,
// copying it through its create routine and releasing it. Each prints the library error
// line under the public routine's name, so the caller passes that name through.
#pragma once

#include "model/gco_alloc.h"
#include "model/gco_block.h"

#include <cstdlib>

// 0 when `address` holds a valid object of structure code `code` (check_gco_object);
// otherwise prints error 1 under `routine` and gives -1.
int require_gco_object(int code, void* address, const char* routine);

// Frees a record that owns nothing further (plane, edge, a flat sub-record, a string) and
// clears the pointer at `address` (the address of the record pointer); no check is made.
void free_flat_record(void* address);

// A new zeroed record; when out of memory, prints error 6 under `routine` and gives null.
template <class Record>
Record* new_record(const char* routine)
{
    Record* record = static_cast<Record*>(gco_calloc(1, sizeof(Record)));
    if (!record) print_gco_error(GCO_ERR_NO_MEMORY, routine);
    return record;
}

// The same, with the record's structure code stored in its `type` field.
template <class Record>
Record* new_record(const char* routine, int type)
{
    Record* record = new_record<Record>(routine);
    if (record) record->type = type;
    return record;
}

// The result of a create routine: the record itself when `failure` is 0. Otherwise prints
// error `failure` under `routine`, releases what `release_members` (may be null) frees of
// the record and the record itself, and gives null.
template <class Record>
Record* finish_create(Record* record, int failure, const char* routine, void (*release_members)(Record*) = nullptr)
{
    if (!failure) return record;
    print_gco_error(failure, routine);
    if (release_members) release_members(record);
    std::free(record);
    return nullptr;
}

// Releases the record at *address, with what `release_members` (may be null) frees of it,
// and clears *address. When *address is no valid object of structure code `code`, prints
// error 1 under `routine` and frees nothing.
template <class Record>
void free_checked_record(int code, Record** address, const char* routine, void (*release_members)(Record*) = nullptr)
{
    if (require_gco_object(code, address, routine) != 0) return;
    if (release_members) release_members(*address);
    std::free(*address);
    *address = nullptr;
}

// The same for the records that check_gco_object does not know: only a null `address` or
// a null record there is refused (error 1 under `routine`).
template <class Record>
void free_present_record(Record** address, const char* routine, void (*release_members)(Record*) = nullptr)
{
    if (!address || !*address) {
        print_gco_error(GCO_ERR_BAD_OBJECT, routine);
        return;
    }
    if (release_members) release_members(*address);
    std::free(*address);
    *address = nullptr;
}

// The copy routine of a record that its own create routine copies: `create(record)` makes
// the copy from the record. Prints error 1 under `routine` and gives null when there is no
// record or when the create gives null (after printing its own line).
template <class Record, class Create>
Record* copy_through_create(Record** address, const char* routine, Create create)
{
    Record* copy = address && *address ? create(static_cast<const Record*>(*address)) : nullptr;
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return copy;
}
