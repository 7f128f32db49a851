// Shell repair of a body for PK_BODY_repair_shells (internal to the stand-in).
#pragma once

#include <ShapeBuild_ReShape.hxx>

#include "platform/pskernel/psk_records.h"

// Orients the faces of each shell of a live body alike and a solid's shells outward (OCCT's
// shell and solid fixes). Answers the repair status: PSK_REPAIR_NOTHING_TO_DO, PSK_REPAIR_FAILED
// (body unchanged) or PSK_REPAIR_DONE (faces, edges and vertices keep their tags).
int psk_repair_body_shells(int body);

// The tags of a body's faces, edges and vertices bound to their images through a fix's re-shape
// context (an image of another kind, or one taken already, keeps no tag), for psk_import_shape.
void psk_keep_tags_through_reshape(int body, const PskBodyCache& cache, const Handle(ShapeBuild_ReShape)& context,
                                   PskKeptTags* kept);
