/*
 * Turns the text of dimension2 records into gco character codes and from there into markup, and
 * builds the display text of PMI entries. Strings in the UTF-8 font are decoded to code points and
 * mapped to gco codes, while other strings hold gco codes already, so callers of
 * get_stxt_gco_codes see one code set. gco_char_to_text writes the "<F" font notation used in
 * display text; gco_char_to_pmi_markup writes a different notation with its own escapes.
 * get_pmi_display_text selects a builder by dim_type and adds a prefix such as "DIM". The globals
 * units_factor, debug_on and bsh influence the results or messages.
 */
#include "jtout/pmi/pmi_text.h"

#include "model/colours.h"
#include "model/dimension2_records.h"
#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/settings.h"
#include "platform/jtk/jtk_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Symbol code table: gco code and the code point it stands for, searched in this order.
const int k_symbol_table[][2] = {
    {130, 176},   {131, 8960},  {132, 177},   {133, 61634}, {133, 9013},  {135, 61601}, {136, 61621},
    {137, 61633}, {137, 9012},  {139, 61605}, {139, 8615},  {140, 61602}, {142, 126},   {143, 61636},
    {144, 61635}, {144, 9011},  {145, 61526}, {146, 9633},  {147, 40},    {148, 41},    {150, 61655},
    {151, 9188},  {152, 9189},  {153, 9675},  {154, 9005},  {155, 8978},  {156, 8979},  {157, 8736},
    {158, 9162},  {159, 11005}, {160, 8982},  {161, 9678},  {162, 9007},  {163, 8599},  {164, 9008},
    {165, 9633},  {166, 88},    {167, 9410},  {168, 9416},  {169, 9409},  {170, 9413},  {171, 8853},
    {172, 8854},  {173, 61525}, {174, 9417},  {175, 9403},  {176, 9402},  {177, 9415},  {187, 169},
    {188, 9418},
};

const int k_code_ge = 8805;
const int k_code_le = 8804;
// Stands in for a UTF-8 sequence that cannot be decoded. It has rows of its own in the symbol
// table, so it maps to gco code 146 and not to the fallback 150.
const int k_no_unicode = 9633;

// "<F" font byte ">" then the character text.
void font_markup(char* out, int font, const char* text)
{
    // Writes four bytes, the text and a NUL, so one letter needs 6 bytes. The font is stored as a
    // raw byte value, not as a digit.
    out[0] = '<';
    out[1] = 'F';
    out[2] = static_cast<char>(font);
    out[3] = '>';
    std::strcpy(out + 4, text);
}

// Checks both indexes and each pointer on the way, so callers can pass any pair of indexes and
// need only test the result for null.
const dimension2_stxt* get_stxt(const dimension2* record, int block_index, int string_index)
{
    if (!record || block_index < 0 || block_index >= record->ntext || !record->text) return nullptr;
    const Gco_char_block2* block = record->text[block_index];
    if (!block || string_index < 0 || string_index >= block->nstxt || !block->stxt) return nullptr;
    return block->stxt[string_index];
}

// Only a negative id is caught, as the table's length is not known here: gco_id must lie inside
// entries. The type test comes before the cast because data is untyped.
dimension2* get_dimension2(gco_data* entries, int gco_id)
{
    if (!entries || gco_id < 0) return nullptr;
    gco_data& entry = entries[gco_id];
    if (!entry.header || entry.header->type != GCO_DIMENSION2) return nullptr;
    return static_cast<dimension2*>(entry.data);
}

// The gco id of the semantic partner (attribute key 30311 or name "SEMANTIC_PMI", first
// integer value 0 or more), else -1.
int semantic_partner_id(const gco_data& entry)
{
    if (!entry.attributes) return -1;
    for (int i = 0; i < entry.attributes->count; ++i) {
        const attribute& a = entry.attributes->items[i];
        if (a.key != 30311 && std::strcmp(a.name, "SEMANTIC_PMI") != 0) continue;
        // A matching attribute without a usable integer is passed over and the search goes on, but
        // the first one with an integer decides, even when it is negative.
        if (a.value_type != 'i' || a.nvalues < 1 || !a.values) continue;
        if (a.values[0].i >= 0) return a.values[0].i;
        return -1;
    }
    return -1;
}

