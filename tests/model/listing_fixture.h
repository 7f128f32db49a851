// Test support for the listing tests: a block of hand-made entries whose typed records belong
// to the test (never freed through the library); attribute lists added to the entries are
// freed with the fixture. Progress output goes to a temporary stream (ProgressFixture) and
// the console is captured around each listing call.
#pragma once

#include "model/attributes.h"
#include "model/gco_block.h"
#include "model/progress_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

class ListingFixture : public ProgressFixture {
protected:
    void TearDown() override
    {
        for (gco_data& e : items)
            if (e.attributes) free_attributes(&e.attributes);
        ProgressFixture::TearDown();
    }

    // Adds an entry of `type` in state `state` holding `data` (not owned); returns its gco_id.
    int add(int type, char state, void* data = nullptr)
    {
        headers.push_back(entity_header{});
        entity_header& h = headers.back();
        h.type = (int8_t)type;
        h.space_flag = 'm';
        h.flag_a = 'y';
        h.visible = 'y';
        h.state = state;
        gco_data entry = {};
        entry.he_id = (int)items.size() + 100;
        entry.mark = -1;
        entry.header = &h;
        entry.data = data;
        items.push_back(entry);
        return (int)items.size() - 1;
    }

    gco_block block()
    {
        return gco_block{items.data(), (int32_t)items.size(), (int32_t)items.size(), 0};
    }

    std::deque<entity_header> headers;
    std::vector<gco_data> items;
};

// Builds the expected text of one breakdown sub-row: 23 blanks, the name in 14 columns and
// the value in 8.
inline std::string sub_row(const char* name, int value)
{
    std::string line(23, ' ');
    std::string label = name;
    label.resize(14, ' ');
    std::string number = std::to_string(value);
    number.resize(8, ' ');
    return line + label + number + "\n";
}
