/*
 * Checks check_null_structure, which tells whether a record has content: 0 for an empty one and -1
 * for a filled one. It takes a structure code and the address of the record pointer, not the
 * record itself. A table gives each code an empty record, a filled record and the function that
 * frees them, and one loop checks and releases them all. A second test covers points, texts and
 * codes the check does not know.
 */
#include "model/assembly_records.h"
#include "model/curve_records.h"
#include "model/gco_alloc.h"
#include "model/gco_block.h"
#include "model/surface_records.h"
#include "record_test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>

// Content check of each structure code against an empty and a filled instance.
TEST(CheckNullStructure, EmptyAndFilledRecords)
{
    // A null `empty` or `filled` leaves that half of the case out.
    struct Case {
        int code;
        void* empty;
        void* filled;
        void (*release)(void*);
    };
    // The free functions take differently typed pointers, so these wrappers give them one
    // signature that fits Case::release. Each works on its own copy of the pointer, so the table
    // entry is not set to null and must not be used after release.
    auto conic_free = [](void* p) { conic* c = static_cast<conic*>(p); free_conic(&c); };
    auto string_free = [](void* p) { string* s = static_cast<string*>(p); free_string(&s); };
    auto pcurve_free = [](void* p) { pcurve* c = static_cast<pcurve*>(p); free_pcurve(&c); };
    auto psurface_free = [](void* p) { psurface* s = static_cast<psurface*>(p); free_psurface(&s); };
    auto tcylinder_free = [](void* p) { tcylinder* t = static_cast<tcylinder*>(p); free_tcylinder(&t); };
    auto srevolution_free = [](void* p) { srevolution* r = static_cast<srevolution*>(p); free_srevolution(&r); };
    auto rsurface_free = [](void* p) { rsurface* r = static_cast<rsurface*>(p); free_rsurface(&r); };
    auto design_free = [](void* p) { design* d = static_cast<design*>(p); free_design(&d); };
    auto generator_free = [](void* p) { generator* g = static_cast<generator*>(p); free_generator(&g); };
    // For records that own no further memory, where freeing the block itself is enough.
    auto plain_free = [](void* p) { std::free(p); };

    entity_header* empty_header = static_cast<entity_header*>(gco_calloc(1, sizeof(entity_header)));
    entity_header* face_header = static_cast<entity_header*>(gco_calloc(1, sizeof(entity_header)));
    // The two headers differ in the type alone, so a type that is set is enough to count as
    // content.
    face_header->type = GCO_FACE;
    attributes* counted_without_array = static_cast<attributes*>(gco_calloc(1, sizeof(attributes)));
    // A count without an array still has to be reported as empty.
    counted_without_array->count = 2;
    relations* with_items = static_cast<relations*>(gco_calloc(1, sizeof(relations)));
    with_items->count = 1;
    // The counterpart of the case above: a count together with an array is content, even though
    // the item itself is all zeros.
    with_items->items = static_cast<relation*>(gco_calloc(1, sizeof(relation)));

    Case cases[] = {
        {GCO_CONIC, create_conic(0), create_conic(-1), conic_free},
        {GCO_STRING, create_string(0), create_string(-1), string_free},
        {GCO_PCURVE, create_pcurve(0), create_pcurve(-1), pcurve_free},
        {GCO_PSURFACE, create_psurface(0), create_psurface(-1), psurface_free},
        {GCO_TCYLINDER, create_tcylinder(0), create_tcylinder(-1), tcylinder_free},
        {GCO_SREVOLUTION, create_srevolution(0), create_srevolution(-1), srevolution_free},
        {GCO_RSURFACE, create_rsurface(0), create_rsurface(-1), rsurface_free},
        {GCO_DESIGN, create_design(0), create_design(-1), design_free},
        {GCO_HEADER_CODE, empty_header, face_header, plain_free},
        {GCO_ATTRIBUTES_CODE, counted_without_array, nullptr, plain_free},
        {GCO_RELATIONS_CODE, nullptr, with_items, [](void* p) {
             // The array goes first, because its address is read from the record.
             std::free(static_cast<relations*>(p)->items);
             std::free(p);
         }},
        {GCO_GENERATOR_CODE, create_generator(0, 0, nullptr), create_generator(-1, 0, nullptr), generator_free},
    };
    for (Case& c : cases) {
        // Tested before the call, since the loop would otherwise hand a null record to the check
        // and to the release function.
        if (c.empty) {
            EXPECT_EQ(check_null_structure(c.code, &c.empty), 0) << c.code;
            c.release(c.empty);
        }
        if (c.filled) {
            EXPECT_EQ(check_null_structure(c.code, &c.filled), -1) << c.code;
            c.release(c.filled);
        }
    }
}

TEST(CheckNullStructure, PointTextAndUnknownCodes)
{
    point* p = create_point(0);
    // A point counts as content even when made with mode 0, the mode that gives the empty records
    // in the table above.
    EXPECT_EQ(check_null_structure(GCO_POINT, &p), -1);
    // A text is content when the record pointer itself is set; a null address gives 0.
    EXPECT_EQ(check_null_structure(GCO_TEXT, &p), -1);
    EXPECT_EQ(check_null_structure(GCO_TEXT, nullptr), 0);
    for (int code : {0, 11, 22, 26, 45, 47, 49}) {
        // Starts at 7 so that the 0 compared below must come from the call. An empty record gives
        // 0 as well, so only the printed line tells an unknown code apart.
        int result = 7;
        EXPECT_EQ(captured_output([&] { result = check_null_structure(code, &p); }),
                  gco_error_line(1, "check_null_structure"))
            << code;
        EXPECT_EQ(result, 0);
    }
    free_point(&p);
}