void append_codes_as_text(std::string* text, const std::vector<int>& codes)
{
    char buffer[16];
    for (int code : codes) {
        gco_char_to_text(code, buffer);
        *text += buffer;
    }
}

std::string plain_text(const dimension2* record)
{
    std::string text;
    int line = 1;
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block) continue;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt) continue;
            if (stxt->nline > line) {
                if (text.empty()) text += "\\w";
                text += "\\n";
                ++line;
            } else {
                text += "\\w";
            }
            append_codes_as_text(&text, get_stxt_gco_codes(record, b, s));
        }
    }
    return text;
}

// Joins the strings after a single "\w", without line breaks or font markup: the low byte of each
// character goes out as it is.
std::string datum_text(const dimension2* record)
{
    std::string text = "\\w";
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block) continue;
        for (int s = 0; s < block->nstxt; ++s) {
            const dimension2_stxt* stxt = block->stxt ? block->stxt[s] : nullptr;
            if (!stxt || !stxt->string || !stxt->string->chars) continue;
            for (int c = 0; c < stxt->string->nchars; ++c) text += static_cast<char>(stxt->string->chars[c] & 0xFF);
        }
    }
    return text;
}

// An absent or empty list counts as 0, so a dimension without tolerances is formatted with zero
// ones.
double first_or_zero(const double* values, int n) { return values && n > 0 ? values[0] : 0.0; }

std::string dimension_text(const dimension2* record)
{
    // Only symbols are taken from the stored strings. Digits and other plain characters are
    // dropped, because the numbers are formatted again from the record's values.
    std::vector<int> symbols;
    for (int b = 0; b < record->ntext; ++b) {
        const Gco_char_block2* block = record->text ? record->text[b] : nullptr;
        if (!block) continue;
        for (int s = 0; s < block->nstxt; ++s)
            for (int code : get_stxt_gco_codes(record, b, s))
                if (code > 127) symbols.push_back(code);
    }
    int t = 0, p = 0;
    if (record->appearance && record->appearance->first_value) {
        t = record->appearance->first_value->tolerance_type;
        p = record->appearance->first_value->linear_precision;
    }
    const double v = first_or_zero(record->value, record->nvals) * units_factor;
    // The tolerances are kept as magnitudes; their signs are added as text further down.
    const double u = std::fabs(first_or_zero(record->upper_tol_value, record->nvals) * units_factor);
    const double l = std::fabs(first_or_zero(record->lower_tol_value, record->nvals) * units_factor);
    std::string value_text, upper, lower;
    // These types show the value followed by its tolerances. For the others value_text stays empty
    // and the value is worked into the two limits.
    if (t == 1 || t == 2 || t == 3 || t == 4 || t == 16 || t == 17) {
        value_text = format_fixed(v, p);
        upper = format_fixed(u, p);
        lower = format_fixed(l, p);
    } else {
        upper = format_fixed(v + u, p);
        lower = format_fixed(-(v - l), p);
    }
    const bool stacked = (t == 1 || t == 2 || t == 5) ? false : (u != l || value_text.empty());
    const std::string& first = (t == 1 || t == 4) ? lower : upper;
    const std::string& second = (t == 1 || t == 4) ? upper : lower;

    std::string text = "\\w";
    char buffer[16];
    bool degree = false;
    for (int code : symbols) {
        // The degree sign is held back, as it belongs after the number while other symbols stand
        // before it: codes 130 and 131 with 45 put 131 first, then the 45, then 130.
        if (code == 130) {
            degree = true;
            continue;
        }
        gco_char_to_text(code, buffer);
        text += buffer;
    }
    text += value_text;
    if (degree) {
        gco_char_to_text(130, buffer);
        text += buffer;
    }
    if (first.empty() && second.empty()) return text;
    text += stacked ? "\\u" : "\\w";
    // Equal texts are written once after the plus-minus symbol, code 132. The comparison is
    // between formatted strings, so it depends on the precision.
    if (first == second) {
        gco_char_to_text(132, buffer);
        text += buffer;
        text += first;
        return text;
    }
    // A tolerance that reads exactly "0" gets no sign, which happens only at precision 0; "0.0"
    // does get one.
    if ((first != "0" || t == 12) && !value_text.empty()) text += (t == 2 || t == 3) ? "+" : "-";
    text += first;
    text += stacked ? "\\n" : "\\w";
    if ((second != "0" || t == 11) && !value_text.empty()) text += (t == 2 || t == 3) ? "-" : "+";
    text += second;
    if (stacked) text += "\\u";
    return text;
}

} // namespace

