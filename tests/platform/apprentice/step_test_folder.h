// A temporary folder for the STEP tests' files, removed with everything in it when it goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class step_test_folder {
 public:
  step_test_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "step_test_XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~step_test_folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  step_test_folder(const step_test_folder&) = delete;
  step_test_folder& operator=(const step_test_folder&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};
