// The option parser: the six word groups as tables of words, each row naming how its word
// is matched and the action that applies its value, then the deprecated mask file and the
// number-range parser. Words are matched exactly in their lower-case form and, unless a
// word has one form only, in their upper-case form; a few are compared ignoring case or
// recognised by their first characters. Messages go straight to standard output.
#include "model/option_words.h"

#include "model/file_utils.h"
#include "model/message_printers.h"
#include "model/progress_file.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

// ---- numbers ---------------------------------------------------------------------------

// An integer option value read as atoi reads it (leading blanks, a sign, the digits up to the
// first other character, 0 for none), but held to the int range instead of wrapping.
static int option_int(const char* text)
{
    if (!text) return 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A real option value read as atof reads it; an infinite or not-a-number value reads as 0,
// which every option taking a real refuses or treats as no value.
static double option_real(const char* text)
{
    if (!text) return 0.0;
    double value = std::strtod(text, nullptr);
    return std::isfinite(value) ? value : 0.0;
}

// ---- matching --------------------------------------------------------------------------

// 1 when `word` is `lower` in its upper-case form.
static int is_upper_form(const char* word, const char* lower)
{
    size_t i = 0;
    for (; lower[i] && word[i]; i++)
        if (word[i] != (char)std::toupper((unsigned char)lower[i])) return 0;
    return lower[i] == word[i];
}

// The usual match: the lower-case form or the upper-case form.
static int is_word(const char* word, const char* lower)
{
    return std::strcmp(word, lower) == 0 || is_upper_form(word, lower);
}

// Words with one form only.
static int is_exact(const char* word, const char* form)
{
    return std::strcmp(word, form) == 0;
}

static int is_any_case(const char* word, const char* form)
{
    return strcasecmp(word, form) == 0;
}

// First `n` characters in the lower- or upper-case form.
static int has_prefix(const char* word, const char* lower, size_t n)
{
    if (std::strncmp(word, lower, n) == 0) return 1;
    for (size_t i = 0; i < n; i++) {
        if (!lower[i]) return word[i] == '\0';
        if (word[i] != (char)std::toupper((unsigned char)lower[i])) return 0;
    }
    return 1;
}

static int starts_with(const char* word, const char* lower)
{
    return has_prefix(word, lower, std::strlen(lower));
}

static int holds(const char* word, const char* lower)
{
    if (std::strstr(word, lower)) return 1;
    char upper[64];
    size_t n = std::strlen(lower);
    if (n >= sizeof upper) return 0;
    for (size_t i = 0; i <= n; i++) upper[i] = (char)std::toupper((unsigned char)lower[i]);
    return std::strstr(word, upper) != nullptr;
}

static void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// ---- the cursor ------------------------------------------------------------------------

static const char* current(const Word_Cursor* c)
{
    return c->words[c->at];
}

// The word after the cursor, null when the cursor stands on the last word.
static const char* next_value(const Word_Cursor* c)
{
    return c->at + 1 < c->count ? c->words[c->at + 1] : nullptr;
}

// A consumed value: the cursor moves onto it and later groups test it.
static void consume(Word_Cursor* c)
{
    c->at++;
}

static void missing_value(const char* message)
{
    console("%s", message);
    main_status = 1;
}

// Copies a consumed text value into a setting.
static void take_text(Word_Cursor* c, char** setting)
{
    const char* value = next_value(c);
    if (!value) return;
    set_text_setting(setting, value);
    consume(c);
}

static void set_progress_path(Word_Cursor* c, const char* missing, int append)
{
    const char* value = next_value(c);
    if (!value) {
        missing_value(missing);
        return;
    }
    consume(c);
    if (std::strlen(value) >= (size_t)PROGRESS_PATH_SIZE) {
        console("Error - progress file path too long - ignored\n");
        return;
    }
    std::strcpy(progress_file_path, value);
    if (append) progress_append_mode = 1;
}

// Unit words as the units and output_units options read them; 0 for no unit word.
static double unit_word_factor(const char* word)
{
    struct Unit { const char* name; double factor; };
    static const Unit units[] = {
        {"mm", 1.0}, {"m", 1000.0}, {"metres", 1000.0}, {"metre", 1000.0},
        {"inches", 25.4}, {"feet", 304.8}, {"yards", 914.4},
    };
    for (const Unit& u : units)
        if (is_word(word, u.name)) return u.factor;
    return 0.0;
}

// units / output_units: a unit word (not consumed) or a number above 0 (consumed).
static void set_units(Word_Cursor* c, double* factor)
{
    const char* value = next_value(c);
    if (!value) {
        missing_value("Error - Units option specified but no value supplied\n");
        return;
    }
    double unit = unit_word_factor(value);
    if (unit > 0.0) {
        *factor = unit;
        return;
    }
    double number = option_real(value);
    if (number > 0.0) {
        *factor = number;
        consume(c);
    } else {
        console("Error - Units value invalid - %s\n", value);
    }
}

// A real consumed only when it lies in (low, high); returns 1 when it was taken.
static int take_real_in(Word_Cursor* c, double low, double high, double* setting)
{
    const char* value = next_value(c);
    if (!value) return 0;
    double number = option_real(value);
    if (number > low && number < high) {
        *setting = number;
        consume(c);
        return 1;
    }
    return 0;
}

static constexpr double NO_UPPER_LIMIT = 1e308;

// Ten times a version number: values below `limit` are version numbers, larger ones are
// taken as they stand. Rounded, so that 8.1 gives 81. Stored in `*version` only when it
// lies in [low, high] (checked before the conversion, so no value can overflow); 1 then.
static int set_version_times_ten(double value, double limit, int low, int high, int* version)
{
    double tenfold = (value < limit ? value * 10.0 : value) + 0.5;
    if (!(tenfold >= low && tenfold < high + 1.0)) return 0;
    *version = (int)tenfold;
    return 1;
}

// ---- the word tables -------------------------------------------------------------------

// How a row recognises the word under the cursor.
enum Word_Match {
    MATCH_WORD,         // the lower-case form or its upper-case form
    MATCH_EXACT,        // exactly as written
    MATCH_ANY_CASE,     // in any mix of cases
    MATCH_PREFIX,       // starts with the lower-case form or its upper-case form
    MATCH_EXACT_PREFIX, // starts with the text exactly as written
    MATCH_ANY_CASE_PREFIX,
    MATCH_HOLDS,        // holds the lower-case form or its upper-case form anywhere
    // The whole word in any mix of cases, once its first `head` characters are the
    // lower-case or upper-case form (the view words) or exactly as written (the PMI words).
    MATCH_ANY_CASE_AFTER_PREFIX,
    MATCH_ANY_CASE_AFTER_EXACT_PREFIX,
};

struct Option_Word;
typedef void (*Word_Action)(Word_Cursor* c, const Option_Word* row);

// One word of a group: how it is matched and what it does. The fields after `action` are
// the action's arguments; each builder below fills those its action reads.
struct Option_Word {
    Word_Match match;
    const char* word;
    int head;             // prefix length of the MATCH_ANY_CASE_AFTER_* matches
    Word_Action action;   // null: the word is recognised and has no effect
    int* flag;            // set to `state` ...
    int state;
    int* also;            // ... and this one to `also_state`, when not null
    int also_state;
    char** text;          // text setting that receives the value
    double* real;         // real setting that receives the value
    double low, high;     // a real value is taken when it lies in (low, high)
    const char* missing;  // said when the value is missing
    const char* invalid;  // said, with the value, when it is not valid
};

static int row_matches(const char* w, const Option_Word* row)
{
    switch (row->match) {
    case MATCH_WORD: return is_word(w, row->word);
    case MATCH_EXACT: return is_exact(w, row->word);
    case MATCH_ANY_CASE: return is_any_case(w, row->word);
    case MATCH_PREFIX: return starts_with(w, row->word);
    case MATCH_EXACT_PREFIX: return std::strncmp(w, row->word, std::strlen(row->word)) == 0;
    case MATCH_ANY_CASE_PREFIX: return strncasecmp(w, row->word, std::strlen(row->word)) == 0;
    case MATCH_HOLDS: return holds(w, row->word);
    case MATCH_ANY_CASE_AFTER_PREFIX:
        return has_prefix(w, row->word, (size_t)row->head) && is_any_case(w, row->word);
    case MATCH_ANY_CASE_AFTER_EXACT_PREFIX:
        return std::strncmp(w, row->word, (size_t)row->head) == 0 && is_any_case(w, row->word);
    }
    return 0;
}

// Applies the first row of `rows` that matches the word under the cursor; 1 when one did.
template <size_t N>
static int apply_first_match(Word_Cursor* c, const Option_Word (&rows)[N])
{
    const char* w = current(c);
    for (const Option_Word& row : rows)
        if (row_matches(w, &row)) {
            if (row.action) row.action(c, &row);
            return 1;
        }
    return 0;
}

// ---- actions ---------------------------------------------------------------------------

static void set_flags(Word_Cursor*, const Option_Word* row)
{
    *row->flag = row->state;
    if (row->also) *row->also = row->also_state;
}

static void add_to_flag(Word_Cursor*, const Option_Word* row)
{
    *row->flag += row->state;
}

// The value as text (consumed); nothing when there is none. Flags are set either way.
static void take_text_value(Word_Cursor* c, const Option_Word* row)
{
    if (row->flag) set_flags(c, row);
    take_text(c, row->text);
}

// The value as text (consumed) with the flags set; without a value, `missing` is said
// when there is one and nothing is set.
static void take_named_text(Word_Cursor* c, const Option_Word* row)
{
    if (!next_value(c)) {
        if (row->missing) console("%s", row->missing);
        return;
    }
    if (row->flag) set_flags(c, row);
    take_text(c, row->text);
}

// The value as text (consumed); a missing value fails the run.
static void take_needed_text(Word_Cursor* c, const Option_Word* row)
{
    if (!next_value(c)) missing_value(row->missing);
    else take_text(c, row->text);
}

// The value as text, left for the groups after this one to test.
static void read_text_value(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (!value) {
        if (row->missing) console("%s", row->missing);
        return;
    }
    if (row->flag) set_flags(c, row);
    set_text_setting(row->text, value);
}

// The value as an integer, left for the groups after this one to test.
static void read_int_value(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (!value) {
        if (row->missing) console("%s", row->missing);
        return;
    }
    *row->flag = option_int(value);
}

// Any integer value, consumed.
static void take_int_value(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (!value) return;
    *row->flag = option_int(value);
    consume(c);
}

// The flag takes `state`, then any integer value that follows (consumed).
static void switch_with_int(Word_Cursor* c, const Option_Word* row)
{
    *row->flag = row->state;
    take_int_value(c, row);
}

// An integer of at least 0, consumed; nothing otherwise.
static void take_count_value(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (value && option_int(value) >= 0) {
        *row->flag = option_int(value);
        consume(c);
    }
}

// An integer of at least 0, consumed; a missing value fails the run, a negative one is
// reported and left for the next groups.
static void take_needed_count(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (!value) {
        missing_value(row->missing);
    } else if (option_int(value) >= 0) {
        *row->flag = option_int(value);
        consume(c);
    } else {
        console(row->invalid, value);
    }
}

// A real in (low, high), consumed; otherwise `missing` is said when there is one.
static void take_real_value(Word_Cursor* c, const Option_Word* row)
{
    if (!take_real_in(c, row->low, row->high, row->real) && row->missing) console("%s", row->missing);
}

// A real above 0, consumed; a missing value fails the run, an invalid one is reported.
static void take_needed_real(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (!value) missing_value(row->missing);
    else if (!take_real_in(c, 0.0, NO_UPPER_LIMIT, row->real)) console(row->invalid, value);
}

// Any real value, left for the next groups; a missing value fails the run.
static void read_needed_real(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    if (!value) missing_value(row->missing);
    else *row->real = option_real(value);
}

// A real above 0, left for the next groups; nothing otherwise.
static void read_positive_real(Word_Cursor* c, const Option_Word* row)
{
    const char* value = next_value(c);
    double number = value ? option_real(value) : 0.0;
    if (number > 0.0) *row->real = number;
}

// The switch goes on with `state` and an optional real above 0 as its tolerance, or with
// -1 when no valid value follows.
static void switch_with_tolerance(Word_Cursor* c, const Option_Word* row)
{
    *row->flag = row->state;
    *row->real = -1.0;
    take_real_in(c, 0.0, NO_UPPER_LIMIT, row->real);
}

static void take_unit_value(Word_Cursor* c, const Option_Word* row)
{
    set_units(c, row->real);
}

// A value that names something not used here: consumed, or `missing` said.
static void skip_named_value(Word_Cursor* c, const Option_Word* row)
{
    if (!next_value(c)) console("%s", row->missing);
    else consume(c);
}

static void take_progress_path(Word_Cursor* c, const Option_Word* row)
{
    set_progress_path(c, row->missing, row->state);
}

static void take_mask_file(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (!value) {
        console("MASK option specified with no file defined\n");
        return;
    }
    if (c->mask_file_name) std::snprintf(c->mask_file_name, MASK_FILE_NAME_SIZE, "%s", value);
    consume(c);
}

// write_stroked_pmi / write_non_stroked_pmi: the three PMI stroking switches together.
static void set_stroked_pmi_writing(Word_Cursor*, const Option_Word* row)
{
    stroke_pmi = pp_pmi = write_stroked_pmi = row->state;
}

static void set_entity_messages(Word_Cursor*, const Option_Word* row)
{
    ent_messages = readents_on = writeents_on = row->state;
}

static void take_confirm_count(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    confirm = 1;
    if (value) {
        int number = option_int(value);
        confirm = number < 1 ? 1 : number;
        consume(c);
    }
}

static void take_entity_colour(Word_Cursor* c, const Option_Word*)
{
    if (c->at + 3 >= c->count) {
        console("ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored");
        return;
    }
    for (int k = 0; k < 3; k++) {
        consume(c);
        entity_colour[k] = option_int(current(c));
    }
}

static void take_quads_feature_angle(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (value && option_real(value) >= 0.0 && option_real(value) < 90.0) {
        quads_feature_angle = option_real(value);
        consume(c);
    }
}

// simplify_faces...: the face mode in `state` with an optional tolerance in (0, 10).
static void simplify_faces_with_tolerance(Word_Cursor* c, const Option_Word* row)
{
    simplify_faces = row->state;
    take_real_in(c, 0.0, 10.0, &simplify_faces_tol);
}

static void simplify_edges_with_tolerance(Word_Cursor* c, const Option_Word*)
{
    simplify_edges = 1;
    take_real_in(c, 0.0, 10.0, &simplify_edges_tol);
}

// simplify_solids: faces and edges, the edges at a tenth of a given face tolerance.
static void simplify_solids_with_tolerance(Word_Cursor* c, const Option_Word*)
{
    simplify_faces = 1;
    simplify_edges = 1;
    if (take_real_in(c, 0.0, 10.0, &simplify_faces_tol)) simplify_edges_tol = simplify_faces_tol / 10.0;
}

static void take_data_source(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (!value) console("data_source specified with no value\n");
    else if (std::strlen(value) >= (size_t)DATA_SOURCE_SIZE) console("data_source specified ls too long\n");
    else std::strcpy(data_source, value);
}

// -config / -z / opts: the first one given names the configuration file and its copy.
static void take_config_file(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (!value) {
        console("config options file specified with no value\n");
        return;
    }
    if (!config_file_path) set_text_setting(&config_file_path, value);
    if (!config_copy_path) set_text_setting(&config_copy_path, value);
    consume(c);
}

static void take_output_name(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (!value) {
        console("-o option specified with no value\n");
        return;
    }
    set_run_name(&output_name, value);
    consume(c);
}

static void take_face_closure_tol(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (!value) {
        console("face_closure_tol option specified with no value\n");
        return;
    }
    set_face_closure_tol = option_real(value);
    consume(c);
}

// pmi_if_level: 1 or 2; a larger level is lowered to 2, anything else gives 1. The value
// is left for the next groups.
static void read_pmi_if_level(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    int level = value ? option_int(value) : 0;
    if (level > 2) {
        console("PMI fidelity levels above 2 are not yet supported. Fidelity level set to 2\n");
        level = 2;
    }
    if (level < 1 || level > 3) {
        console("pmi_if_level specified without a valid value - level 1 used\n");
        level = 1;
    }
    pmi_if_level = level;
}

static void take_pmi_attr_width(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    int width = value ? option_int(value) : 0;
    if (width >= 1 && width <= 1024) {
        pmi_attr_width = width;
        pmi_attr_split = 1;
        consume(c);
    }
}

// A version value above 0 is consumed; it is stored as ten times the version when valid
// (set_version_times_ten) and reported otherwise.
static void take_version(Word_Cursor* c, double limit, int low, int* version, const char* invalid)
{
    const char* value = next_value(c);
    if (!value || !(option_real(value) > 0.0)) return;
    if (!set_version_times_ten(option_real(value), limit, low, 990, version)) console("%s", invalid);
    consume(c);
}

static void take_jt_version(Word_Cursor* c, const Option_Word*)
{
    take_version(c, 50.0, 60, &jt_version, " INVALID JT version supplied - ignored");
}

static void take_parasolid_version(Word_Cursor* c, const Option_Word*)
{
    take_version(c, 99.0, 70, &psver, " INVALID Parasolid version supplied - ignored");
}

static void set_validate_xt(Word_Cursor*, const Option_Word*)
{
    validate_xt = 1;
    writeents_on = info_on = tolm_diags = 1;
}

static void set_default_view_axis_tol(Word_Cursor*, const Option_Word*)
{
    view_axis_tol = 0.005;
}

static void no_face_edge_tol(Word_Cursor*, const Option_Word*)
{
    face_edge_tol = -1.0;
}

// nosew: sewing off, and with it any sewing tolerance given before.
static void sewing_off(Word_Cursor*, const Option_Word*)
{
    pssew = 0;
    pssew_tol = -1.0;
}

// sew_increm: -1 alone, the number of steps when at least 2 follow (consumed), else 0.
static void take_sew_steps(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    sew_increm = -1;
    if (value) {
        int steps = option_int(value);
        sew_increm = steps >= 2 ? steps : 0;
        if (steps >= 2) consume(c);
    }
}

// pstolmodel: 1, or the factor of at least 1 that follows (consumed).
static void take_tolerant_model_factor(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    pstolmodel = 1;
    if (value && option_int(value) >= 1) {
        pstolmodel = option_int(value);
        consume(c);
    }
}

// isolate_face: any number is stored; only one of at least 1 is consumed.
static void take_isolated_face(Word_Cursor* c, const Option_Word*)
{
    const char* value = next_value(c);
    if (!value) return;
    isolate_face = option_int(value);
    if (isolate_face >= 1) consume(c);
}

// ---- row builders ----------------------------------------------------------------------

static constexpr Option_Word row_of(Word_Match match, const char* word, Word_Action action)
{
    return Option_Word{match, word, 0, action, nullptr, 0, nullptr, 0, nullptr, nullptr, 0.0, 0.0, nullptr, nullptr};
}

// Recognised; no effect.
static constexpr Option_Word known_word(Word_Match match, const char* word)
{
    return row_of(match, word, nullptr);
}

static constexpr Option_Word action_word(Word_Match match, const char* word, Word_Action action)
{
    return row_of(match, word, action);
}

static constexpr Option_Word flag_word(Word_Match match, const char* word, int* setting, int state,
                                  int* also = nullptr, int also_state = 0)
{
    Option_Word row = row_of(match, word, set_flags);
    row.flag = setting;
    row.state = state;
    row.also = also;
    row.also_state = also_state;
    return row;
}

// A flag-setting action that reads `state` (and `setting` when not null).
static constexpr Option_Word state_word(Word_Match match, const char* word, Word_Action action, int* setting,
                                         int state)
{
    Option_Word row = row_of(match, word, action);
    row.flag = setting;
    row.state = state;
    return row;
}

static constexpr Option_Word text_word(Word_Match match, const char* word, char** setting, Word_Action action = take_text_value,
                                  const char* missing = nullptr, int* flag_setting = nullptr, int state = 0,
                                  int* also = nullptr, int also_state = 0)
{
    Option_Word row = flag_word(match, word, flag_setting, state, also, also_state);
    row.action = action;
    row.text = setting;
    row.missing = missing;
    return row;
}

static constexpr Option_Word int_word(Word_Match match, const char* word, int* setting, Word_Action action,
                                    const char* missing = nullptr, const char* invalid = nullptr)
{
    Option_Word row = state_word(match, word, action, setting, 0);
    row.missing = missing;
    row.invalid = invalid;
    return row;
}

static constexpr Option_Word real_word(Word_Match match, const char* word, double* setting, Word_Action action,
                                  const char* missing = nullptr, const char* invalid = nullptr)
{
    Option_Word row = row_of(match, word, action);
    row.real = setting;
    row.low = 0.0;
    row.high = NO_UPPER_LIMIT;
    row.missing = missing;
    row.invalid = invalid;
    return row;
}

// A real consumed when it lies in (low, high); `missing` said otherwise, when given.
static constexpr Option_Word real_in_word(Word_Match match, const char* word, double* setting, double low, double high,
                                     const char* missing = nullptr)
{
    Option_Word row = real_word(match, word, setting, take_real_value, missing);
    row.low = low;
    row.high = high;
    return row;
}

static constexpr Option_Word tolerance_word(Word_Match match, const char* word, int* setting, int state,
                                              double* tolerance)
{
    Option_Word row = state_word(match, word, switch_with_tolerance, setting, state);
    row.real = tolerance;
    return row;
}

static constexpr Option_Word message_word(Word_Match match, const char* word, Word_Action action,
                                            const char* missing, int state = 0)
{
    Option_Word row = row_of(match, word, action);
    row.missing = missing;
    row.state = state;
    return row;
}


// The row with the prefix length its MATCH_ANY_CASE_AFTER_* match reads.
static constexpr Option_Word with_head(int head, Option_Word row)
{
    row.head = head;
    return row;
}

// ---- group 1: general, selection, PMI stroking, analysis, simplification ----------------

// Rows are tried in order: a word that the catch-all row of a family (`holds`, a prefix)
// recognises stops there, after the family's own words.
static const Option_Word group_1_words[] = {
    action_word(MATCH_EXACT, "mask", take_mask_file),
    action_word(MATCH_EXACT, "-mF", take_mask_file),
    action_word(MATCH_EXACT, "MASK", take_mask_file),
    int_word(MATCH_WORD, "from", &from_gco_id, take_needed_count,
             "Error - FROM option specified but no value supplied\n", "Error - FROM parameter invalid - %s\n"),
    int_word(MATCH_WORD, "to", &to_gco_id, take_needed_count,
             "Error - TO option specified but no value supplied\n", "Error - TO parameter invalid - %s\n"),
    message_word(MATCH_WORD, "progress_file", take_progress_path,
                 "Error - 'progress_file' option specified but no filename supplied\n", 0),
    known_word(MATCH_WORD, "equip_id"),
    text_word(MATCH_WORD, "env_file", &env_file, take_needed_text,
              "Error - 'env_file' option specified but no filename supplied\n"),
    real_word(MATCH_WORD, "units", &units_factor, take_unit_value),
    real_word(MATCH_WORD, "unit", &units_factor, take_unit_value),
    real_word(MATCH_WORD, "scale", &scale_factor, take_needed_real,
              "Error - Scale option specified but no value supplied\n", "Error - Scale value invalid - %s\n"),
    state_word(MATCH_WORD, "write_stroked_pmi", set_stroked_pmi_writing, nullptr, 1),
    state_word(MATCH_WORD, "write_non_stroked_pmi", set_stroked_pmi_writing, nullptr, 0),
    known_word(MATCH_HOLDS, "_stroked_pmi"),
    flag_word(MATCH_WORD, "stroke_pmi", &stroke_pmi, 1),
    flag_word(MATCH_WORD, "stroke_all_pmi", &stroke_pmi, 1, &stroke_all_pmi, 1),
    flag_word(MATCH_WORD, "pp_pmi", &pp_pmi, 1),
    flag_word(MATCH_WORD, "pmi_attr", &pmi_attr, 1),
    known_word(MATCH_HOLDS, "stroke_debug"),   // stroke_debug, stroke_debug_on, no_stroke_debug, ...
    real_in_word(MATCH_WORD, "mprops_tol", &mprops_tol, 0.0, NO_UPPER_LIMIT),
    flag_word(MATCH_PREFIX, "mprops_off", &mprops, 0),
    flag_word(MATCH_PREFIX, "mprops", &mprops, MPROPS_ON),
    flag_word(MATCH_PREFIX, "smart_sketch", &smart_sketch, 1, &smart, 1),
    flag_word(MATCH_PREFIX, "smart", &smart, 1),
    flag_word(MATCH_WORD, "non_assoc", &assoc_dims, ASSOC_DIMS_OFF),
    flag_word(MATCH_WORD, "assoc", &assoc_dims, 0),
    flag_word(MATCH_WORD, "pt_assoc", &pt_assoc, 1),
    flag_word(MATCH_WORD, "no_pt_assoc", &pt_assoc, 0),
    known_word(MATCH_HOLDS, "assoc"),
    flag_word(MATCH_WORD, "quiet", &quiet, 1),
    flag_word(MATCH_WORD, "verbose", &quiet, 0),
    action_word(MATCH_WORD, "confirm", take_confirm_count),
    flag_word(MATCH_WORD, "draft", &drawing_mode, 2),
    text_word(MATCH_PREFIX, "components", &geometry_selection_name, take_named_text,
              "COMPONENTS command line argument specified with no name - ignored", &geometry_selection, 2),
    text_word(MATCH_PREFIX, "component", &geometry_selection_name, take_named_text,
              "COMPONENT command line argument specified with no name - ignored", &geometry_selection, 1),
    text_word(MATCH_WORD, "subassy", &geometry_selection_name, take_named_text,
              "SUBASSY command line argument specified with no name - ignored", &geometry_selection, 3),
    text_word(MATCH_WORD, "entity_list", &geometry_selection_name, take_named_text,
              "ENTITY_LIST command line argument specified with no name - ignored", &geometry_selection, 4),
    flag_word(MATCH_WORD, "struct_read", &assembly_only, 1),
    flag_word(MATCH_WORD, "viewer", &viewer_mode, 1),
    state_word(MATCH_WORD, "max_nerr", switch_with_int, &max_nerr, 50),
    flag_word(MATCH_PREFIX, "print_mask_layer", &print_mask, 2),
    flag_word(MATCH_PREFIX, "print_mask", &print_mask, 1),
    flag_word(MATCH_WORD, "concat_assy", &concat_assy, 1),
    flag_word(MATCH_WORD, "contained", &concat_assy, 1),
    flag_word(MATCH_WORD, "no_concat_assy", &concat_assy, 0),
    flag_word(MATCH_WORD, "uncontained", &concat_assy, 0),
    known_word(MATCH_HOLDS, "concat_assy"),
    known_word(MATCH_HOLDS, "contained"),
    flag_word(MATCH_WORD, "delete_parts", &delete_parts, 1),
    flag_word(MATCH_WORD, "overwrite", &delete_parts, 1),
    flag_word(MATCH_WORD, "use_parts", &delete_parts, 0),
    flag_word(MATCH_WORD, "no_overwrite", &delete_parts, 0),
    known_word(MATCH_HOLDS, "_parts"),
    known_word(MATCH_HOLDS, "overwrite"),
    text_word(MATCH_WORD, "search_path", &search_path, take_named_text, "  No search path given\n"),
    message_word(MATCH_PREFIX, "alt_messages_dir", skip_named_value,
                 "ALT_MESSAGES_DIR argument specified with no name - ignored\n"),
    known_word(MATCH_PREFIX, "alt_messages"),
    tolerance_word(MATCH_WORD, "analyse", &analyse, 1, &analyse_tol),
    known_word(MATCH_WORD, "no_level0_msg"),
    state_word(MATCH_WORD, "ent_messages", set_entity_messages, nullptr, 1),
    state_word(MATCH_WORD, "no_ent_messages", set_entity_messages, nullptr, 0),
    known_word(MATCH_HOLDS, "ent_messages"),
    flag_word(MATCH_WORD, "bsh", &bsh, 1),
    flag_word(MATCH_PREFIX, "map_fig", &map_fig, 1),
    flag_word(MATCH_PREFIX, "mapfig", &map_fig, 1),
    text_word(MATCH_EXACT, "map_font_stroked", &map_font_stroked, take_named_text,
              "  No 'map_font_stroked' filename given\n"),
    flag_word(MATCH_PREFIX, "map_font", &map_font, 1),
    flag_word(MATCH_PREFIX, "mapfont", &map_font, 1),
    known_word(MATCH_PREFIX, "order_domain"),
    known_word(MATCH_PREFIX, "orderdomain"),
    flag_word(MATCH_WORD, "csg_brep", &csg_brep, 1),
    flag_word(MATCH_WORD, "merge_sewn_edges", &merge_sewn_edges, 1),
    flag_word(MATCH_WORD, "surf_check", &surf_check, 1),
    flag_word(MATCH_WORD, "surf_chck", &surf_check, 1),
    state_word(MATCH_WORD, "surf_check_diags", add_to_flag, &surf_check_diags, 1),
    state_word(MATCH_WORD, "surf_chck_diags", add_to_flag, &surf_check_diags, 1),
    state_word(MATCH_WORD, "surf_check_diags_all", add_to_flag, &surf_check_diags, 2),
    state_word(MATCH_WORD, "surf_chck_diags_all", add_to_flag, &surf_check_diags, 2),
    flag_word(MATCH_WORD, "plot_surf_check_error_pts", &plot_surf_check_error_pts, 1),
    flag_word(MATCH_WORD, "plot_surf_chck_error_pts", &plot_surf_check_error_pts, 1),
    real_word(MATCH_WORD, "surf_check_tol", &surf_check_tol, read_needed_real,
              "Error - surf_check_tol option specified but no value supplied\n"),
    real_word(MATCH_WORD, "surf_chck_tol", &surf_check_tol, read_needed_real,
              "Error - surf_check_tol option specified but no value supplied\n"),
    flag_word(MATCH_WORD, "face_feat_attr", &face_feat_attr, 1),
    flag_word(MATCH_WORD, "groups_on", &groups_on, 1),
    flag_word(MATCH_WORD, "groups_off", &groups_on, 0),
    flag_word(MATCH_WORD, "cycle_layer", &cycle_layer, 1),
    int_word(MATCH_WORD, "base_layer", &base_layer, take_needed_count,
             "Error - base_layer option specified but no value supplied\n", "Error - base_layer invalid - %s\n"),
    flag_word(MATCH_WORD, "density", &density, 1),
    flag_word(MATCH_WORD, "progress_bar", &progress_bar_state, 1),
    flag_word(MATCH_EXACT, "progress_bar_rd", &progress_bar_state, 11),
    flag_word(MATCH_EXACT, "progress_bar_wr", &progress_bar_state, 21),
    text_word(MATCH_WORD, "cops_data", &cops_data),
    flag_word(MATCH_WORD, "make_face_force", &make_face_force, 1),
    flag_word(MATCH_WORD, "validate", &validate, 1),
    flag_word(MATCH_WORD, "assy_script", &assy_script, 1),
    text_word(MATCH_WORD, "as_command", &as_command),
    text_word(MATCH_WORD, "as_out_dir", &as_out_dir),
    text_word(MATCH_WORD, "as_out_type", &as_out_type),
    text_word(MATCH_WORD, "as_leaf_node_args", &as_leaf_node_args),
    text_word(MATCH_WORD, "as_top_level_args", &as_top_level_args),
    text_word(MATCH_WORD, "as_update_file", &as_update_file),
    text_word(MATCH_WORD, "as_top_level_name", &as_top_level_name),
    known_word(MATCH_PREFIX, "as_"),
    flag_word(MATCH_WORD, "tess_output", &tess_output, 1),
    real_in_word(MATCH_WORD, "check_tol", &validate_check_tol, 0.0, 10.0),
    real_in_word(MATCH_WORD, "line_tol", &line_tol, 0.0, 10.0),
    real_in_word(MATCH_WORD, "strip_val", &strip_val, 0.0, NO_UPPER_LIMIT),
    flag_word(MATCH_WORD, "strip_voids", &strip_voids, 1),
    known_word(MATCH_PREFIX, "strip_"),
    message_word(MATCH_WORD, "append_progress_file", take_progress_path,
                 "Error - 'append_progress_file' option specified but no filename supplied\n", 1),
    flag_word(MATCH_WORD, "mfclt_check", &mfclt_check, 1),
    action_word(MATCH_WORD, "entity_colour", take_entity_colour),
    action_word(MATCH_WORD, "entity_color", take_entity_colour),
    text_word(MATCH_EXACT, "assembly_info_file", &assembly_info_file),
    text_word(MATCH_EXACT, "material_mapping_file", &material_mapping_file),
    flag_word(MATCH_EXACT, "no_exploded_views", &exploded_views, 0),
    flag_word(MATCH_EXACT, "keep_qn_attrs", &remove_qn_attrs, 0),
    flag_word(MATCH_EXACT, "generate_bom_property", &generate_bom_property, 1),
    flag_word(MATCH_EXACT_PREFIX, "remove_features_orig", &remove_features, 1),
    flag_word(MATCH_EXACT_PREFIX, "remove_features", &remove_features, 2),
    flag_word(MATCH_EXACT, "orient_open_solids", &orient_open_solids, 1),
    flag_word(MATCH_EXACT, "create_quads", &create_quads, 1),
    action_word(MATCH_EXACT, "quads_feature_angle", take_quads_feature_angle),
    int_word(MATCH_EXACT, "n_threads", &n_threads, take_int_value),
    known_word(MATCH_EXACT, "wod"),
    flag_word(MATCH_EXACT, "beautiful_quads", &beautiful_quads, 1, &any_quads, 0),
    flag_word(MATCH_EXACT, "bq", &beautiful_quads, 1, &any_quads, 0),
    flag_word(MATCH_EXACT, "any_quads", &any_quads, 1, &beautiful_quads, 0),
    flag_word(MATCH_EXACT, "aq", &any_quads, 1, &beautiful_quads, 0),
    flag_word(MATCH_ANY_CASE, "dev_debug", &dev_debug, 1),
    flag_word(MATCH_WORD, "print_routine", &dev_debug, 1),
    flag_word(MATCH_WORD, "direct_indexing", &reuse_vertices, 0),
    flag_word(MATCH_WORD, "polys_to_tris_off", &polys_to_tris, 0),
    flag_word(MATCH_ANY_CASE, "off_ditto", &off_ditto, 1),
    flag_word(MATCH_ANY_CASE, "offditto", &off_ditto, 1),
    flag_word(MATCH_ANY_CASE, "tag_holes", &tag_holes, 1, &remove_features, 1),
    flag_word(MATCH_ANY_CASE, "tag_holes_xml", &tag_holes, 2, &remove_features, 1),
    flag_word(MATCH_ANY_CASE, "tag_all_holes", &tag_holes, 3, &remove_features, 1),
    known_word(MATCH_ANY_CASE_PREFIX, "tag_"),
    flag_word(MATCH_PREFIX, "create_materials_off", &create_materials, 0),
    flag_word(MATCH_PREFIX, "create_materials", &create_materials, 1),
    text_word(MATCH_WORD, "attributes_file", &attributes_file),
    text_word(MATCH_WORD, "attr_file_include", &attr_file_include),
    flag_word(MATCH_PREFIX, "remove_groups_with_axis_systems_off", &remove_groups_with_axis_systems, 0),
    flag_word(MATCH_PREFIX, "remove_groups_with_axis_systems", &remove_groups_with_axis_systems, 1),
    // The visibility-state words are known by their first 31 characters.
    flag_word(MATCH_PREFIX, "create_default_visibility_state", &create_visibility_state_view, 1),
    text_word(MATCH_PREFIX, "create_named_visibility_state_v", &visibility_state_view_name, take_named_text, nullptr,
              &create_visibility_state_view, 1),
    state_word(MATCH_WORD, "simplify_faces", simplify_faces_with_tolerance, nullptr, 1),
    state_word(MATCH_WORD, "simplify_faces_cadds", simplify_faces_with_tolerance, nullptr, 2),
    state_word(MATCH_WORD, "simplify_faces_srev", simplify_faces_with_tolerance, nullptr, 3),
    action_word(MATCH_WORD, "simplify_edges", simplify_edges_with_tolerance),
    action_word(MATCH_WORD, "simplify_solids", simplify_solids_with_tolerance),
    flag_word(MATCH_WORD, "simplify_diags", &simplify_diags, 1),
    known_word(MATCH_PREFIX, "simplify_"),
};

int parse_shared_option_word(Word_Cursor* c)
{
    return apply_first_match(c, group_1_words);
}

// ---- group 2: progress file and console messages ----------------------------------------

int parse_message_level_word(Word_Cursor* c)
{
    const char* w = current(c);
    struct Switch_Word { const char* on; const char* off; int* setting; int* mask_entry; };
    const Switch_Word switches[] = {
        {"header", "noheader", &header_on, &entity_mask[MASK_HEADER]},
        {"footer", "nofooter", &footer_on, &entity_mask[MASK_FOOTER]},
        {"listents", "nolistents", &listents_on, &entity_mask[MASK_LISTENTS]},
        {"readents", "noreadents", &readents_on, nullptr},
        {"writeents", "nowriteents", &writeents_on, nullptr},
        {"errors", "noerrors", &errors_on, nullptr},
        {"warnings", "nowarnings", &warnings_on, nullptr},
        {"info", "noinfo", &info_on, nullptr},
        {"debug", "nodebug", &debug_on, nullptr},
        {"classify", "noclassify", &progress_classify_mode, nullptr},
        {"screenprint", "noscreenprint", &screenprint_on, nullptr},
        {"options", "nooptions", &options_on, nullptr},
        {"progress_xml", "noprogress_xml", &progress_xml_mode, nullptr},
    };
    for (const Switch_Word& s : switches) {
        int state = is_word(w, s.on) ? 1 : is_word(w, s.off) ? 0 : -1;
        if (state < 0) continue;
        *s.setting = state;
        if (s.mask_entry) *s.mask_entry = state;
        return 1;
    }
    if (is_word(w, "noprogress")) {
        header_on = footer_on = listents_on = errors_on = warnings_on = info_on = 0;
        readents_on = writeents_on = options_on = debug_on = 0;
    } else if (is_word(w, "summary")) {
        header_on = footer_on = listents_on = errors_on = options_on = 1;
        warnings_on = info_on = debug_on = readents_on = writeents_on = 0;
    } else {
        return 0;
    }
    entity_mask[MASK_HEADER] = header_on;
    entity_mask[MASK_FOOTER] = footer_on;
    entity_mask[MASK_LISTENTS] = listents_on;
    return 1;
}

// ---- group 3: words the reader also understands -----------------------------------------

static const Option_Word group_3_words[] = {
    text_word(MATCH_WORD, "project", &project_file, take_named_text, "'project' option specified with no file name\n"),
    flag_word(MATCH_WORD, "ignore_migration", &ignore_migration, 1),
    flag_word(MATCH_WORD, "output_rzf", &output_rzf, 1),
    flag_word(MATCH_WORD, "disable_face_colours", &disable_face_colours, 1),
    flag_word(MATCH_EXACT, "read_excluded", &read_excluded, 1),
    flag_word(MATCH_EXACT, "reverse_cone", &reverse_cone, 1),
    flag_word(MATCH_EXACT, "reverse_torus", &reverse_torus, 1),
    flag_word(MATCH_EXACT, "pre_save", &pre_save, 1),
    flag_word(MATCH_EXACT, "pre-save", &pre_save, 1),
    flag_word(MATCH_WORD, "attr_off", &read_properties, 0),
    flag_word(MATCH_WORD, "attr_on", &read_properties, 1),
    flag_word(MATCH_WORD, "attr", &read_properties, 1),
    // Recognised with no effect; a following value is only read.
    known_word(MATCH_EXACT, "append_progress"),
    known_word(MATCH_EXACT, "drw_path"),
    known_word(MATCH_EXACT, "omit_ent_list"),
};

int parse_reader_option_word(Word_Cursor* c)
{
    return apply_first_match(c, group_3_words);
}

// ---- group 4: JT structure, names, solids and output selection ---------------------------

static const Option_Word group_4_words[] = {
    int_word(MATCH_WORD, "shine_setting", &shine_setting, read_int_value, "shine_control specified with no value\n"),
    flag_word(MATCH_WORD, "enhance_colour", &enhance_colour, 1),
    flag_word(MATCH_WORD, "enhance_colour_off", &enhance_colour, 0),
    flag_word(MATCH_EXACT, "ENHANCE_COLOUR_off", &enhance_colour, 0),
    flag_word(MATCH_WORD, "expand_node_names", &expand_node_names, 1),
    flag_word(MATCH_WORD, "solid_nodes", &solid_nodes, 1),
    int_word(MATCH_WORD, "expand_solid", &expand_solid, read_int_value),
    int_word(MATCH_WORD, "print_face", &print_face, read_int_value),
    text_word(MATCH_WORD, "fdn", &node_naming_name, read_text_value, nullptr, &expand_node_names, 1),
    flag_word(MATCH_WORD, "fixup_face", &fixup_face, 1),
    flag_word(MATCH_WORD, "no_fixup_face", &fixup_face, 0),
    flag_word(MATCH_WORD, "reduce_face_knots", &reduce_face_knots, 1),
    flag_word(MATCH_WORD, "no_reduce_face_knots", &reduce_face_knots, 0),
    flag_word(MATCH_WORD, "remove_fsol", &remove_fsol, 1),
    flag_word(MATCH_WORD, "keep_fsol", &remove_fsol, 0),
    flag_word(MATCH_WORD, "split_face", &split_face, 1),
    flag_word(MATCH_WORD, "fixup", &fixup, 1, &fixup_face, 1),
    flag_word(MATCH_WORD, "no_fixup", &fixup, 0, &fixup_face, 0),
    flag_word(MATCH_WORD, "min_memory_off", &min_memory, 0),
    known_word(MATCH_WORD, "speed_ups"),
    int_word(MATCH_WORD, "split_master_geom", &split_master_geom, read_int_value,
             "split_master_geom specified with no value\n"),
    action_word(MATCH_WORD, "data_source", take_data_source),
    flag_word(MATCH_WORD, "explodepart", &explodepart, 1),
    flag_word(MATCH_WORD, "wireframe_off", &wireframe_off, 1),
    flag_word(MATCH_WORD, "disable_multi_line_attribs", &multi_line_attribs, 0),
    flag_word(MATCH_WORD, "assy_only", &assembly_only, 1),
    flag_word(MATCH_EXACT, "-v", &quiet, 0, &verbose, 1),
    flag_word(MATCH_WORD, "verbose", &quiet, 0, &verbose, 1),
    action_word(MATCH_EXACT, "-config", take_config_file),
    action_word(MATCH_EXACT, "-z", take_config_file),
    action_word(MATCH_WORD, "opts", take_config_file),
    action_word(MATCH_EXACT, "-o", take_output_name),
    action_word(MATCH_EXACT, "-output_file", take_output_name),
    real_word(MATCH_WORD, "output_units", &output_units_factor, take_unit_value),
    real_word(MATCH_WORD, "output_unit", &output_units_factor, take_unit_value),
    flag_word(MATCH_WORD, "no_empty_parts", &empty_parts, 0),
    flag_word(MATCH_WORD, "jt_brep", &brep_mode, 0),
    flag_word(MATCH_WORD, "jt_xt_brep", &brep_mode, 1),
    flag_word(MATCH_WORD, "xt_brep", &brep_mode, 2),
    flag_word(MATCH_WORD, "xt_brep2", &brep_mode, 2),
    action_word(MATCH_WORD, "set_face_closure_tol", take_face_closure_tol),
    flag_word(MATCH_WORD, "hybrid_jt", &hybrid_jt, 1),
    flag_word(MATCH_WORD, "use_instance_names", &use_instance_names, 1),
    int_word(MATCH_EXACT, "start_brep_range", &start_brep_range, take_int_value),
    int_word(MATCH_EXACT, "start_osolid_range", &start_osolid_range, take_int_value),
    int_word(MATCH_EXACT, "end_brep_range", &end_brep_range, take_int_value),
    flag_word(MATCH_WORD, "expand_part", &expand_part, 1),
    int_word(MATCH_WORD, "auto_expand_part", &auto_expand_part, take_int_value),
    flag_word(MATCH_WORD, "reuse_solids", &reuse_solids, 1),
    flag_word(MATCH_WORD, "is_sub_part", &is_sub_part, 1),
    flag_word(MATCH_WORD, "create_cadid", &create_cadid, 1),
    text_word(MATCH_WORD, "cadid_attr", &cadid_attr, read_text_value, "Error - cadid_attr <value> missing\n"),
    text_word(MATCH_WORD, "cadid_fname", &cadid_fname, read_text_value, "Error - cadid_fname <value> missing\n"),
    known_word(MATCH_EXACT, "enable_standalone_psurf_omit"),
    known_word(MATCH_EXACT, "disable_standalone_psurf_omit"),
    flag_word(MATCH_EXACT, "disable_scale_mirror", &disable_scale_mirror, 1),
    text_word(MATCH_EXACT, "ext_detail_naming", &ext_detail_naming, read_text_value,
              "Error - ext_detail_name <value> missing - STOP TRANSLATION\n"),
    flag_word(MATCH_EXACT, "brep_wire", &brep_wire, 1),
    flag_word(MATCH_EXACT, "no_brep_wire", &brep_wire, 0),
    flag_word(MATCH_WORD, "create_point_sphere", &create_point_sphere, 1),
    flag_word(MATCH_WORD, "create_point_as_ref_point", &create_point_as_ref_point, 1),
    real_word(MATCH_WORD, "point_sphere_radius", &point_sphere_radius, take_needed_real,
              "Error - point_sphere_radius option specified but no value supplied\n",
              "Error - point_sphere_radius value invalid - %s\n"),
    flag_word(MATCH_EXACT, "disable_part_mapping_table", &disable_part_mapping_table, 1),
    flag_word(MATCH_EXACT, "libra", &libra, 1),
    flag_word(MATCH_EXACT, "acis_input", &acis_input, 1),
    // PMI words: only words starting with the lower-case "pmi_" get here.
    action_word(MATCH_EXACT, "pmi_if_level", read_pmi_if_level),
    flag_word(MATCH_EXACT, "pmi_polygons", &pmi_polygons, 1),
    flag_word(MATCH_EXACT, "pmi_polygons_off", &pmi_polygons, 0),
    flag_word(MATCH_EXACT, "pmi_attr_split", &pmi_attr_split, 1),
    action_word(MATCH_EXACT, "pmi_attr_width", take_pmi_attr_width),
    flag_word(MATCH_EXACT, "pmi_attr_blank", &pmi_attr_blank, 1),
    flag_word(MATCH_EXACT, "pmi_attr_map", &pmi_attr_map, 1),
    text_word(MATCH_EXACT, "pmi_attr_map_file", &pmi_attr_map_file),
    flag_word(MATCH_EXACT, "pmi_3D_glyphs", &pmi_glyphs, 3),
    flag_word(MATCH_EXACT, "pmi_2D_glyphs", &pmi_glyphs, 2),
    flag_word(MATCH_EXACT, "pmi_glyphs_off", &pmi_glyphs, 0),
    with_head(4, flag_word(MATCH_ANY_CASE_AFTER_EXACT_PREFIX, "pmi_assoc_inst", &pmi_assoc_inst, 1)),
    with_head(4, flag_word(MATCH_ANY_CASE_AFTER_EXACT_PREFIX, "pmi_assoc_inst_off", &pmi_assoc_inst, 0)),
    flag_word(MATCH_EXACT, "pmi_scale", &pmi_scale, 1),
    flag_word(MATCH_EXACT, "pmi_semantic_attr_original", &pmi_semantic_attr_mapping, 0),
};

// ---- group 5: JT and PLM XML output, reuse, reference sets, views -----------------------

static const Option_Word group_5_words[] = {
    flag_word(MATCH_EXACT, "cad_extension", &cad_extension, 1),
    flag_word(MATCH_EXACT, "cad_extension_on", &cad_extension, 1),
    flag_word(MATCH_EXACT, "disable_cad_extension", &cad_extension, 0),
    flag_word(MATCH_EXACT, "cad_extension_off", &cad_extension, 0),
    flag_word(MATCH_EXACT, "qn_rwc_5626_instance_output", &instance_output, 1),
    flag_word(MATCH_EXACT, "instance_output", &instance_output, 666),
    flag_word(MATCH_EXACT, "primitives", &primitives, 1),
    flag_word(MATCH_EXACT, "modelviews", &modelviews, 1),
    flag_word(MATCH_EXACT, "modelviews_off", &modelviews, 0),
    flag_word(MATCH_EXACT, "enable_capture_zoom", &capture_zoom, 1),
    flag_word(MATCH_EXACT, "disable_capture_zoom", &capture_zoom, 0),
    flag_word(MATCH_EXACT, "override_colour_off", &override_colour, 0),
    flag_word(MATCH_EXACT, "subnode", &subnode, 1),
    flag_word(MATCH_EXACT, "sub_nodes_off", &sub_nodes_off, 1),
    flag_word(MATCH_EXACT, "export_subnodes", &export_subnodes, 1),
    flag_word(MATCH_EXACT, "write_stepbom", &write_stepbom, 1),
    flag_word(MATCH_EXACT, "write_stepbom_tc", &write_stepbom, 2),
    flag_word(MATCH_EXACT, "write_stepbom_e2", &write_stepbom, 2),
    flag_word(MATCH_EXACT, "write_stepbom_ed2", &write_stepbom, 2),
    flag_word(MATCH_EXACT, "name_root_node", &name_root_node, 1),
    flag_word(MATCH_EXACT, "design_name", &design_name, 1),
    flag_word(MATCH_EXACT, "plmxml_part", &plmxml_part, 1),
    flag_word(MATCH_EXACT, "vertex_pool", &vertex_pool, 1),
    flag_word(MATCH_EXACT, "vertex_pool_off", &vertex_pool, 0),
    flag_word(MATCH_EXACT, "vertex_flag", &vertex_flag, 1),
    flag_word(MATCH_EXACT, "vertex_flag_off", &vertex_flag, 0),
    flag_word(MATCH_EXACT, "fsol_faces", &fsol_faces, 1),
    flag_word(MATCH_EXACT, "fsol_faces_off", &fsol_faces, 0),
    flag_word(MATCH_EXACT, "collapse_hierarchy_false", &collapse_hierarchy, 0),
    flag_word(MATCH_EXACT, "collapse_hierarchy_SOLtoDetail", &collapse_hierarchy, 1),
    flag_word(MATCH_EXACT, "collapse_hierarchy_toSets", &collapse_hierarchy, 2),
    flag_word(MATCH_EXACT, "collapse_hierarchy_toPart", &collapse_hierarchy, 3),
    flag_word(MATCH_EXACT, "collapse_hierarchy_SURandFACtoDetail", &collapse_hierarchy, 4),
    flag_word(MATCH_EXACT, "collapse_hierarchy_toPartOptimized", &collapse_hierarchy, 5),
    flag_word(MATCH_EXACT, "collapse_hierarchy_expandPart", &collapse_hierarchy, 6),
    flag_word(MATCH_EXACT, "body_colour", &body_colour, 1),
    flag_word(MATCH_EXACT, "body_colour_off", &body_colour, 0),
    flag_word(MATCH_EXACT, "use_part", &use_part, 1),
    flag_word(MATCH_EXACT, "use_parts", &use_parts, 1),
    flag_word(MATCH_EXACT, "view_name_fix", &view_name_fix, 1),
    flag_word(MATCH_EXACT, "flush_colours", &flush_colours, 1),
    flag_word(MATCH_EXACT, "fts_off", &pmi_text_groups, 0),
    flag_word(MATCH_EXACT, "wr_sub_assy", &wr_sub_assy, 1),
    flag_word(MATCH_EXACT, "use_ref_jt", &use_ref_jt, 1),
    flag_word(MATCH_EXACT, "pdn24_images", &pdn24_images, 1),
    flag_word(MATCH_EXACT, "resolve_ext_refs", &resolve_ext_refs, 1),
    flag_word(MATCH_EXACT, "RESOLVE_EXT_REFS", &resolve_ext_refs, 1),
    flag_word(MATCH_EXACT, "reuse_parts", &reuse_parts, 1),
    flag_word(MATCH_EXACT, "lib_instances", &lib_instances, 1),
    flag_word(MATCH_EXACT, "group_osolids", &group_osolids, 1),
    flag_word(MATCH_EXACT, "LA_unique_parts_off", &unique_parts_check, 0),
    flag_word(MATCH_EXACT, "inst_attrs", &inst_attrs, 1),
    flag_word(MATCH_EXACT, "inst_attr", &inst_attrs, 1),
    flag_word(MATCH_EXACT, "validate_sol", &validate_sol, 1),
    flag_word(MATCH_ANY_CASE, "part_root", &part_root, 1),
    flag_word(MATCH_ANY_CASE, "export_parts", &export_parts, 1),
    flag_word(MATCH_ANY_CASE, "PARAMETER_TOPNODE_PATH", &parameter_topnode_path, 1),
    flag_word(MATCH_ANY_CASE, "wash_grp_vis", &wash_grp_vis, 1),
    flag_word(MATCH_ANY_CASE, "inherit_parent_hidestate", &wash_grp_vis, 1),
    flag_word(MATCH_ANY_CASE, "inherit_parent_hidestate_off", &wash_grp_vis, 0),
    flag_word(MATCH_ANY_CASE, "print_dim2", &print_dim2, 1),
    flag_word(MATCH_ANY_CASE, "show_top_geom", &show_top_geom, 1),
    flag_word(MATCH_ANY_CASE, "osol_2_brep", &osol_2_brep, 1),
    flag_word(MATCH_ANY_CASE, "check_tol", &check_tol, 1),
    flag_word(MATCH_ANY_CASE, "check_tol_off", &check_tol, 0),
    flag_word(MATCH_ANY_CASE, "inst_colour_off", &inst_colour, 0),
    flag_word(MATCH_ANY_CASE, "ref_set_hide_parts_off", &ref_set_hide_parts, 0),
    flag_word(MATCH_ANY_CASE, "occur_tree", &occur_tree, 1),
    flag_word(MATCH_ANY_CASE, "ref_set_hidden", &ref_set_hidden, 1),
    flag_word(MATCH_ANY_CASE, "ref_set_attr_off", &ref_set_attr, 0),
    text_word(MATCH_EXACT, "gumid_xml_file", &gumid_xml_file),
    text_word(MATCH_EXACT, "cad_prop_map_file", &cad_prop_map_file),
    text_word(MATCH_EXACT, "plmxml_prop_map_file", &plmxml_prop_map_file),
    text_word(MATCH_EXACT, "saved_views_name", &saved_views_name),
    text_word(MATCH_EXACT, "annotation_planes_name", &annotation_planes_name),
    text_word(MATCH_EXACT, "general_views_name", &general_views_name),
    text_word(MATCH_EXACT, "reuse_date", &reuse_date),
    text_word(MATCH_EXACT, "reuse_time", &reuse_time),
    text_word(MATCH_EXACT, "export_part", &export_part),
    flag_word(MATCH_EXACT, "extended_pmi", &extended_pmi, 1, &semantic_pmi, 0),
    flag_word(MATCH_EXACT, "semantic_pmi", &semantic_pmi, 1, &extended_pmi, 0),
    flag_word(MATCH_EXACT, "extended_pmi_off", &extended_pmi, 0),
    flag_word(MATCH_EXACT, "layer_filter", &layer_filter, 1),
    flag_word(MATCH_EXACT, "layer_filter_hide_empty", &layer_filter, 1, &layer_filter_hide_empty, 1),
    text_word(MATCH_EXACT, "default_layer_filter", &default_layer_filter, take_text_value, nullptr, &layer_filter, 1),
    flag_word(MATCH_EXACT, "write_plmxml", &write_plmxml, 1),
    flag_word(MATCH_EXACT, "plmxml_only", &plmxml_only, 1, &write_plmxml, 1),
    action_word(MATCH_WORD, "jtver", take_jt_version),
    action_word(MATCH_WORD, "jtversion", take_jt_version),
    int_word(MATCH_EXACT, "max_shape_size", &max_shape_size, take_count_value),
    int_word(MATCH_EXACT, "max_processes", &max_processes, take_count_value),
    text_word(MATCH_EXACT, "library_parts", &library_file, take_named_text, nullptr, &create_part_lib, 0),
    text_word(MATCH_EXACT, "create_part_lib", &library_file, take_named_text, nullptr, &create_part_lib, 1,
              &assembly_only, 1),
    flag_word(MATCH_EXACT, "group_and_sew", &group_osolids, 1, &group_and_sew, 1),
    action_word(MATCH_EXACT, "validate_XT", set_validate_xt),
    real_word(MATCH_EXACT, "validate_sol_tol", &validate_sol_tol, read_positive_real),
    real_word(MATCH_EXACT, "validate_sol_ang", &validate_sol_ang, read_positive_real),
    text_word(MATCH_ANY_CASE, "plmxml_author", &plmxml_author, take_named_text, "plmxml_author specified with no value\n"),
    real_word(MATCH_ANY_CASE, "check_tol_val", &check_tol_val, read_positive_real),
    text_word(MATCH_ANY_CASE, "ref_set_list", &ref_set_list, take_named_text, "ref_set_hide_list specified with no value\n",
              &sub_nodes_off, 1),
    text_word(MATCH_ANY_CASE, "ref_set_name", &ref_set_name, take_named_text, "ref_set_hide_name specified with no value\n"),
    // View words: only words starting with "view_" or "VIEW_" get here.
    with_head(5, flag_word(MATCH_ANY_CASE_AFTER_PREFIX, "view_calc_auto", &view_calcs, 1)),
    with_head(5, flag_word(MATCH_ANY_CASE_AFTER_PREFIX, "view_calc_on", &view_calcs, 2)),
    with_head(5, flag_word(MATCH_ANY_CASE_AFTER_PREFIX, "view_calc_off", &view_calcs, 0)),
    real_word(MATCH_WORD, "view_axis_tol", &view_axis_tol, take_needed_real,
              "Error - view_axis_tol option specified but no value supplied\n",
              "Error - view_axis_tol value invalid - %s\n"),
    action_word(MATCH_WORD, "view_axis_tol_default", set_default_view_axis_tol),
};

// ---- group 6: Parasolid kernel and solid repair ------------------------------------------

static const Option_Word group_6_words[] = {
    flag_word(MATCH_WORD, "no_match", &no_match, 1),
    flag_word(MATCH_WORD, "nocheck", &ps_check, 0),
    flag_word(MATCH_WORD, "check", &ps_check, 1),
    flag_word(MATCH_WORD, "filefail", &filefail, 1),
    flag_word(MATCH_WORD, "create_osol_topol", &create_osol_topol, 1),
    flag_word(MATCH_WORD, "no_sew_increm", &sew_increm, 0),
    flag_word(MATCH_WORD, "nopstolmodel", &pstolmodel, 0),
    flag_word(MATCH_WORD, "tolm_diags", &tolm_diags, 1),
    flag_word(MATCH_WORD, "split_brep", &split_brep, 1),
    flag_word(MATCH_WORD, "no_brep_prep", &no_brep_prep, NO_BREP_PREP_ON),
    flag_word(MATCH_WORD, "brep_prep", &no_brep_prep, 0),
    flag_word(MATCH_WORD, "csgfix", &csgfix, CSGFIX_ON),
    flag_word(MATCH_WORD, "create_wire", &create_wire, CREATE_WIRE_ON),
    flag_word(MATCH_WORD, "ps_assy", &ps_assy, PS_ASSY_ON),
    flag_word(MATCH_WORD, "create_assembly", &ps_assy, PS_ASSY_ON),
    flag_word(MATCH_WORD, "assembly", &ps_assy, PS_ASSY_ON),
    action_word(MATCH_WORD, "nosew", sewing_off),
    flag_word(MATCH_WORD, "pssimp", &pssimp, PSSIMP_ON),
    flag_word(MATCH_WORD, "pstrim", &pstrim, 1),
    flag_word(MATCH_WORD, "mergen", &mergen, 1),
    flag_word(MATCH_WORD, "nomergen", &mergen, 0),
    flag_word(MATCH_WORD, "vertex_check", &vertex_check, 1),
    flag_word(MATCH_WORD, "ps_use2d", &ps_use2d, 1),
    flag_word(MATCH_WORD, "fsol_fix", &fsol_fix, 1),
    flag_word(MATCH_WORD, "no_fsol_fix", &fsol_fix, 0),
    flag_word(MATCH_WORD, "ps_fix_small", &ps_fix_small, 1),
    flag_word(MATCH_WORD, "no_ps_fix_small", &ps_fix_small, 0),
    flag_word(MATCH_WORD, "ps_fix_osol", &ps_fix_osol, 1),
    flag_word(MATCH_WORD, "no_ps_fix_osol", &ps_fix_osol, 0),
    flag_word(MATCH_WORD, "ps_fixup", &ps_fixup, 1),
    flag_word(MATCH_WORD, "no_ps_fixup", &ps_fixup, 0),
    flag_word(MATCH_WORD, "fix_degen", &fix_degen, 1),
    flag_word(MATCH_WORD, "no_fix_degen", &fix_degen, 0),
    flag_word(MATCH_WORD, "fix_pdegen", &fix_pdegen, 1),
    flag_word(MATCH_WORD, "no_fix_pdegen", &fix_pdegen, 0),
    flag_word(MATCH_WORD, "validate_solid", &validate_solid, 1),
    flag_word(MATCH_WORD, "no_validate_solid", &validate_solid, 0),
    flag_word(MATCH_WORD, "keep_bodies", &keep_bodies, 1),
    flag_word(MATCH_WORD, "no_keep_bodies", &keep_bodies, 0),
    flag_word(MATCH_WORD, "repair_bodies", &repair_bodies, 1),
    flag_word(MATCH_WORD, "no_repair_bodies", &repair_bodies, 0),
    flag_word(MATCH_WORD, "surface_monikers", &surface_monikers, 1),
    flag_word(MATCH_WORD, "face_monikers", &surface_monikers, 0),
    action_word(MATCH_WORD, "sew_increm", take_sew_steps),
    tolerance_word(MATCH_WORD, "csg_prep", &csg_prep, 1, &csg_prep_tol),
    real_in_word(MATCH_WORD, "csg_shift", &csg_shift, 0.0, NO_UPPER_LIMIT),
    real_in_word(MATCH_WORD, "csgshift", &csg_shift, 0.0, NO_UPPER_LIMIT),
    tolerance_word(MATCH_WORD, "simplify", &ps_simplify, 1, &ps_simplify_tol),
    tolerance_word(MATCH_WORD, "heal", &heal, 1, &heal_tol),
    action_word(MATCH_WORD, "pstolmodel", take_tolerant_model_factor),
    real_in_word(MATCH_WORD, "pstolmin", &pstolmin, 0.0, NO_UPPER_LIMIT, "pstolmin value not defined\n"),
    action_word(MATCH_WORD, "psver", take_parasolid_version),
    action_word(MATCH_WORD, "psversion", take_parasolid_version),
    tolerance_word(MATCH_WORD, "pssew", &pssew, PSSEW_ON, &pssew_tol),
    real_in_word(MATCH_WORD, "face_edge_tol", &face_edge_tol, 0.0, NO_UPPER_LIMIT),
    action_word(MATCH_WORD, "no_face_edge_tol", no_face_edge_tol),
    text_word(MATCH_EXACT, "timing_file", &timing_file),
    action_word(MATCH_EXACT, "isolate_face", take_isolated_face),
    flag_word(MATCH_EXACT, "report_issues", &report_issues, 1, &tolm_diags, 1),
    flag_word(MATCH_EXACT, "report_issues_off", &report_issues, 0, &tolm_diags, 0),
    flag_word(MATCH_EXACT, "gco_tag_map", &gco_tag_map, 1),
};

void reset_command_line_settings()
{
    main_status = 0;
    error_count = 0;
    reset_option_settings();
    reset_printer_switches();
    progress_append_mode = 0;
    progress_xml_mode = 0;
    progress_classify_mode = 0;
    assembly_only = 0;
}

// ---- the parser ------------------------------------------------------------------------

int parse_option_words(int word_count, char** words, char* mask_file_name)
{
    Word_Cursor cursor = {word_count, words, 0, mask_file_name};
    while (words && cursor.at < cursor.count) {
        if (!current(&cursor)) {
            cursor.at++;
            continue;
        }
        // Each group tests the word under the cursor, which a consumed value has moved on.
        parse_shared_option_word(&cursor);
        int known_2 = cursor.at < cursor.count && parse_message_level_word(&cursor);
        int known_3 = 0, known_5 = 0;
        if (!known_2 && cursor.at < cursor.count) known_3 = parse_reader_option_word(&cursor);
        if (!known_2 && !known_3 && cursor.at < cursor.count) {
            apply_first_match(&cursor, group_4_words);
            if (cursor.at < cursor.count) known_5 = apply_first_match(&cursor, group_5_words);
        }
        if (!known_2 && !known_3 && !known_5 && cursor.at < cursor.count) apply_first_match(&cursor, group_6_words);
        cursor.at++;
    }
    return 0;
}

// ---- number ranges ---------------------------------------------------------------------

static void set_range(int first, int last, int count, int* flags)
{
    if (first < 0) first = 0;
    for (int k = first; k <= last && k < count; k++) flags[k] = 1;
}

// Reads the digits at `*p` as a number (saturating, so that no overflow happens).
static int read_number(const char** p)
{
    long number = 0;
    while (std::isdigit((unsigned char)**p)) {
        if (number < 100000000L) number = number * 10 + (**p - '0');
        (*p)++;
    }
    return (int)number;
}

static int is_range_separator(char ch)
{
    return ch == ' ' || ch == ',' || ch == '-';
}

int parse_number_ranges(const char* text, int count, int* flags)
{
    for (int k = 0; k < count; k++) flags[k] = 0;
    if (!text) return 0;
    const char* p = text;
    while (*p && !std::isdigit((unsigned char)*p)) p++;
    while (*p) {
        int first = read_number(&p);
        int last = first;
        while (*p && !is_range_separator(*p)) p++;
        if (*p == ' ') {
            // A blank runs up to the next comma, minus sign or digit.
            while (*p && *p != ',' && *p != '-' && !std::isdigit((unsigned char)*p)) p++;
        }
        if (*p == '-') {
            p++;
            while (*p && !std::isdigit((unsigned char)*p)) p++;
            if (*p) {
                last = read_number(&p);
                while (*p && !is_range_separator(*p)) p++;
                if (*p) p++;
            }
        } else if (*p == ',') {
            p++;
        }
        set_range(first, last, count, flags);
        while (*p && !std::isdigit((unsigned char)*p)) p++;
    }
    return 0;
}

// ---- the deprecated mask file ----------------------------------------------------------

// Splits a mask line into its pieces at blanks: a piece of one character is skipped with
// its blank, a blank at the current position gives an empty piece.
static int split_mask_line(char* line, char** pieces, int max_pieces)
{
    line[std::strcspn(line, "\r\n")] = '\0';
    int n = 0;
    char* p = line;
    while (*p && n < max_pieces) {
        char* blank = std::strchr(p, ' ');
        size_t length = blank ? (size_t)(blank - p) : std::strlen(p);
        if (length == 1) {
            p += blank ? 2 : 1;
            continue;
        }
        pieces[n++] = p;
        if (!blank) break;
        *blank = '\0';
        p = blank + 1;
    }
    return n;
}

static int piece_is(const char* piece, const char* upper, const char* lower, size_t n)
{
    return std::strncmp(piece, upper, n) == 0 || std::strncmp(piece, lower, n) == 0;
}

static void apply_mask_line(char* line)
{
    char* pieces[8];
    int n = split_mask_line(line, pieces, 8);
    if (n < 2) return;
    int state;
    if (piece_is(pieces[0], "ON", "on", 2)) state = 1;
    else if (piece_is(pieces[0], "OFF", "off", 3)) state = 0;
    else return;

    const char* kind = pieces[1];
    if (piece_is(kind, "ALL", "all", 3)) {
        if (n == 2) {
            for (int k = 0; k <= MASK_GROUP; k++) entity_mask[k] = state;
            for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = state;
        } else if (piece_is(pieces[2], "ENT", "ent", 3)) {
            for (int k = 0; k <= MASK_GROUP; k++) entity_mask[k] = state;
        } else if (piece_is(pieces[2], "LAY", "lay", 3)) {
            for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = state;
        } else if (piece_is(pieces[2], "DRA", "dra", 3)) {
            drawing_mode = 0;
        }
        return;
    }
    if (piece_is(kind, "LAY", "lay", 3)) {
        if (n < 3) return;
        static int listed[LAYER_MASK_SIZE];
        parse_number_ranges(pieces[2], LAYER_MASK_SIZE, listed);
        for (int k = 0; k < LAYER_MASK_SIZE; k++)
            if (listed[k]) layer_mask[k] = state;
        return;
    }
    struct Kind { const char* upper; const char* lower; size_t n; int entry; };
    static const Kind kinds[] = {
        {"POI", "poi", 3, MASK_POINT}, {"LIN", "lin", 3, MASK_LINE}, {"ARC", "arc", 3, MASK_ARC},
        {"CON", "con", 3, MASK_CONIC}, {"CUR", "cur", 3, MASK_CURVE}, {"SUR", "sur", 3, MASK_SURFACE},
        {"FAC", "fac", 3, MASK_FACE}, {"SOL", "sol", 3, MASK_SOLID}, {"BREP", "brep", 4, MASK_BREP},
        {"DIM", "dim", 3, MASK_DIMENSION}, {"TEXT", "text", 4, MASK_TEXT}, {"NOSHOW", "noshow", 6, -1},
    };
    for (const Kind& k : kinds)
        if (piece_is(kind, k.upper, k.lower, k.n)) {
            if (k.entry < 0) mask_noshow = state;
            else entity_mask[k.entry] = state;
            return;
        }
}

int post_process_options(const char* mask_file_name)
{
    if (!mask_file_name || !mask_file_name[0]) return 0;
    if (progress_stream) {
        std::fprintf(progress_stream, "DEPRECATED OPTION : mask [%s] - will use\n", mask_file_name);
        std::fflush(progress_stream);
    }
    console("DEPRECATED OPTION : mask [%s] - will use\n", mask_file_name);
    for (int k = 0; k <= MASK_GROUP; k++) entity_mask[k] = 1;
    for (int k = 0; k < LAYER_MASK_SIZE; k++) layer_mask[k] = 1;
    mask_noshow = 0;
    mask_layer_index = -1;

    // Only a regular file is a mask file (a folder opens, and then reads as nothing).
    struct stat info;
    FILE* file = stat(mask_file_name, &info) == 0 && S_ISREG(info.st_mode) ? std::fopen(mask_file_name, "r") : nullptr;
    if (!file) {
        console("    Mask file defined - cannot be opened => %s\n", mask_file_name);
        return -1;
    }
    mask_file_in_use = 1;
    // Whole lines: the tail of a long line is not a line of its own.
    std::string line;
    while (read_text_line(file, &line))
        if (!line.empty()) apply_mask_line(&line[0]);
    std::fclose(file);
    return 0;
}