// The result is 0 in each case. A code point without a row gives code 150, so a caller cannot tell
// a missing symbol from the return value.
int map_unicode_to_gco_char(int code_point, int* gco_code)
{
    if (code_point >= 32 && code_point <= 126) {
        *gco_code = code_point;
        return 0;
    }
    // The first matching row wins: 9633 is listed for both 146 and 165 and gives 146. Changing the
    // order of the rows can change the result.
    for (const auto& row : k_symbol_table) {
        if (row[1] == code_point) {
            *gco_code = row[0];
            return 0;
        }
    }
    *gco_code = 150;
    return 0;
}

int utf8_text_to_unicode_codes(const char* text, std::vector<int>* codes)
{
    codes->clear();
    if (!text) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t size = std::strlen(text);
    size_t pos = 0;
    while (pos < size) {
        const unsigned char b = bytes[pos];
        // Three bytes is the starting assumption and stays for first bytes 0xE0 to 0xEF. It also
        // stays for 0xF8 and above, which are reported as invalid.
        int length = 3;
        if (b <= 127) {
            length = 1;
            print_debug_msg("INFO : First byte = %d %c - normal ascii char ?\n", b, b);
        } else if (b < 0xE0 || b > 0xEF) {
            print_debug_msg("INFO : First byte = %d %d (Outside 3-byte range)\n", b, b);
            if (b >= 0xC0 && b <= 0xDF) {
                length = 2;
            } else if (b >= 0xF0 && b <= 0xF7) {
                length = 4;
            } else if (b >= 0x80 && b <= 0xBF) {
                // A continuation byte with no first byte before it is taken alone, so decoding
                // picks up again at the next byte.
                length = 1;
                print_debug_msg("INFO : assuming ascii (1-byte) special char\n");
            } else {
                print_error_msg("Error - Invalid 1st byte in UTF8 sequence\n");
            }
        }
        // A sequence cut short by the end of the text takes only the bytes that are there.
        const int available = static_cast<int>(size - pos) < length ? static_cast<int>(size - pos) : length;
        // Zero filled so that the copied bytes, at most 4, end in a NUL and can be printed with
        // %s.
        char sequence[8] = {0};
        std::memcpy(sequence, bytes + pos, static_cast<size_t>(available));
        uint16_t code16 = 0;
        int code = k_no_unicode;
        // Silences the debug messages of the conversion. debug_on is global, so it must be
        // restored before anything else is printed.
        const int saved_debug = debug_on;
        debug_on = 0;
        // A sequence cut short is not passed on, since the conversion is told the full length and
        // could read past the text.
        const int result = available == length ? utf8_to_unicode(bytes + pos, length, &code16) : -1;
        debug_on = saved_debug;
        if (result == 0) {
            code = code16;
            print_debug_msg("INFO : unicode value for utf8 %d-char (%s) is %d (%x)\n", length, sequence, code, code);
        } else {
            print_info_msg("INFO : No unicode value for utf8 %d-char (%s) in lookup table\n", length, sequence);
        }
        // Each sequence yields exactly one code, decoded or not, so a bad one shows as 9633 and
        // does not vanish. At least one byte is used each time, so the loop ends.
        codes->push_back(code);
        pos += static_cast<size_t>(available);
    }
    return 0;
}

std::string get_stxt_utf8_text(const dimension2_stxt* stxt)
{
    if (!stxt || !stxt->string || !stxt->string->chars || stxt->string->nchars <= 0) return std::string();
    const char* bytes = reinterpret_cast<const char*>(stxt->string->chars);
    // The UTF-8 bytes lie packed in the 32-bit character array, so nchars = 3 means at most 12
    // bytes. A NUL ends the text earlier, and without one the limit stops the scan.
    const size_t limit = sizeof(int32_t) * static_cast<size_t>(stxt->string->nchars);
    return std::string(bytes, strnlen(bytes, limit));
}

