// Opening, configuring and running the JT toolkit's CAD exporter, the part pre-export
// callback and the report of the exporter's faults.
#include "jtout/structure/jt_exporter.h"

#include "jtout/structure/jt_export_state.h"
#include "model/message_printers.h"
#include "model/run_state.h"
#include "model/settings.h"

#include <cstdio>
#include <cstdlib>

// Sets up the toolkit's exporter at start-up and later runs it over the finished node tree.
// Opening makes and references the two toolkit objects and then configures them: the toolkit's
// configuration file goes first and the run's own settings are laid over it. The export installs a
// callback when parts may have to be left out, and the toolkit then asks it about the parts it is
// about to write. Failures are reported and leave their mark in error_count, as the export itself
// returns nothing.
int jt_structure_mode = 3;

// Entity types counted by the empty-part test, with the label of their DEBUG line.
static const struct {
    int type_id;
    const char* format;
} empty_part_counts[] = {
    {24, "JT PART JtkPOLYGONSET   %d\n"}, {23, "JT PART JtkLINESTRIPSET %d\n"},
    {22, "JT PART JtkPOINTSET     %d\n"}, {9, "JT PART JtkFACE         %d\n"},
    {7, "JT PART JtkREGION       %d\n"},  {39, "JT PART JtkWIRE         %d\n"},
};

int open_jt_exporter(JtkConfig** config, JtkCADExporter** exporter, const char* /*program_version*/)
{
    *config = nullptr;
    *exporter = nullptr;
    JtkConfig* made_config = JtkEntityFactory::createConfig();
    if (!made_config) {
        print_error_msg("Failed to open a JtTk API Config\n");
        print_screen_msg("Failed to open a JtTk API Config\n");
        return 1;
    }
    made_config->ref();
    *config = made_config;
    JtkCADExporter* made_exporter = JtkEntityFactory::createCADExporter();
    if (!made_exporter) {
        print_error_msg("Failed to open a JtTK API Exporter\n");
        print_screen_msg("Failed to open a JtTk API Exporter\n");
        return 1;
    }
    made_exporter->ref();
    *exporter = made_exporter;
    configure_jt_exporter(made_config, made_exporter);
    return 0;
}

int configure_jt_exporter(JtkConfig* config, JtkCADExporter* exporter)
{
    // A missing object is no error here: nothing is configured and 0 is returned all the same.
    if (!config || !exporter) return 0;
    const char* path = config_copy_path ? config_copy_path : config_file_path;
    if (path) {
        // A configuration file that cannot be read is skipped without a message.
        FILE* probe = std::fopen(path, "r");
        if (probe) {
            std::fclose(probe);
            if (config->setConfigFile(JtkString(path))) config->applyTo(exporter);
        }
    }
    int structure = 0;
    // Queried after the configuration file was applied, since that file can change the structure.
    // The mode is a snapshot and does not follow a later switch of the structure.
    exporter->getOption(JT_QUERY_STRUCTURE, structure);
    jt_structure_mode = structure == JT_STRUCTURE_FULL_SHATTER ? 1 : structure == JT_STRUCTURE_PER_PART ? 2 : 3;

    if (assembly_only || create_part_lib) {
        if (wr_sub_assy) {
            print_info_msg("Ensure Sub assembly JT files are created\n");
        } else {
            exporter->setOption(JT_OPTION_CUSTOM);
            exporter->setOption(JtkOPT_ASSEMBLY_ONLY);
            exporter->setOption(JT_OPTION_SINGLE_PART_OFF);
        }
    }
    // Only the presence of the variable counts, so even the value 0 switches simplification off.
    if (std::getenv("ZIR_SIMPLIFY_OFF")) {
        print_info_msg("Switching LOD Simplification OFF\n");
        exporter->setOption(JtkOPT_LOD_SIMPLIFY_OFF2);
        exporter->setOption(JtkOPT_LOD_SIMPLIFY_OFF);
    }
    int current = 0;
    exporter->getOption(JT_QUERY_VERSION, current);
    print_debug_msg("JT File Version [%d]\n", jt_file_version_code(current));

    // The lowest version value the requested version code allows.
    int floor = JT_VERSION_VALUE_FIRST;
    // Code 95 gives 13 + 5 = 18 and code 103 gives 19 + 3 = 22. A positive code in neither range,
    // such as 97, is reported and leaves the floor at 13; 0 or less leaves it there silently.
    if (jt_version >= 90 && jt_version <= 95) floor = 13 + (jt_version - 90);
    else if (jt_version >= 100 && jt_version <= 109) floor = 19 + (jt_version - 100);
    else if (jt_version > 0) print_error_msg("Invalid JT version number supplied (%d) - ignored\n", jt_version);

    // The demands are combined by taking the highest. With a current value of 15, extended PMI
    // asks for 18, and a requested code of 100 then lifts that to 19.
    int wanted = current;
    if (extended_pmi && current < JT_VERSION_VALUE_PMI) wanted = JT_VERSION_VALUE_PMI;
    if (libra && current < JT_VERSION_VALUE_FIRST) wanted = JT_VERSION_VALUE_FIRST;

    bool xt_on = std::getenv("QN_XT_BREP_ON") != nullptr;
    if (brep_mode == 1 || xt_on) {
        exporter->setOption(JtkOPT_XT_BREP2);
        exporter->setOption(JtkOPT_XT_BREP);
        print_info_msg("XT BREP Output Enabled\n");
    }
    if (brep_mode == 2) print_info_msg("CORVANE XT BREP Output Enabled\n");

    if (wanted < floor) wanted = floor;
    if (current < wanted) {
        // The version value doubles as the option code that sets it. It is read back so that the
        // message shows what the exporter took on.
        exporter->setOption(wanted);
        exporter->getOption(JT_QUERY_VERSION, current);
        print_debug_msg("JT File Version Reset [%d]\n", jt_file_version_code(current));
    }
    return 0;
}

