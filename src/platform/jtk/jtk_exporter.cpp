// CAD exporter options and queries, configuration files, faults, and the motion exporter.
#include "platform/jtk/jtk_exporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/jtk/jt_export.h"

// Holds the choices for a JT export, hands them with a node tree to jt_export_tree, and writes
// node motion as text. Settings read by setConfigFile wait in settings_ until applyTo turns the
// known ones into setOption and setOutputDirectory calls on an exporter. The motion exporter works
// apart from this: it gathers path, name, root and frames, and write appends them to a text file
// and empties the frame list. The path must be set before write, or it fails.
static std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

static std::string lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Opens the file before touching the old state, so a failed open leaves the earlier path and
// settings in place, while a successful one replaces them.
int JtkConfig::setConfigFile(const JtkString& path) {
  std::ifstream in(path.str());
  if (!in) {
    jtk_report_error("JtkConfig::setConfigFile: cannot read [%s]", path.getString());
    return 0;
  }
  path_ = path;
  settings_.clear();
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first =, so a value may contain more of them. "Structure = Monolithic"
    // gives key "structure" and value "Monolithic": the value keeps its case because a directory
    // name may depend on it.
    std::string key = lower(trim(line.substr(0, eq))), value = trim(line.substr(eq + 1));
    if (!key.empty()) settings_.emplace_back(key, value);
  }
  return 1;
}

static bool is_true(const std::string& v) {
  std::string l = lower(v);
  return l == "true" || l == "1" || l == "yes" || l == "on";
}

// Settings are applied in file order, so for a repeated structure key the last recognised value
// wins. The yes/no keys can just switch an option on; another value leaves the exporter as it was.
int JtkConfig::applyTo(JtkCADExporter* exporter) {
  if (!exporter) {
    jtk_report_error("JtkConfig::applyTo: null exporter");
    return 0;
  }
  // Keys this toolkit knows; others are kept in the file for the translator and ignored here.
  for (const auto& kv : settings_) {
    const std::string& key = kv.first;
    std::string value = lower(kv.second);
    if (key == "structure") {
      if (value == "per_part") exporter->setOption(JtkPER_PART);
      else if (value == "full_shatter") exporter->setOption(JtkFULL_SHATTER);
      else if (value == "monolithic") exporter->setOption(JtkMONOLITHIC);
    } else if (key == "writewhichfiles") {
      if (value == "assembly_only") exporter->setOption(JtkOPT_ASSEMBLY_ONLY);
      else if (value == "parts_only") exporter->setOption(JtkOPT_PARTS_ONLY);
    } else if (key == "namesanitize" && is_true(value)) {
      exporter->setOption(JtkOPT_NAME_SANITIZE);
    } else if (key == "updatechangedparts" && is_true(value)) {
      exporter->setOption(JtkOPT_UPDATE_CHANGED);
    } else if (key == "singlepartnoassm" && is_true(value)) {
      exporter->setOption(JtkOPT_SINGLE_PART_NO_ASSM);
    } else if (key == "outputdirectory" && !value.empty()) {
      exporter->setOutputDirectory(JtkString(kv.second));
    }
  }
  return 1;
}

JtkCADExporter::~JtkCADExporter() = default;

int JtkCADExporter::setOption(int option) {
  // Version values share one number space with the option codes, so this range is taken out first:
  // 18 sets version_ and is not added to options_on_.
  if (option >= 13 && option <= 28) {
    version_ = option;
    return 1;
  }
  switch (option) {
    case JtkPER_PART: case JtkFULL_SHATTER: case JtkMONOLITHIC:
      // Choosing a base structure cancels both custom flags, so JtkCUSTOM must be set after it to
      // take effect.
      base_structure_ = option;
      custom_ = false;
      custom_assembly_ = false;
      return 1;
    case JtkCUSTOM: custom_ = true; return 1;
    case JtkOPT_CUSTOM_ASSEMBLY: custom_assembly_ = true; return 1;
    case JtkOPT_ASSEMBLY_ONLY: which_files_ = 1; return 1;
    // The stored value is not the option code: JtkOPT_PARTS_ONLY is 3, but which_files_ becomes 2,
    // because 3 there means both.
    case JtkOPT_PARTS_ONLY: which_files_ = 2; return 1;
    case JtkOPT_SINGLE_PART_NO_ASSM_OFF:
      options_on_.erase(std::remove(options_on_.begin(), options_on_.end(), (int)JtkOPT_SINGLE_PART_NO_ASSM),
                        options_on_.end());
      return 1;
  }
  if (std::find(options_on_.begin(), options_on_.end(), option) == options_on_.end()) options_on_.push_back(option);
  return 1;
}

// JtkOPT_CUSTOM_ASSEMBLY has no effect alone: base 4 with that flag still gives 4, adding
// JtkCUSTOM gives 5, and JtkCUSTOM without it gives 8.
int JtkCADExporter::structure() const {
  if (custom_) return custom_assembly_ ? 5 : JtkCUSTOM;
  return base_structure_;
}

int JtkCADExporter::isOptionSet(int option) const {
  switch (option) {
    case JtkPER_PART: case JtkFULL_SHATTER: case JtkMONOLITHIC: case JtkCUSTOM:
      return structure() == option;
    case JtkOPT_ASSEMBLY_ONLY: return which_files_ == 1;
    case JtkOPT_PARTS_ONLY: return which_files_ == 2;
  }
  return std::find(options_on_.begin(), options_on_.end(), option) != options_on_.end();
}