int get_stxt_unicode_codes(const dimension2* record, int block_index, int string_index, std::vector<int>* codes)
{
    codes->clear();
    const dimension2_stxt* stxt = get_stxt(record, block_index, string_index);
    if (!stxt) return -1;
    print_debug_msg("INFO :    Processing stxt[%d] of %d\n", string_index, record->text[block_index]->nstxt);
    // A string in another font is not an error: 0 with an empty list. A missing string or an empty
    // UTF-8 text gives -1.
    if (stxt->params.font_id != DIM2_UTF8_FONT_ID) return 0;
    const std::string text = get_stxt_utf8_text(stxt);
    if (text.empty()) {
        print_debug_msg("     : - no text, skipping\n");
        return -1;
    }
    std::vector<int> raw;
    utf8_text_to_unicode_codes(text.c_str(), &raw);
    for (int code : raw) {
        print_debug_msg("%x ", code);
        // These two signs are split into two plain characters, 8805 into ">" and "=" and 8804 into
        // "<" and "=", so one code point can give two codes.
        if (code == k_code_ge || code == k_code_le) {
            codes->push_back(code == k_code_ge ? 62 : 60);
            codes->push_back(61);
        } else {
            codes->push_back(code);
        }
    }
    return 0;
}

std::vector<int> get_stxt_gco_codes(const dimension2* record, int block_index, int string_index)
{
    std::vector<int> codes;
    const dimension2_stxt* stxt = get_stxt(record, block_index, string_index);
    if (!stxt) return codes;
    if (stxt->params.font_id == DIM2_UTF8_FONT_ID) {
        get_stxt_unicode_codes(record, block_index, string_index, &codes);
        // Replacing in place works because the code point is passed by value before the result is
        // written over it.
        for (int& code : codes) map_unicode_to_gco_char(code, &code);
    } else if (stxt->string && stxt->string->chars) {
        // Outside the UTF-8 font each array element is one gco code and is copied unchanged,
        // negative values included.
        codes.assign(stxt->string->chars, stxt->string->chars + stxt->string->nchars);
    }
    return codes;
}

int gco_char_to_text(int code, char* out)
{
    // Negative codes come from signed characters: -126 is treated as 130. The longest output is
    // that of code 145, two tagged letters of 5 bytes each and a NUL, so out needs at least 11
    // bytes.
    if (code < 0) code += 256;
    out[0] = '\0';
    if (code == 10) {
        std::strcpy(out, "\n");
    } else if (code == 124) {
        // A bar is written as "!". The "|" character itself goes out only behind a font tag, for
        // codes 131 and 136.
        std::strcpy(out, "!");
    } else if (code >= 32 && code <= 127) {
        out[0] = static_cast<char>(code);
        out[1] = '\0';
    } else if (code == 130 || code == 131 || code == 132) {
        font_markup(out, 1, code == 130 ? "`" : code == 131 ? "|" : "\\");
    } else if (code == 133 || code == 135 || code == 137 || code == 139 || code == 143 || code == 144) {
        const char* letter = code == 133 ? "w" : code == 135 ? "q" : code == 137 ? "v" : code == 139 ? "x"
                           : code == 143 ? "y" : "z";
        font_markup(out, 9, letter);
    } else if (code == 134 || code == 136 || code == 138 || code == 149) {
        font_markup(out, 8, code == 134 ? "c" : code == 136 ? "|" : code == 138 ? "d" : "e");
    } else if (code == 145) {
        font_markup(out, 8, "s");
        // Starts at offset 5 to overwrite the NUL of the first tagged letter, which joins the two
        // into one string.
        font_markup(out + 5, 8, "r");
    } else if (code >= 150 && code <= 164) {
        // One letter per code from 150 to 164, in order: 157 takes entry 7, the "a". The range
        // test above and this list must change together.
        static const char k_letters[] = {'o', 'u', 'c', 'e', 'g', 'k', 'd', 'a', 'b', 'f', 'j', 'r', 'i', 'h', 't'};
        const char letter[2] = {k_letters[code - 150], '\0'};
        font_markup(out, 9, letter);
    } else if (code == 165) {
        font_markup(out, 6, "D");
    } else if (code == 167 || code == 168 || code == 169 || code == 170 || code == 174 || code == 175 ||
               code == 176 || code == 188) {
        const char* letter = code == 167 ? "M" : code == 168 ? "S" : code == 169 ? "L" : code == 170 ? "P"
                           : code == 174 ? "T" : code == 175 ? "F" : code == 176 ? "E" : "U";
        // The circle mark comes before the font tag, because a font tag holds only for what
        // directly follows it and would be used up by "<c>".
        std::strcpy(out, "<c>");
        font_markup(out + 3, 9, letter);
    } else if (code == 173) {
        font_markup(out, 9, "<s>S");
    } else if (code == 187) {
        std::strcpy(out, "(c)");
    } else if ((code >= 128 && code <= 129) || (code >= 140 && code <= 142) || (code >= 146 && code <= 148) ||
               code == 166 || code == 171 || code == 172 || (code >= 177 && code <= 186)) {
        // Codes listed here give "?" without a message; codes outside the known ranges, such as
        // 189, give the same "?" with a warning.
        std::strcpy(out, "?");
    } else {
        std::strcpy(out, "?");
        print_warn_msg("Warning : GCO character : %d : is out of range\n", code);
    }
    return 0;
}

