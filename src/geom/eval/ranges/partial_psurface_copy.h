// A copy of a psurface restricted to a parameter box: the pole columns and rows that cannot
// reach the box are left out before the copy is cut to it, so that the pieces of a split
// face carry only the part of the net they use.
#pragma once

struct psurface;

// A new psurface for the box ulo..uhi, vlo..vhi. A record not of knot form 'n', or one that
// would lose no column or row, is copied whole (copy_psurface). Otherwise the leading and
// trailing columns (rows) whose interior knots lie wholly before ulo (vlo) or after uhi (vhi)
// are left out, and the copy is cut to the box in each direction that lost poles
// (trim_psurface_u / trim_psurface_v); when a cut fails, a whole copy is returned instead.
// Null for a record that is no psurface (library error 1 "copy_partial_psurface") or when
// out of memory.
psurface* copy_partial_psurface(psurface* s, double ulo, double uhi, double vlo, double vhi);
