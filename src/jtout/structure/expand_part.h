// The expand-part option: a single part may be written as an assembly. The step accepts the
// option for a part (collapse-hierarchy mode -1, output units settled) and drops it for an
// assembly; the export then goes on as usual.
#pragma once

#include "model/gco_block.h"

class JtkConfig;
class JtkCADExporter;

// Collapse-hierarchy mode while an accepted expand-part option is in force (no option sets it).
enum { COLLAPSE_HIERARCHY_EXPAND_PART = -1 };

// With `expand_part` set: a block holding a live instance (ditto) is an assembly, the option
// is cleared ("Ignore 'expand_part' option, this is an assembly !\n"); otherwise it is
// accepted ("Accept 'expand_part' option, this is a part\n"), the collapse-hierarchy mode
// becomes -1 and the output units code is settled. Always 0.
int apply_expand_part_option(gco_block* block, const char* output_name, JtkConfig* config, JtkCADExporter* exporter);
