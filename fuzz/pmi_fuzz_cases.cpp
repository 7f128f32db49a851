// Fuzz cases over the PMI writer's text handling. Console output of the code under test is
// expected; the cases only look for crashes, leaks and undefined behaviour.
#include "pmi_fuzz_cases.h"

#include "jtout/pmi/pmi_annotation_helpers.h"
#include "jtout/pmi/pmi_associations.h"
#include "jtout/pmi/pmi_feature_control_frames.h"
#include "jtout/pmi/pmi_ids.h"
#include "jtout/pmi/pmi_tess_frames.h"
#include "jtout/pmi/pmi_text.h"
#include "jtout/pmi/pmi_user_attributes.h"
#include "model/dimension2_records.h"
#include "model/generic_containers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/jtk_pmi_classes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds small PMI records, attributes and blocks from the input bytes and passes them to the PMI
// writer's text, attribute-map, association, control-frame and note-frame code. Most of this data
// lives in the case's own locals and is only pointed to, so it must outlive the calls that use it.
// Globals such as the units factor and the id counter are saved, set and put back. Cases that need
// the JT toolkit start it first and release their part before ending it.
dimension2_stxt* fuzz_stxt(const std::vector<int>& codes, int line)
{
    dimension2_stxt* s = create_dimension2_stxt(0);
    if (!s) return nullptr;
    s->nline = line;
    s->params.font_id = 1;
    s->string->nchars = (int)codes.size();
    // The extra element keeps the array from being zero-sized for an empty string and leaves a
    // zero after the last code.
    s->string->chars = static_cast<int32_t*>(std::calloc(codes.size() + 1, sizeof(int32_t)));
    for (size_t i = 0; i < codes.size(); ++i) s->string->chars[i] = codes[i];
    return s;
}

// A dimension2 whose single text block holds the strings of the bytes: a line feed ends a
// string, a form feed also starts the next row (line); a byte 0xFF followed by a byte gives the
// symbol code 128 + that byte.
dimension2* fuzz_record(const uint8_t* data, size_t size)
{
    dimension2* d = create_dimension2(DIM2_CREATE_DEFAULT_APPEARANCE);
    if (!d) return nullptr;
    d->dim_type = 10;
    Gco_char_block2* block = create_dimension2_text(0);
    std::vector<dimension2_stxt*> strings;
    std::vector<int> codes;
    int line = 1;
    for (size_t i = 0; i <= size; ++i) {
        // The loop runs one step past the input and sees a line feed there, which closes the last
        // string. Empty input therefore gives one empty string, and "A\n" gives "A" and an empty
        // one.
        const int c = i < size ? data[i] : '\n';
        if (c == '\n' || c == '\f') {
            strings.push_back(fuzz_stxt(codes, line));
            codes.clear();
            // Raised after the string is stored, so the string a form feed ends still belongs to
            // the old row.
            if (c == '\f') ++line;
        } else if (c == 0xFF && i + 1 < size) {
            // The remainder keeps the code within 128 to 200: a following byte of 100 gives 128 +
            // 27 = 155. That byte is consumed here, so a line feed after 0xFF does not end the
            // string.
            codes.push_back(128 + data[++i] % 73);
        } else {
            codes.push_back(c);
        }
    }
    block->nstxt = (int)strings.size();
    block->stxt = static_cast<dimension2_stxt**>(std::calloc(strings.size() + 1, sizeof(dimension2_stxt*)));
    for (size_t i = 0; i < strings.size(); ++i) block->stxt[i] = strings[i];
    d->text = static_cast<Gco_char_block2**>(std::calloc(1, sizeof(Gco_char_block2*)));
    d->text[0] = block;
    d->ntext = 1;
    return d;
}

