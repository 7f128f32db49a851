// Stroke-font text frames: the translator's exported classes that turn the text of a PMI note
// into polylines (a list of cumulative polyline end counts and a list of 2-D points in the
// note's plane), for use by other programs. They draw with the built-in stroke font.
#pragma once

#include <cstdint>

class Generic_Float_Buffer;
class Generic_Short_Buffer;

// One generic PMI attribute: a name and a value text (the third field is not read).
struct PMIAttrEntry {
    const char* name;
    const char* value;
    const void* reserved;
};

// Generic PMI attributes: ORIENTATION, ORIENTATION_REF, TEXT_ANGLE and the FRAME_* sizes are read.
struct PMIAttrGeneric {
    const PMIAttrEntry* entries;
    int32_t count;
};

// The note whose text is stroked.
struct PMIAttrNote {
    float height;           // text height h
    float width_factor;     // character width = h x width factor
    float line_spacing;     // line spacing factor (0.5 when not positive)
    int32_t justification;  // 1 right, 3 left from 0.2, others centred; negative: one line of height L h
    int32_t circular;       // 1 for a circular note frame
    const char* text;       // NUL-terminated; "\n" separates lines; markup "<F" byte 1..9 ">" (font of the next character), "<c>", "<s>S"
};

class PMITessFrame_GCO {
public:
    PMITessFrame_GCO();
    explicit PMITessFrame_GCO(const PMIAttrGeneric* attributes);
    PMITessFrame_GCO(const PMITessFrame_GCO& other);
    PMITessFrame_GCO& operator=(const PMITessFrame_GCO& other);
    virtual ~PMITessFrame_GCO();

    // Strokes the frame's text: end counts (the first 0) and x, y points are appended.
    virtual int createPolylines(Generic_Short_Buffer& ends, Generic_Float_Buffer& points) = 0;

protected:
    // One character of the built-in font 1 (font 9 for font number 9) at the pen, which moves on.
    // 1 drawn, -1 no glyph or no room left in the 16-bit end counts.
    int _getPolylineForSymbol2(int code, int font, float& pen_x, float height, float width,
                               Generic_Short_Buffer& ends, Generic_Float_Buffer& points, float pen_y, float scale);
    // One gco character or the first character of a UTF-8 text through the file-loaded stroke
    // fonts; none are loaded, so both report the missing font and give -1.
    int _getPolylineForGcoChar(int gco_code, int font, float& pen_x, float height, float width,
                               Generic_Short_Buffer& ends, Generic_Float_Buffer& points, float pen_y, float scale);
    int _getPolylineForUTF8(char* text, int font, float& pen_x, float height, float width,
                            Generic_Short_Buffer& ends, Generic_Float_Buffer& points, float pen_y, float scale);

    // The value text of a generic attribute, null when absent.
    const char* attribute_value(const char* name) const;

    const PMIAttrGeneric* attributes_;
    int32_t font_;
};

class PMITessNoteFrame_GCO : public PMITessFrame_GCO {
public:
    explicit PMITessNoteFrame_GCO(const PMIAttrNote& note);
    PMITessNoteFrame_GCO(const PMIAttrNote& note, const PMIAttrGeneric* attributes);
    PMITessNoteFrame_GCO(const PMITessNoteFrame_GCO& other);
    PMITessNoteFrame_GCO& operator=(const PMITessNoteFrame_GCO& other);
    ~PMITessNoteFrame_GCO() override;

    // Lays out the note's lines in its frame (rectangular or circular) and strokes them. 1, or -1
    // when the text needs more than 32767 points (nothing of it is appended then).
    int createPolylines(Generic_Short_Buffer& ends, Generic_Float_Buffer& points) override;

private:
    const PMIAttrNote* note_;
};

// The unicode code point of a gco character code (9633, the unfilled square, for codes
// without one); a negative code is taken + 256.
int map_gco_char_to_unicode(int code);
