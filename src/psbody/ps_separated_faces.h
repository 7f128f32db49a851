// Separated-face bodies: a closed solid that the solid road could not make, rebuilt face by face
// (each face repaired and prepared on its own, up to five tries at growing tolerances with
// `csgfix`), the sheets sewn in up to four passes at doubling tolerance, and the void shells of a
// multi-shell result subtracted from the largest one. Only the lines of the tries and passes that
// count reach the progress file.
#pragma once

#include "model/gco_block.h"

// The bodies of solid `solid_id` into tags[] (room for one per face and more); *count is set,
// *faces_made and *faces_failed are raised. 0 when the count ends above 0, else -1. Every body is
// handed out once, and only bodies that exist when the call returns.
int create_body_from_separated_faces(gco_data* entries, int solid_id, int* tags, int* count, int* faces_made,
                                     int* faces_failed);

// The sewing passes of the separated-face road over the bodies and wire assemblies of tags[]
// (sew_case 1 closed solid with every face made, 2 with failed faces, 3 open solid); the tags
// become the bodies that exist afterwards, each once.
void sew_separated_face_bodies_ps(int sew_case, int* tags, int* count);
// The error-data file of faces that could not be made, written when DEBUG_FIX_SOLID is set: a
// new file of a unique name "gco_errs<solid>_XXXXXX" created in the temporary folder (never an
// existing file or link). Its path (caller frees), or null when it cannot be made.
char* write_face_error_data_ps(gco_block* errors, int solid_id);
