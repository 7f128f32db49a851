// The caller's block of one primitive for the primitive benchmarks: entries appended after an
// empty entry 0, the psol entry over its sub-record, and the lines, contours and rectangle the
// sweep primitives name.
#pragma once

#include "model/curve_records.h"
#include "model/entity_header.h"
#include "model/feature_records.h"
#include "model/gco_entries.h"
#include "model/psol_records.h"

#include <vector>

// A caller's block of one primitive and the curves or face it names.
struct block_model {
    std::vector<gco_data> items;
    int psol = 0;
    block_model() { items.resize(1); }
    ~block_model()
    {
        for (size_t i = 0; i < items.size(); ++i) release_entry_contents(items.data(), (int)i);
    }
    int add(int type, void* data)
    {
        gco_data e{};
        e.he_id = (int)items.size();
        e.header = create_entity_header(HEADER_CREATE_TYPE, type, 0, 'm', 'y', 'y', type == GCO_PSOL ? 'n' : 'g');
        e.data = data;
        items.push_back(e);
        return e.he_id;
    }
    int line(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        return add(GCO_STRING, create_string(STRING_OP_SEGMENT, x0, y0, z0, x1, y1, z1, STRING_OP_END));
    }
    void primitive(int kind, void* sub)
    {
        struct psol* p = create_psol(PSOL_CREATE, kind);
        p->sub = sub;
        psol = add(GCO_PSOL, p);
    }
    cont_def* contour(std::vector<int32_t> ids)
    {
        std::vector<double> vals(ids.size(), 0.0);
        std::vector<char*> texts(ids.size(), const_cast<char*>(""));
        cont_dom* d = create_cont_dom(2600, (int)ids.size(), ids.data(), vals.data(), texts.data());
        cont_sol* s = create_cont_sol(2600, 1, &d, 1);
        const double m[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        cont_def* def = create_cont_def(2600, 1, &s, m);
        free_cont_sol(&s);
        return def;
    }
    // The rectangle [2, 3] x [0, 1] of the plane z = 0 as four lines.
    std::vector<int32_t> rectangle() { return {line(2, 0, 0, 3, 0, 0), line(3, 0, 0, 3, 1, 0), line(3, 1, 0, 2, 1, 0), line(2, 1, 0, 2, 0, 0)}; }
};