// A block of `n` blank entries with headers.
struct fuzz_block {
    std::vector<gco_data> items;
    std::vector<entity_header> headers;
    // Points into the two vectors above, so neither may be resized and a copy of the struct would
    // still refer to the original's entries. The memory belongs to the vectors and must not be
    // passed to free_gco_block.
    gco_block block{};
    explicit fuzz_block(int n) : items((size_t)n), headers((size_t)n)
    {
        for (int i = 0; i < n; ++i) {
            std::memset(&items[i], 0, sizeof(gco_data));
            std::memset(&headers[i], 0, sizeof(entity_header));
            items[i].header = &headers[i];
        }
        block.items = items.data();
        block.count = n;
        block.capacity = n;
    }
};

} // namespace

int fuzz_pmi_text_case(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<int> points;
    // Passed without a length, so the text ends at its first NUL byte; the loops over `data` below
    // cover the whole input.
    utf8_text_to_unicode_codes(text.c_str(), &points);
    std::vector<int> codes;
    for (int p : points) {
        int code = 0;
        map_unicode_to_gco_char(p, &code);
        codes.push_back(code);
        map_gco_char_to_unicode(code);
    }
    gco_chars_to_pmi_text(codes.data(), (int)codes.size());
    char out[16];
    // Whole groups of four bytes serve as raw codes, so negative and very large values are tried
    // too. A tail of up to three bytes is left out: 7 bytes give one code.
    for (size_t i = 0; i + 3 < size; i += 4) {
        int32_t raw = 0;
        std::memcpy(&raw, data + i, 4);
        gco_char_to_pmi_markup(raw, out);
        gco_char_to_text(raw, out);
        map_gco_char_to_unicode(raw);
    }
    for (size_t i = 0; i < size; ++i) {
        // The signed cast makes bytes from 0x80 up negative, 0xFF becoming -1, while the call
        // below covers 100 to 355.
        gco_char_to_text((signed char)data[i], out);
        gco_char_to_pmi_markup(data[i] + 100, out);
    }
    expand_ge_le_signs(text.c_str());
    // Bytes 1, 2, 3 pack to 65536 + 512 + 3 = 66051. Shorter inputs pass their size as the colour
    // instead.
    format_pmi_colour(size > 3 ? (int)data[0] << 16 | data[1] << 8 | data[2] : (int)size);
    format_pmi_item_colour(size > 3 ? (int)data[3] : -1);
    return 0;
}

int fuzz_pmi_attr_map_case(const uint8_t* data, size_t size)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qn_pmi_attr_fuzz_" + std::to_string(getpid()) + ".txt");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string name = path.string();
    char* saved_file = pmi_attr_map_file;
    // The global borrows the buffer of `name`, so the saved pointer has to go back before this
    // function returns.
    pmi_attr_map_file = &name[0];
    // Clears entries kept from an earlier input before this file is loaded.
    reset_pmi_attr_map();
    load_pmi_attr_map();
    // Search for every line's first word as a note name.
    attribute a{};
    a.key = 1001;
    a.value_type = 't';
    a.nvalues = 1;
    attribute_value v{};
    std::string first(reinterpret_cast<const char*>(data), size);
    // Only the first line's text before a semicolon is kept: "ab;cd" gives "ab". With neither
    // separator the whole input is the name.
    first = first.substr(0, first.find_first_of(";\n"));
    v.t = &first[0];
    a.values = &v;
    attributes list{1, &a};
    find_pmi_attr_filter(&list);
    reset_pmi_attr_map();
    pmi_attr_map_file = saved_file;
    std::filesystem::remove(path);
    return 0;
}

