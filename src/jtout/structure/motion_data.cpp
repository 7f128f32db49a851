// Motion data: the run-wide motion list (motions in order of first appearance, found by
// name; instances in order of first appearance, found by gco_id; frames in the order added)
// and its hand-over to the JT toolkit's motion exporter.
#include "jtout/structure/motion_data.h"

#include "jtout/structure/mass_properties.h"

#include "model/message_printers.h"
#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Null means that no frame has been added since the start or since the last free. The list is
// created on demand by add_motion_frame, read by the report and the export, and set back to null
// by free_motion_list, so one process can collect again after an export.
motion_list* run_motions = nullptr;

// Names are compared exactly, case included. With frames arriving for "A", "B", "A", the list
// holds A then B, and the third frame joins the existing A. Needs run_motions to be allocated;
// returns null when memory runs out, with the list left as it was.
motion* find_or_add_motion(const char* name)
{
    for (motion* item = run_motions->first_motion; item; item = item->next) {
        if (std::strcmp(item->name, name) == 0) return item;
    }
    // calloc leaves the links null and the counts zero, which is the valid state of a motion
    // without instances.
    motion* item = static_cast<motion*>(std::calloc(1, sizeof(motion)));
    if (!item) return nullptr;
    item->name = strdup(name);
    if (!item->name) {
        std::free(item);
        return nullptr;
    }
    // The tail pointer makes appending constant-time and keeps the order of first appearance. It
    // must move together with the chain, or the next append would lose entries.
    if (run_motions->last_motion) run_motions->last_motion->next = item;
    else run_motions->first_motion = item;
    run_motions->last_motion = item;
    run_motions->motion_count++;
    return item;
}

// The key is gco_id within one motion, so the same entity under two motions has two separate
// instances. For an instance that already exists, the node argument is ignored and the first one
// stays.
motion_instance* find_or_add_instance(motion* owner, int gco_id, JtkHierarchy* node)
{
    for (motion_instance* item = owner->first_instance; item; item = item->next) {
        if (item->gco_id == gco_id) return item;
    }
    motion_instance* item = static_cast<motion_instance*>(std::calloc(1, sizeof(motion_instance)));
    if (!item) return nullptr;
    item->node = node;
    item->gco_id = gco_id;
    if (owner->last_instance) owner->last_instance->next = item;
    else owner->first_instance = item;
    owner->last_instance = item;
    owner->instance_count++;
    return item;
}

}  // namespace

motion_list* get_motion_list()
{
    return run_motions;
}

// Frames are appended as they come: they are neither sorted by number nor checked for duplicates,
// so numbers 5, 2, 5 stay three frames in that order.
int add_motion_frame(const char* motion_name, int gco_id, JtkHierarchy* node, int frame_number,
                     JtkTransform* transform)
{
    if (!motion_name || !transform) return -1;
    if (!run_motions) {
        run_motions = static_cast<motion_list*>(std::calloc(1, sizeof(motion_list)));
        if (!run_motions) return -1;
    }
    motion* owner = find_or_add_motion(motion_name);
    if (!owner) return -1;
    motion_instance* instance = find_or_add_instance(owner, gco_id, node);
    if (!instance) return -1;
    motion_frame* frame = static_cast<motion_frame*>(std::calloc(1, sizeof(motion_frame)));
    // A failure here can leave a new motion and an instance with no frames in the list;
    // write_motion_data skips such an instance when it sets the frames.
    if (!frame) return -1;
    frame->frame_number = frame_number;
    frame->transform = transform;
    // This reference belongs to the list and is given back in free_motion_list; the caller keeps
    // responsibility for its own.
    transform->ref();
    if (instance->last_frame) instance->last_frame->next = frame;
    else instance->first_frame = frame;
    instance->last_frame = frame;
    instance->frame_count++;
    return 0;
}

