// Child translations of the GCO files that an assembly references: one run of the
// converter script "rzf_jt.cmd" per referenced part file, in parallel, at most
// `max_processes` at a time, each writing its own JT file, progress file and log.
#pragma once

#include "model/gco_block.h"
#include "model/string_containers.h"
#include "platform/os/os_system.h"

// Longest interval between two looks at the running children, in milliseconds (the wait
// ends earlier when a child ends).
const int CHILD_POLL_INTERVAL_MS = 2000;

// One running child.
struct child_process_info {
    int process_id;   // 0 when the child was not started
};

// Starts the child translation of every referenced GCO file of `block` (details carrying
// the attribute 21003) and waits for all of them. Nothing in the single-file JT structure
// mode. Returns 0.
int translate_referenced_gco_files(gco_block* block, const char* output_name);

// 1 when `file_name` is in `names_used` and the unique-part check is on, else 0.
int is_duplicate_part_file(const Generic_Str_Block_List* names_used, const char* file_name);

// Starts the converter for the referenced `gco_file`, writing the part `part_file_name`
// of the output `output_name` in the JT structure mode of the exporter (jt_structure_mode:
// 2 puts the part files into a folder named after the output). Waits first for a free
// place in the pool. 0 when started; -1 when not (a part file name with a ".." component,
// converter, GCO file or placeholder JT file missing, or the start failed).
int submit_child_translation(const char* gco_file, const char* output_name, const char* part_file_name);

// Waits until no more than `limit` children run, looking at them at least every
// CHILD_POLL_INTERVAL_MS and as soon as one ends; reports each child that ended. Returns the
// count still running.
int wait_for_child_translations(int limit);

// Starts `argv` (a null-terminated argument vector; a ".cmd" script runs under /bin/sh)
// in a process group of its own without waiting, its output redirected by `output` (may
// be null). `*info` gets the child's id, or stays zero when the start failed. 0, or the
// system error code.
int launch_async_process(child_process_info* info, char** argv, const os_child_output* output);

// Number of places of the pool (0 before the first submission) and of running children.
int child_pool_capacity();
int child_pool_running();
// Frees the pool when no child runs (the next submission makes a new one). 0, or -1 while
// children run.
int free_child_pool();
