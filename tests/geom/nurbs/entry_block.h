// A small gco block for the NURBS toolkit tests: entries with headers and typed records that
// are released with the block, plus a face over uv polygons.
#pragma once

#include "model/entity_header.h"
#include "model/gco_block.h"
#include "model/gco_entries.h"
#include "model/curve_records.h"
#include "model/topology_records.h"

#include <array>
#include <cstddef>
#include <vector>

class EntryBlock {
public:
    explicit EntryBlock(int capacity = 16) : entries_((std::size_t)capacity) {}
    ~EntryBlock()
    {
        for (std::size_t i = 0; i < entries_.size(); i++)
            release_entry_contents(entries_.data(), (int)i);
    }
    EntryBlock(const EntryBlock&) = delete;
    EntryBlock& operator=(const EntryBlock&) = delete;

    // Puts the record (taken over) into the next entry with a header of the type; its id.
    int add(int type, void* data)
    {
        const int id = used_++;
        gco_data& e = entries_[(std::size_t)id];
        e.he_id = 1000 + id;
        e.header = create_entity_header(HEADER_CREATE_TYPE, type, 0, 'm', 'y', 'y', 'n');
        e.data = data;
        return id;
    }
    // An empty entry's id.
    int spare() { return used_++; }
    gco_data* entries() { return entries_.data(); }
    gco_data& operator[](int id) { return entries_[(std::size_t)id]; }

    // A face on surface surfid whose one domain runs along the uv polygon (line pcurves).
    int add_face(int surfid, const std::vector<std::array<double, 2>>& uv)
    {
        const int n = (int)uv.size();
        face* f = create_face(FACE_ARRAYS, -1, surfid, 1, n, 1);
        f->nedges[0] = n;
        for (int i = 0; i < n; i++) {
            const auto& a = uv[(std::size_t)i];
            const auto& b = uv[(std::size_t)((i + 1) % n)];
            double pts[8] = {a[0], a[1], 0, 1, b[0], b[1], 0, 1};
            f->curvelist[i] = create_pcurve(PCURVE_BEZIER, 1, 2, pts);
            f->edgeptr[i] = i + 1;
        }
        return add(GCO_FACE, f);
    }

private:
    std::vector<gco_data> entries_;
    int used_ = 0;
};
