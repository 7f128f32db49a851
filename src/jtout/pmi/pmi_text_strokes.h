// The texts of an annotation drawn in the built-in stroke font: each text block of a dimension2
// becomes one stroked text of its PMI entity (its characters' glyph polylines in model space,
// placed by the block's origin and axes and each string's height and line).
#pragma once

class JtkPMIVisualEntity;
struct dimension2;

// Line pitch of stacked strings, in text heights over one height, when a string gives no line
// spacing of its own.
const double k_pmi_default_line_spacing = 0.5;

// Strokes every text block of `record` into `entity` (one addVisualTextStrokes per block that has
// characters): block b's strings from its origin (the origin's coordinates taken along the
// block's own axes, as the annotation's graphics are) along the block's x axis, a string at its
// own origin when it gives one, else after the string before it on the same line, or at the start
// of its line (line n lies (n - 1) x (1 + line spacing) heights below line 1). Characters without a
// glyph leave a blank. A record whose graphics already carry its rendered text (pass 12) is
// skipped. Returns the number of texts added.
int put_pmi_text_strokes(JtkPMIVisualEntity* entity, const dimension2* record);