std::string format_fixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // Large enough for any finite double: up to 309 digits before the point, 20 after it, a sign,
    // the point and the NUL make 332 bytes. The clamp on decimals keeps that bound.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

void get_pmi_display_text(gco_data* entries, int gco_id, JtkString* out)
{
    const dimension2* own = get_dimension2(entries, gco_id);
    // Without a dimension2 record out keeps its old content. This test also comes before
    // entries[gco_id] is used below.
    if (!own || !out) return;
    const dimension2* source = own;
    const int partner = semantic_partner_id(entries[gco_id]);
    if (partner >= 0) {
        // The semantic partner replaces only the source of the text. The entry's own record still
        // decides the kind and sub_type, and a partner that is not a dimension2 record is ignored.
        if (const dimension2* linked = get_dimension2(entries, partner)) source = linked;
    }
    std::string text;
    switch (own->dim_type) {
    case 0: case 1: case 2: case 24:
        *out = JtkString("DIM" + dimension_text(source));
        return;
    case 10:
        *out = JtkString("FCF" + plain_text(source));
        return;
    case 11:
        *out = JtkString("DTM" + datum_text(source));
        return;
    case 12:
        *out = JtkString("TGT" + plain_text(source));
        return;
    case 14: {
        // The last digit of sub_type selects the process and the tens digit the final letter: 13
        // gives "SRFNMRN" and 22 gives "SRFMRRA".
        const int s = own->sub_type;
        const int process = s % 10;
        text = "SRF";
        text += process == 2 ? "MRR" : process == 3 ? "NMR" : "APA";
        text += (s / 10 == 0 || s / 10 == 2) ? "A" : "N";
        text += plain_text(source);
        *out = JtkString(out->str() + text);
        return;
    }
    // Here and for "SRF" the text is added to what out already holds, while the other kinds
    // replace it.
    case 15: case 26:
        *out = JtkString(out->str() + "WLD");
        return;
    default:
        *out = JtkString("TXT" + plain_text(source));
        return;
    }
}

