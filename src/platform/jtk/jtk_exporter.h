// The CAD exporter of the JT toolkit stand-in and its companions: the configuration object,
// faults, the CAD importer (reads back files this toolkit wrote) and the motion exporter.
// The exporter writes genuine JT 9.5 files from a node tree in one of the structures below.
#pragma once

#include <string>
#include <vector>

#include "platform/jtk/jtk_factory.h"

// Exporter option codes (set with setOption, queried with isOptionSet / getOption).
enum JtkExporterOption {
  JtkOPT_ASSEMBLY_ONLY = 1,        // write the assembly file only
  JtkOPT_PARTS_ONLY = 3,           // write the part files only
  JtkPER_PART = 4,                 // assembly file plus one file per part in a folder
  JtkFULL_SHATTER = 6,             // every assembly and part its own file, side by side
  JtkMONOLITHIC = 7,               // one file
  JtkCUSTOM = 8,                   // honour the JT file names set on nodes
  JtkOPT_SOURCE_60 = 9,
  JtkOPT_XT_BREP = 11,
  JtkOPT_CUSTOM_ASSEMBLY = 32,     // with JtkCUSTOM: structure 5
  JtkOPT_UPDATE_CHANGED = 33,
  JtkOPT_SINGLE_PART_NO_ASSM_OFF = 40,
  JtkOPT_SINGLE_PART_NO_ASSM = 41,
  JtkOPT_NAME_SANITIZE = 45,
  JtkOPT_LOD_SIMPLIFY_OFF = 46,
  JtkOPT_LOD_SIMPLIFY_OFF2 = 48,
  JtkOPT_UPDATE_CHANGED_PARTS = 52,
  JtkOPT_XT_BREP2 = 57,
  JtkOPT_LIBRA = 59,
};

// Integer query codes.
enum JtkExporterQuery { JtkQUERY_WHICH_FILES = 1, JtkQUERY_STRUCTURE = 2, JtkQUERY_VERSION = 4 };

// Version values 13..28 (JT 9.0 .. 10.9); 18 is 9.5, the version every file is written in.
const int JtkJT_VERSION_95 = 18;

class JtkFault : public JtkEntity {
 public:
  int typeID() const override { return JtkFAULT; }
  int getCode() const { return code_; }
  JtkString getContextString() const { return context_; }
  JtkString getMessage() const { return message_; }
  // 1: the export failed to produce geometry; 0: a notice.
  int getSeverity() const { return severity_; }

 private:
  friend class JtkCADExporter;
  friend struct JtExportRun;
  JtkFault(int code, int severity, const std::string& message, const std::string& context)
      : code_(code), severity_(severity), message_(message), context_(context) {}
  int code_, severity_;
  JtkString message_, context_;
};

class JtkCADExporter;

// Called once per part before it is written: 2 writes it, 1 skips it. The ints are the part's
// ordinal (from 0) and the number of parts.
typedef int (*JtkPartExportCallback)(JtkCADExporter* exporter, JtkPart* part, int ordinal, int n_parts);

// Fault codes the exporter reports.
enum JtkFaultCode {
  JtkFAULT_WRITE_FAILED = 1,
  JtkFAULT_BAD_TREE = 2,
  JtkFAULT_NOT_WRITTEN = 3,   // kept in the model, the file cannot carry it yet
  JtkFAULT_NO_GEOMETRY = 4,   // a part with content that gave no mesh
};

class JtkConfig : public JtkEntity {
 public:
  int typeID() const override { return JtkCONFIG; }
  // Reads a configuration file of "key = value" lines. 1 when it could be read.
  int setConfigFile(const JtkString& path);
  JtkString getConfigFile() const { return path_; }
  // Applies the settings read to the exporter. 1 on success.
  int applyTo(JtkCADExporter* exporter);

 private:
  friend class JtkEntityFactory;
  JtkConfig() = default;
  JtkString path_;
  std::vector<std::pair<std::string, std::string>> settings_;
};

class JtkCADExporter : public JtkEntity {
 public:
  int typeID() const override { return JtkCADEXPORTER; }
  ~JtkCADExporter() override;

