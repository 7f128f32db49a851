// Test support of the structure writer's side routines: a temporary folder per test, whole
// text files written and read back, and a JT tree exported as one file and read back.
#pragma once

#include "platform/jtk/jtk_exporter.h"
#include "platform/jtk/jtk_factory.h"
#include "platform/jtk/jtk_hierarchy.h"
#include "platform/jtk/reader/jt_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// A fresh, empty folder "<temp>/<prefix>_<pid>_<test name>" (the caller removes it).
inline std::filesystem::path make_test_folder(const char* prefix)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   (std::string(prefix) + "_" + std::to_string(getpid()) + "_" +
                                    testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes `text` as the whole file, making its folder first.
inline void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Exports the tree below `root` as the single file "<folder>/<root name>.jt" and reads it back.
inline JtReadFile export_and_read(JtkHierarchy* root, const std::filesystem::path& folder)
{
    JtkCADExporter* exporter = JtkEntityFactory::createCADExporter();
    exporter->ref();
    exporter->setOutputDirectory(folder.c_str());
    exporter->setOption(JtkMONOLITHIC);
    EXPECT_EQ(exporter->exportAssembly(root), 1);
    exporter->unref();
    JtReadFile file;
    std::string error;
    std::filesystem::path path = folder / (root->getName().str() + ".jt");
    EXPECT_EQ(jt_read_file(path.string(), file, &error), 0) << path << ": " << error;
    return file;
}