int JtkCADExporter::getOption(int query, int& value) const {
  switch (query) {
    case JtkQUERY_WHICH_FILES: value = which_files_; return 1;
    case JtkQUERY_STRUCTURE: value = structure(); return 1;
    case JtkQUERY_VERSION: value = version_; return 1;
  }
  value = 0;
  jtk_report_error("JtkCADExporter::getOption: unknown query %d", query);
  return 0;
}

int JtkCADExporter::setOutputDirectory(const JtkString& directory) {
  if (!directory.isUTF8Encoded()) {
    jtk_report_error("setOutputDirectory: [%s] is not UTF-8", directory.getString());
    return 0;
  }
  out_dir_ = directory;
  out_file_ = JtkString();
  return 1;
}

static bool ends_with_jt(const std::string& p) {
  // The size test asks for a name before the suffix: "a.JT" passes, while ".jt" alone does not and
  // is taken by setOutputPath as a directory.
  return p.size() > 3 && lower(p.substr(p.size() - 3)) == ".jt";
}

int JtkCADExporter::setOutputPath(const JtkString& path) {
  if (!path.isUTF8Encoded() || path.isEmpty()) {
    jtk_report_error("setOutputPath: [%s] is empty or not UTF-8", path.getString());
    return 0;
  }
  if (ends_with_jt(path.str())) {
    out_file_ = path;
    return 1;
  }
  return setOutputDirectory(path);
}

int JtkCADExporter::exportAssembly(JtkHierarchy* root, JtkEntityList** faults) {
  JtkEntityList* list = JtkEntityFactory::createEntityList(10);
  list->ref();
  int result = jt_export_tree(this, root, std::string(), false, list);
  // The reference taken above passes to the caller, who must unref the list; when no list is
  // wanted it is deleted here.
  if (faults) *faults = list;
  else list->unref();
  return result;
}

int JtkCADExporter::exportToJT(JtkHierarchy* node) {
  JtkEntityList* list = JtkEntityFactory::createEntityList(10);
  list->ref();
  int result = jt_export_tree(this, node, out_file_.str(), !out_file_.isEmpty(), list);
  list->unref();
  return result;
}

JtkMotionExporter::~JtkMotionExporter() {
  jtk_drop(root_);
  for (JtkHierarchy* n : nodes_) jtk_drop(n);
  for (Frames& f : frames_) jtk_drop(f.node);
}

int JtkMotionExporter::setAssembly(JtkHierarchy* root) {
  if (!root) {
    jtk_report_error("JtkMotionExporter::setAssembly: null root");
    return 0;
  }
  // Referencing before dropping keeps the node alive when the same root is set again.
  root->ref();
  jtk_drop(root_);
  root_ = root;
  return 1;
}

int JtkMotionExporter::setOutputPath(const JtkString& path) {
  path_ = path.str();
  return 1;
}

int JtkMotionExporter::setMotionName(const JtkString& name) {
  name_ = name.str();
  return 1;
}

int JtkMotionExporter::takeNode(JtkHierarchy* node) {
  if (!node) {
    jtk_report_error("JtkMotionExporter::takeNode: null node");
    return 0;
  }
  node->ref();
  nodes_.push_back(node);
  return 1;
}

// Copies the 16 elements of each transform, so the transforms need not outlive the call. The node
// is referenced and the entry stored after all frames have passed, so a null frame leaves nothing
// behind.
int JtkMotionExporter::setNodeFrames(JtkHierarchy* node, JtkTransform* const* frames, int count) {
  if (!node || count < 0 || (count > 0 && !frames)) {
    jtk_report_error("JtkMotionExporter::setNodeFrames: null node or frames");
    return 0;
  }
  Frames f;
  f.node = node;
  for (int i = 0; i < count; ++i) {
    if (!frames[i]) {
      jtk_report_error("JtkMotionExporter::setNodeFrames: frame %d is null", i);
      return 0;
    }
    std::vector<float> m(16);
    frames[i]->getTElements(m.data());
    f.matrices.push_back(m);
  }
  node->ref();
  frames_.push_back(std::move(f));
  return 1;
}

int JtkMotionExporter::write(int, const char*) {
  if (path_.empty()) {
    jtk_report_error("JtkMotionExporter::write: no output path");
    return 0;
  }
  std::string file = path_;
  // "out/a.jt" becomes "out/a.motion", and "out/a" gives the same name.
  if (ends_with_jt(file)) file.resize(file.size() - 3);
  file += ".motion";
  FILE* out = fopen(file.c_str(), "a");
  if (!out) {
    jtk_report_error("JtkMotionExporter::write: cannot open [%s]", file.c_str());
    return 0;
  }
  fprintf(out, "motion \"%s\" root \"%s\"\n", name_.c_str(), root_ ? root_->getName().getString() : "");
  for (const Frames& f : frames_) {
    fprintf(out, "  node \"%s\" frames %d\n", f.node->getName().getString(), (int)f.matrices.size());
    for (const auto& m : f.matrices) {
      fprintf(out, "   ");
      // Nine significant digits are enough to read a float back exactly.
      for (float v : m) fprintf(out, " %.9g", (double)v);
      fprintf(out, "\n");
    }
  }
  int ok = fclose(out) == 0;
  // The frames are released even when closing fails, so a retry has to set them again; root, name
  // and path stay for the next motion.
  for (Frames& f : frames_) jtk_drop(f.node);
  frames_.clear();
  return ok ? 1 : 0;
}
