// A psol entry of a rotational primitive kind, held by value, and the release of arrays.
#pragma once

#include "model/gco_block.h"
#include "model/psol_records.h"
#include "prim/prim_entity_array.h"

#include <cstring>

struct RotPrimitive {
    entity_header header{};
    prot rec{};
    psol record{};
    gco_data entry{};

    RotPrimitive(int kind, const double* p1, const double* p2, double v1, double v2)
    {
        header.type = GCO_PSOL;
        header.layer = 7;
        header.space_flag = 'm';
        header.flag_a = 'y';
        header.visible = 'y';
        header.state = 'n';
        header.header_extra = 99;
        std::memcpy(rec.origin, p1, sizeof rec.origin);
        std::memcpy(rec.axis, p2, sizeof rec.axis);
        rec.param1 = v1;
        rec.param2 = v2;
        rec.param3 = 1.0;
        record.type = GCO_PSOL;
        record.prim_type = kind;
        record.sub = &rec;
        entry.he_id = 41;
        entry.header = &header;
        entry.data = &record;
    }
};

// Releases an array on scope exit.
struct ArrayHolder {
    gco_data* items = nullptr;
    int count = 0;
    ~ArrayHolder() { release_prim_entity_array(items, count); }
};
