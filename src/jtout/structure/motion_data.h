// Motion data: key frames carried by gco entities (attributes of key 44445 with 13 doubles:
// the frame number and the 12 values of a transform) are collected, while the JT tree is
// written, into one run-wide list of motions, instances and frames, and handed to the JT
// toolkit's motion exporter just before the JT export.
#pragma once

#include "model/gco_block.h"

class JtkHierarchy;
class JtkTransform;

enum { MOTION_ATTRIBUTE_KEY = 44445, MOTION_ATTRIBUTE_VALUES = 13 };

struct motion_frame {
    int frame_number;
    JtkTransform* transform;   // the list holds one toolkit reference
    motion_frame* next;
};

struct motion_instance {
    JtkHierarchy* node;        // the node given with the instance's first frame
    int gco_id;                // key within its motion
    motion_instance* next;
    int frame_count;
    motion_frame* first_frame;
    motion_frame* last_frame;
};

struct motion {
    char* name;                // owned
    motion* next;
    int instance_count;
    motion_instance* first_instance;
    motion_instance* last_instance;
};

struct motion_list {
    int motion_count;
    motion* first_motion;
    motion* last_motion;
};

// The run's motion list (null until the first frame is added).
motion_list* get_motion_list();

// Adds one frame to the run's list: the motion found by name or appended, the instance
// found by gco_id or appended with `node`, the frame appended. 0 on success, -1 on failure.
int add_motion_frame(const char* motion_name, int gco_id, JtkHierarchy* node, int frame_number,
                     JtkTransform* transform);

// Every motion attribute of the entity, in attribute order, becomes a frame of `node`;
// an attribute whose transform cannot be made is skipped, a failed add is warned
// ("Problems adding Motion data in JT\n"). The CADID texts are handed on by the node
// writer to the CADID map; they are not used here.
void collect_motion_frames(gco_data* entries, int gco_id, JtkHierarchy* node, char* cadid_name, char* cadid_text);

// Report of the list: the count of motions (info), then motions, instances and frames (debug).
void print_motion_list();

// Writes the run's list through one motion exporter (motion by motion, to the JT output
// path) and frees it. Nothing for an empty list.
void write_motion_data(JtkHierarchy* root, const char* jt_output_path);

// Frees the run's list (frames release their transforms).
void free_motion_list();
