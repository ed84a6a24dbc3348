// Test support for the storage tests (header only): a fixture whose scratch folder is the
// current folder for the test, with the error code cleared before and after.
#pragma once

#include "platform/scratch_folder_testlib.h"
#include "runtime/runtime_errors.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tdl::testing {

class InScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.root.empty());
        oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(scratch.root);
        lastErrorCode = 0;
    }
    void TearDown() override {
        std::filesystem::current_path(oldFolder);
        lastErrorCode = 0;
    }
    ScratchFolder scratch;
    std::filesystem::path oldFolder;
};

} // namespace tdl::testing
