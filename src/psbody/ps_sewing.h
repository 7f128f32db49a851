// Sewing of the one-face sheets of a solid into as few bodies as the kernel can make (one batch,
// or chunks followed by a batch over their results), and the rating of the bodies that sewing
// left so that tiny and superfluous ones can be dropped.
#pragma once

// sew_mode values: 0 first attempt in one batch, 1 retry in chunks, 2 (returned) more than one
// chunk was sewn, 3 final batch over the chunk results.
enum { SEW_MODE_BATCH = 0, SEW_MODE_CHUNKS = 1, SEW_MODE_CHUNKED = 2, SEW_MODE_FINAL = 3 };

struct body_statistics {
    int tag;
    int type;      // 5601 solid, anything else a sheet
    int faces;
    int tiny;      // 1 when the box diagonal is below .0254 mm
    double area;   // model units squared
    int keep;      // -1 not rated, 0 drop, 1 keep
};

// Sews the bodies among tags[0 .. *count - 1] (wire assemblies pass through). closed: 1 for a
// closed solid. The tags and count are replaced by the result; 0 when the count is above 0.
int sew_bodies_ps(int closed, int faces_failed, int* tags, int* count, int* sew_mode);
// The sewing of a solid's sheets: one batch; when that leaves nothing, chunks, and after more
// than one chunk a last batch over the chunk results.
void sew_sheets_with_retries_ps(int closed, int faces_failed, int* tags, int* count);
// Rates n bodies into records the caller frees with free(); 0, or -1 when none can be had.
int eval_body_statistics_ps(int n, const int* tags, body_statistics** records);

// The kernel's sewing option record as this builder fills it (token 18076, or 18078 when
// QN_SEW_DEL_DUPL is set, unless `token` is given above 0) with `iterations` iterations.
struct PK_BODY_sew_bodies_o_t;
void fill_sew_options_ps(PK_BODY_sew_bodies_o_t* options, int iterations, int token);
// The number of incremental sewing iterations of the options (`sew_increm`).
int sew_iterations_ps();
// Classes the tags into bodies to sew and wire assemblies (writing the "Entities Created" line).
void class_sew_tags_ps(const int* tags, int count, int* bodies, int* nbodies, int* assemblies, int* nassemblies,
                       bool report);
// Sets the sewing environment flag once (0 kernel marks, 1 host marks) and returns it.
int sewing_environment_ps();