int jt_file_version_code(int version_value)
{
    // Inverse of the floor arithmetic in configure_jt_exporter; a change to the version ranges has
    // to be made in both places.
    if (version_value >= 13 && version_value <= 18) return 90 + (version_value - 13);
    if (version_value >= 19 && version_value <= 28) return 100 + (version_value - 19);
    return 95;
}

static const char* text_or_null(const JtkString& text)
{
    // Keeps a null pointer away from the %s of the fault message.
    return text.isNull() ? "NULL" : text.getString();
}

void export_jt_assembly(JtkCADExporter* exporter, JtkConfig* /*config*/, JtkHierarchy* root)
{
    int which_files = 0;
    exporter->getOption(JT_QUERY_WHICH_FILES, which_files);
    const char* announcement = which_files == 1 ? "Translation Complete...\n      Exporting Assembly to JT Files\n\n"
                               : which_files == 2 ? "Translation Complete...\n      Exporting Parts to JT Files\n\n"
                                                  : "Translation Complete...\n      Exporting Parts and Assembly to JT Files\n\n";
    print_screen_msg("%s", announcement);
    print_continue_msg("%s", announcement);

    if (hybrid_jt || !empty_parts) exporter->setPartExportPreCallback(part_export_pre_callback);

    JtkHierarchy* exported = root;
    if (part_root) {
        // The root is replaced only when it has exactly one child and that child is a part. The
        // child takes over the root's file name, because the root itself is then not exported and
        // the name would be lost.
        JtkHierarchy* child = root->numChildren() == 1 ? root->getChild(0) : nullptr;
        if (child && child->isOfType(JtkPART)) {
            child->setJtFileName(root->getJtFileName());
            exported = child;
            print_info_msg("Exported JT as a PART\n");
        } else {
            print_info_msg("Exported JT as a ASSY - 'part_root' ignored\n");
        }
    }

    JtkEntityList* faults = nullptr;
    // Any result other than 1 is a failure. The fault list is still read afterwards, so the
    // toolkit's reasons are reported as well.
    if (exporter->exportAssembly(exported, &faults) != 1) {
        error_count = -999;
        print_screen_msg("Error : JT Exporter failed\n");
        print_error_msg("JT Exporter failed\n");
    }
    if (faults) {
        // The reference keeps the list alive while it is read and is given back after the loop.
        faults->ref();
        for (int k = 0; k < faults->count(); ++k) {
            JtkEntity* entity = faults->at(k);
            // Null entries and entries of another type are passed over, which is what makes the
            // cast below valid.
            if (!entity || entity->typeID() != JtkFAULT) continue;
            JtkFault* fault = static_cast<JtkFault*>(entity);
            JtkString message = fault->getMessage(), context = fault->getContextString();
            print_info_msg("Fault Code %d (%s) context (%s)\n", fault->getCode(), text_or_null(message),
                           text_or_null(context));
            // The export-failed marker is kept: a tessellation failure does not hide it.
            if (k == 0 && fault->getSeverity() == 1) {
                if (error_count != -999) error_count = -998;
                print_screen_msg("ERROR : JT Exporter failed to produce tessellation\n");
                print_error_msg("ERROR : JT Exporter failed to produce tessellation\n");
            }
        }
        faults->unref();
    }
    std::fflush(stdout);
    if (progress_stream) std::fflush(progress_stream);
}

int part_export_pre_callback(JtkCADExporter* /*exporter*/, JtkPart* part, int /*ordinal*/, int /*n_parts*/)
{
    if (!part) return JT_CALLBACK_EXPORT_PART;
    JtkString name = part->getName();
    if (!name.isUTF8Encoded()) print_info_msg("Name of part is NOT UTF8 encoded \n");
    print_debug_msg("PRE CALLBACK CALLED FOR [%s]\n", name.getString());
    int result = JT_CALLBACK_EXPORT_PART;
    // An external reference is skipped whatever empty_parts says. Other parts go on to the
    // emptiness test only when empty_parts is off.
    if (hybrid_jt && external_part_table && external_part_table->findNode(name)) {
        print_debug_msg("PRE CALLBACK Process as External Ref (Skip) [%s]\n", name.getString());
        result = JT_CALLBACK_SKIP_PART;
    }
    if (result == JT_CALLBACK_SKIP_PART || empty_parts) return result;

    // The counts are taken only for a part with a B-rep; one without goes straight to the skip
    // below. A single non-zero count keeps the part: 0 poly shapes and 3 faces make 3, so it is
    // exported.
    if (part->getBrep()) {
        int shapes = part->numPolyShapes(0);
        int any = shapes;
        print_debug_msg("JT PART POLY SHAPES     %d\n", shapes);
        for (const auto& counted : empty_part_counts) {
            int n = part->numEntities(counted.type_id);
            print_debug_msg(counted.format, n);
            any += n;
        }
        if (any != 0) return JT_CALLBACK_EXPORT_PART;
    }
    print_debug_msg("omit empty part %s\n", name.getString());
    return JT_CALLBACK_SKIP_PART;
}

void report_no_export()
{
    print_screen_msg("Translation Complete...\n      No export required\n");
    print_continue_msg("Translation Complete...\n      No export required\n");
}
