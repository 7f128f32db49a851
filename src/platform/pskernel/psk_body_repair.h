// Shell repair of a body for PK_BODY_repair_shells (internal to the stand-in).
#pragma once

// Orients the faces of each shell of a live body alike and a solid's shells outward (OCCT's
// shell and solid fixes). Answers the repair status: PSK_REPAIR_NOTHING_TO_DO, PSK_REPAIR_FAILED
// (body unchanged) or PSK_REPAIR_DONE (faces, edges and vertices keep their tags).
int psk_repair_body_shells(int body);