int fuzz_pmi_association_case(const uint8_t* data, size_t size)
{
    JtkEntityFactory::init();
    JtkPart* part = JtkEntityFactory::createPart("fuzz");
    part->ref();
    const int saved_counter = pmi_id_counter;
    // The same number as the note's id below, so the current id matches an existing note whatever
    // earlier inputs did to the counter.
    pmi_id_counter = 7;
    JtkPMIEntity* note = JtkEntityFactory::createPMI(JtkPMI_NOTE, part);
    note->setId(7);
    dynamic_cast<JtkPMIAnnotationBase*>(note)->addLeader();
    fuzz_block b(4);
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();   // the attribute holds a C text
    attribute a{};
    a.key = 8884;
    a.value_type = 't';
    a.nvalues = 1;
    attribute_value v{};
    v.t = &text[0];
    a.values = &v;
    attributes list{1, &a};
    b.headers[1].type = GCO_DIMENSION2;
    b.items[1].attributes = &list;
    const int saved_inst = pmi_assoc_inst;
    // Both settings run on the same part, so the second pass meets whatever the first one added.
    for (int inst = 0; inst < 2; ++inst) {
        pmi_assoc_inst = inst;
        put_pmi_associations(part, &b.block, 1);
    }
    pmi_assoc_inst = saved_inst;
    pmi_id_counter = saved_counter;
    part->unref();
    JtkEntityFactory::fini();
    return 0;
}

int fuzz_pmi_fcf_case(const uint8_t* data, size_t size)
{
    dimension2* record = fuzz_record(data, size);
    if (!record) return 0;
    JtkEntityFactory::init();
    JtkPart* part = JtkEntityFactory::createPart("fuzz");
    part->ref();
    JtkEntityFactory::createPMI(JtkPMI_FEATURE_CONTROL_FRAME, part);
    fuzz_block b(3);
    b.headers[2].type = GCO_DIMENSION2;
    b.items[2].data = record;
    const double saved_units = units_factor;
    // The first byte is also part of the text; an odd one such as 'A' (65) selects 10.0, an even
    // one or empty input 1.0.
    units_factor = size > 0 && data[0] % 2 ? 10.0 : 1.0;
    put_pmi_feature_control_frame(part, b.items.data(), 1, 2, nullptr);
    int numeric = 0;
    get_dimension2_value_text(record, -1, -1, &numeric);
    // The record has exactly one text block, so block index 0 is valid and only the string index
    // varies.
    for (int s = 0; s < record->text[0]->nstxt; ++s) get_dimension2_value_text(record, 0, s, &numeric);
    units_factor = saved_units;
    part->unref();
    JtkEntityFactory::fini();
    // The block only borrowed the record, so it is freed here, once.
    free_dimension2(&record);
    return 0;
}

int fuzz_pmi_tess_case(const uint8_t* data, size_t size)
{
    // Four bytes set the note's parameters and the rest is its text, which may be empty.
    if (size < 4) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    PMIAttrNote note{};
    note.height = 0.5f + data[0] % 8;
    // One byte feeds two fields: 0x53 has remainder 3, giving a width factor of 0.25 * 4 = 1.0,
    // and high half 5, giving a line spacing of 0.5.
    note.width_factor = 0.25f * (1 + data[1] % 8);
    note.line_spacing = (data[1] >> 4) * 0.1f;
    // Gives -1 to 4, so a negative value is tried as well.
    note.justification = (int)(data[2] % 6) - 1;
    note.circular = data[2] >> 7;
    note.text = text.c_str();
    // The low half of the byte is the radius and the high half the height: 0x35 gives "5" and "3".
    // The strings are named because the entries keep pointers into them.
    const std::string radius = std::to_string(data[3] % 16), height = std::to_string(data[3] >> 4);
    const PMIAttrEntry entries[] = {{"FRAME_RADIUS", radius.c_str(), nullptr},
                                    {"FRAME_HEIGHT", height.c_str(), nullptr},
                                    {"ORIENTATION", "ANGLE", nullptr},
                                    {"TEXT_ANGLE", "0.5", nullptr}};
    // The radius byte's lowest bit also sets the count, so the orientation and text angle entries
    // are seen only with an odd radius.
    const PMIAttrGeneric attributes{entries, (data[3] & 1) ? 4 : 2};
    Generic_Short_Buffer ends;
    Generic_Float_Buffer points;
    PMITessNoteFrame_GCO frame(note, &attributes);
    frame.createPolylines(ends, points);
    return 0;
}
