// Reversal of a face's side: its normal sense, the direction of every edge use, the
// parameter direction of its uv curves and the order of the uses in every loop; and the
// reversal of a face's surface with the face's loops mapped onto the reversed parameters.
#pragma once

struct face;
struct gco_data;

// Negates dirn and every edge-use direction, reverses every uv curve in place and the order
// of the uses (ids, directions and uv curves together) inside every domain. A null face is
// left alone.
void reverse_gco_face(face** address);

// Reverses the surface of one entry in place by its type: psurface (u direction), tabulated
// cylinder (generator), surface of revolution (generator and sense of rotation), plane (normal
// and v direction). Other types and an entry without data are left as they are.
void reverse_face_surface(gco_data* entry);

// Turns the face's surface over (reverse_face_surface), reverses the face (reverse_gco_face)
// and maps every uv curve of the face into the reversed parameters: on a plane v is negated,
// on other surfaces u is mirrored within the surface's u range. On a psurface, a tabulated
// cylinder and a plane the uv curves keep their surface points; on a surface of revolution the
// reversed sense of rotation is what a mirrored surface needs (the block operations' mirror),
// so that there too the face keeps its points. 0, or -1 (nothing changed) when face_id is no
// face.
int reverse_face_orientation(gco_data* entries, int face_id);