  // Switches an option on (structure codes, version values 13..28, the codes above). 1 when known.
  int setOption(int option);
  // Boolean query: structure codes answer whether the structure is that one.
  int isOptionSet(int option) const;
  // Integer query: 1 which files (1 assembly only, 2 parts only, 3 both), 2 structure,
  // 4 JT version value. 1 when the code is known.
  int getOption(int query, int& value) const;

  // Output directory for the files (absolute, or relative to the working directory). Non-zero
  // when accepted; a name that is not UTF-8 is refused.
  int setOutputDirectory(const JtkString& directory);
  JtkString getOutputDirectory() const { return out_dir_; }
  // Output path for exportToJT: a file path ending in ".jt" names the file, anything else the
  // directory. Non-zero when accepted.
  int setOutputPath(const JtkString& path);

  // Writes the tree under `root` in the current structure. *faults (when given) receives a new
  // fault list (the caller releases it). Returns 1 on success, 0 on failure.
  int exportAssembly(JtkHierarchy* root, JtkEntityList** faults = nullptr);
  // Writes one node (and what is below it) as its own file. 1 on success, 0 on failure.
  int exportToJT(JtkHierarchy* node);

  void setPartExportPreCallback(JtkPartExportCallback callback) { pre_callback_ = callback; }
  void setPartExportPostCallback(JtkPartExportCallback callback) { post_callback_ = callback; }

  // The log of the last export: the requested version, each file written, and every object the
  // model keeps but the file does not carry.
  const std::vector<std::string>& exportLog() const { return log_; }
  // Files written by the last export, in writing order.
  const std::vector<std::string>& writtenFiles() const { return written_; }

 private:
  friend class JtkEntityFactory;
  friend struct JtExportRun;
  friend struct JtFileContext;
  friend int jt_export_tree(JtkCADExporter*, JtkHierarchy*, const std::string&, bool, JtkEntityList*);
  JtkCADExporter() = default;
  int structure() const;
  int base_structure_ = JtkPER_PART;
  bool custom_ = false, custom_assembly_ = false;
  int which_files_ = 3;
  int version_ = JtkJT_VERSION_95;
  std::vector<int> options_on_;
  JtkString out_dir_, out_file_;
  JtkPartExportCallback pre_callback_ = nullptr, post_callback_ = nullptr;
  std::vector<std::string> log_, written_;
};

// Reads a JT file written by this toolkit back into a node tree (names, structure, transforms,
// properties, shapes).
class JtkCADImporter : public JtkEntity {
 public:
  int typeID() const override { return JtkCADIMPORTER; }
  // Settings kept as given (their meaning is the caller's).
  void setShapeLoadOption(int value) { settings_[0] = value; }
  void setBrepLoadOption(int a, int b) { settings_[1] = a; settings_[2] = b; }
  void setAssemblyOption(int value) { settings_[3] = value; }
  // The root node of the file (no reference taken), or null when it cannot be read.
  JtkHierarchy* importJt(const JtkString& path);

 private:
  friend class JtkEntityFactory;
  JtkCADImporter() = default;
  int settings_[4] = {0, 0, 0, 0};
};

// Motion frames of nodes, written as a text file beside the JT output.
class JtkMotionExporter : public JtkEntity {
 public:
  int typeID() const override { return JtkMOTIONEXPORTER; }
  ~JtkMotionExporter() override;
  int setAssembly(JtkHierarchy* root);
  int setOutputPath(const JtkString& path);
  int setMotionName(const JtkString& name);
  int takeNode(JtkHierarchy* node);
  // Frames of a node: `count` transforms in frame order. 1 on success.
  int setNodeFrames(JtkHierarchy* node, JtkTransform* const* frames, int count);
  // Appends the current motion to "<output path without .jt>.motion". 1 on success.
  int write(int flags, const char* reserved);

 private:
  friend class JtkEntityFactory;
  JtkMotionExporter() = default;
  JtkHierarchy* root_ = nullptr;
  std::string path_, name_;
  std::vector<JtkHierarchy*> nodes_;
  struct Frames {
    JtkHierarchy* node;
    std::vector<std::vector<float>> matrices;
  };
  std::vector<Frames> frames_;
};