void collect_motion_frames(gco_data* entries, int gco_id, JtkHierarchy* node, char* cadid_name, char* cadid_text)
{
    // A node with CADID texts is first entered into the CADID map.
    if (cadid_name && cadid_text) write_cadid_entry(entries, gco_id, cadid_name, cadid_text, 1, node);
    // Null entries or a negative id give no attribute list, and the loop then does nothing. The
    // CADID entry above is written even so.
    const attributes* list = entries && gco_id >= 0 ? entries[gco_id].attributes : nullptr;
    for (int i = 0; list && i < list->count; ++i) {
        const attribute& item = list->items[i];
        // The value type and count are checked before the values are read, since the code below
        // reads v[0] to v[12] as doubles without further tests.
        if (item.key != MOTION_ATTRIBUTE_KEY || item.value_type != 'd' || item.nvalues != MOTION_ATTRIBUTE_VALUES ||
            !item.values) {
            continue;
        }
        const attribute_value* v = item.values;
        // Rows of rotation and scale, then the translation row (row-vector convention).
        float elements[16] = {
            static_cast<float>(v[1].d),  static_cast<float>(v[2].d),  static_cast<float>(v[3].d),  0.0f,
            static_cast<float>(v[4].d),  static_cast<float>(v[5].d),  static_cast<float>(v[6].d),  0.0f,
            static_cast<float>(v[7].d),  static_cast<float>(v[8].d),  static_cast<float>(v[9].d),  0.0f,
            static_cast<float>(v[10].d), static_cast<float>(v[11].d), static_cast<float>(v[12].d), 1.0f};
        JtkTransform* transform = JtkEntityFactory::createTransform(elements);
        if (!transform) continue;
        // Holds the transform during the add. After the matching unref below, the list's own
        // reference keeps it alive if the add succeeded.
        transform->ref();
        // The conversion drops any fraction, so 12.9 becomes frame 12.
        int frame_number = static_cast<int>(v[0].d);
        if (add_motion_frame(item.name, gco_id, node, frame_number, transform) != 0) {
            print_warn_msg("Problems adding Motion data in JT\n");
        }
        transform->unref();
    }
}

void print_motion_list()
{
    if (!run_motions) return;
    print_info_msg("%d Motion Definitions Found ...\n", run_motions->motion_count);
    for (motion* item = run_motions->first_motion; item; item = item->next) {
        print_debug_msg("  Motion Definitions For '%s' ...\n", item->name);
        print_debug_msg("    There are '%d' Instances\n", item->instance_count);
        for (motion_instance* instance = item->first_instance; instance; instance = instance->next) {
            print_debug_msg("    Motion Instance for GCO ID '%d' ...\n", instance->gco_id);
            print_debug_msg("      There are '%d' Frames\n", instance->frame_count);
            for (motion_frame* frame = instance->first_frame; frame; frame = frame->next) {
                print_debug_msg("        Frame ID '%d' Elements are:\n", frame->frame_number);
                float m[16];
                frame->transform->getTElements(m);
                for (int row = 0; row < 4; ++row) {
                    // Elements are printed in storage order, four to a line; row 3 starts at m[12]
                    // and shows the translation.
                    print_debug_msg("          %f %f %f %f\n", m[4 * row], m[4 * row + 1], m[4 * row + 2],
                                    m[4 * row + 3]);
                }
            }
        }
    }
}

void write_motion_data(JtkHierarchy* root, const char* jt_output_path)
{
    // A list with no motions can exist when its allocation succeeded but that of the first motion
    // failed, so it is freed here as well.
    if (!run_motions || run_motions->motion_count == 0) {
        free_motion_list();
        return;
    }
    print_motion_list();
    JtkMotionExporter* exporter = JtkEntityFactory::createMotionExporter();
    if (exporter) {
        exporter->ref();
        for (motion* item = run_motions->first_motion; item; item = item->next) {
            // One exporter serves all motions, so the assembly, path and name are set again before
            // each motion's instances are handed over.
            exporter->setAssembly(root);
            exporter->setOutputPath(JtkString(jt_output_path));
            exporter->setMotionName(JtkString(item->name));
            for (motion_instance* instance = item->first_instance; instance; instance = instance->next) {
                if (instance->frame_count == 0) continue;
                std::vector<JtkTransform*> frames;
                for (motion_frame* frame = instance->first_frame; frame; frame = frame->next) {
                    // The vector borrows the pointers. They stay valid through write because the
                    // list keeps its references until free_motion_list at the end of the function.
                    frames.push_back(frame->transform);
                }
                exporter->takeNode(instance->node);
                exporter->setNodeFrames(instance->node, frames.data(), static_cast<int>(frames.size()));
            }
            exporter->write(0, "");
            exporter->setMotionName(JtkString(item->name));
            for (motion_instance* instance = item->first_instance; instance; instance = instance->next) {
                exporter->takeNode(instance->node);
            }
        }
        exporter->unref();
    }
    // Reached also when no exporter could be made, so the frames never carry over into a later
    // export.
    free_motion_list();
}

// Works from the inside out: frames, then instances, then motions. Each next pointer is read
// before its holder is freed. Pointers obtained from get_motion_list are invalid afterwards.
void free_motion_list()
{
    if (!run_motions) return;
    motion* item = run_motions->first_motion;
    while (item) {
        motion_instance* instance = item->first_instance;
        while (instance) {
            motion_frame* frame = instance->first_frame;
            while (frame) {
                motion_frame* next_frame = frame->next;
                // Gives back the reference taken in add_motion_frame; the transform itself must
                // not be passed to free.
                frame->transform->unref();
                std::free(frame);
                frame = next_frame;
            }
            motion_instance* next_instance = instance->next;
            std::free(instance);
            instance = next_instance;
        }
        motion* next = item->next;
        std::free(item->name);
        std::free(item);
        item = next;
    }
    std::free(run_motions);
    run_motions = nullptr;
}
