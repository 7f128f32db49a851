// Export run (being built).
#include "platform/jtk/jt_export.h"
int jt_export_tree(JtkCADExporter*, JtkHierarchy* root, const std::string&, bool, JtkEntityList*) {
  if (!root) jtk_report_error("export: null root");
  return 0;
}
JtkHierarchy* JtkCADImporter::importJt(const JtkString& path) {
  jtk_report_error("importJt: cannot read [%s]", path.getString());
  return nullptr;
}