int gco_char_to_pmi_markup(int code, char* out)
{
    out[0] = '\0';
    // Negative codes are refused and not shifted by 256 as in gco_char_to_text, so codes from
    // signed characters must be converted before the call.
    if (code < 32) {
        std::strcpy(out, "$");
        return -1;
    }
    // "<", ">" and "$" have a meaning in this markup, so a literal one is written with "$" in
    // front: 60 becomes "$<".
    if (code == 60 || code == 62 || code == 36) {
        out[0] = '$';
        out[1] = static_cast<char>(code);
        out[2] = '\0';
        return 0;
    }
    if (code <= 127) {
        out[0] = static_cast<char>(code);
        out[1] = '\0';
        return 0;
    }
    if (code <= 200) {
        switch (code) {
        // No markup is written for these codes: out stays empty and -1 tells the caller to leave
        // the character out.
        case 128: case 129: case 134: case 136: case 138: case 140: case 141: case 142: case 149: case 166:
            return -1;
        case 130: std::strcpy(out, "<$s>"); return 0;
        case 131: std::strcpy(out, "<O>"); return 0;
        case 132: std::strcpy(out, "<$t>"); return 0;
        case 133: std::strcpy(out, "<#c>"); return 0;
        case 135: std::strcpy(out, "<%CLINE>"); return 0;
        case 137: std::strcpy(out, "<#b>"); return 0;
        case 139: std::strcpy(out, "<#d>"); return 0;
        case 143: std::strcpy(out, "<#e>"); return 0;
        case 144: std::strcpy(out, "<#g>"); return 0;
        case 145: std::strcpy(out, "<#h>"); return 0;
        case 146: std::strcpy(out, "<J>"); return 0;
        case 147: std::strcpy(out, "<(>"); return 0;
        case 148: std::strcpy(out, "<)>"); return 0;
        case 150: std::strcpy(out, "<#f>"); return 0;
        case 164: std::strcpy(out, "<&15>"); return 0;
        case 165: std::strcpy(out, "<&14>"); return 0;
        case 167: std::strcpy(out, "<M>"); return 0;
        case 168: std::strcpy(out, "<S>"); return 0;
        case 169: std::strcpy(out, "<E>"); return 0;
        case 170: std::strcpy(out, "<P>"); return 0;
        case 171: std::strcpy(out, "<%PLUS>"); return 0;
        // One of the longest results: 8 characters and a NUL, so out needs at least 9 bytes.
        case 172: std::strcpy(out, "<%MINUS>"); return 0;
        case 173: std::strcpy(out, "<&S>"); return 0;
        case 174: std::strcpy(out, "<&T>"); return 0;
        case 175: std::strcpy(out, "<&F>"); return 0;
        case 176: std::strcpy(out, "<&E>"); return 0;
        case 200: std::strcpy(out, "<+>"); return 0;
        default:
            // Numbered from 1: 151 gives "<&1>" and 163 gives "<&13>". Codes 164 and 165 have
            // cases of their own, with 15 and 14 in that order.
            if (code >= 151 && code <= 163) {
                std::snprintf(out, 9, "<&%d>", code - 150);
                return 0;
            }
            // Codes up to 200 without a case, such as 180, go out as a single raw byte.
            out[0] = static_cast<char>(code);
            out[1] = '\0';
            return 0;
        }
    }
    // Codes 201 to 254 pass as raw bytes only while the global bsh is set. Otherwise they end like
    // 255 and above, with "$" and -1.
    if (code <= 254 && bsh) {
        out[0] = static_cast<char>(code);
        out[1] = '\0';
        return 0;
    }
    std::strcpy(out, "$");
    return -1;
}

std::string gco_chars_to_pmi_text(const int* codes, int count)
{
    std::string text;
    char buffer[16];
    // Only successful conversions are added, so a refused code leaves nothing behind, not even its
    // "$": 65, 130, 128 give "A<$s>". Null codes give an empty text.
    for (int i = 0; codes && i < count; ++i)
        if (gco_char_to_pmi_markup(codes[i], buffer) == 0) text += buffer;
    return text;
}

std::string format_pmi_colour(int colour)
{
    int red = 0, green = 0, blue = 0;
    unpack_rgb_colour(colour, &red, &green, &blue);
    char buffer[32];
    // Blue comes first and red last, after a fixed 00 byte: pure red gives "0x000000FF".
    std::snprintf(buffer, sizeof buffer, "0x00%02X%02X%02X", blue & 0xFF, green & 0xFF, red & 0xFF);
    return buffer;
}

std::string format_pmi_item_colour(int colour)
{
    int red = 0, green = 0, blue = 0;
    unpack_rgb_colour(colour, &red, &green, &blue);
    char buffer[32];
    // The same byte order as format_pmi_colour, but in lower case and without the leading 00 byte:
    // pure red gives "0x0000ff".
    std::snprintf(buffer, sizeof buffer, "0x%02x%02x%02x", blue & 0xFF, green & 0xFF, red & 0xFF);
    return buffer;
}
