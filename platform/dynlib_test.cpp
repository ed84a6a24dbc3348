// Dynamic libraries: loading from the program's folder, symbol lookup, failures, libraries
// that stay loaded after close, and the built-in libraries with their function tables.
#include "platform/dynlib.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace tdl {
namespace {

using AnswerFunction = int (*)();

TEST(Dynlib, LoadsFromTheProgramFolderAndStaysLoaded) {
    // The test library sits beside this binary; the working folder is elsewhere.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    LibraryHandle library = openLibrary("tdl_test_library.so");
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_NE(library, nullptr);
    auto answer = reinterpret_cast<AnswerFunction>(findLibrarySymbol(library, "tdlTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(findLibrarySymbol(library, "TDLTESTANSWER"), nullptr);
    EXPECT_EQ(findLibrarySymbol(library, "tdlNoSuchFunction"), nullptr);
    closeLibrary(library);
    EXPECT_EQ(answer(), 42); // still mapped after close
}

TEST(Dynlib, FailuresGiveNull) {
    EXPECT_EQ(openLibrary(nullptr), nullptr);
    EXPECT_EQ(openLibrary(""), nullptr);
    EXPECT_EQ(openLibrary("tdl_no_such_library.dll"), nullptr);
    EXPECT_EQ(openLibrary("/nonexistent\\tdl_test_library.so"), nullptr);
    EXPECT_EQ(findLibrarySymbol(nullptr, "x"), nullptr);
    closeLibrary(nullptr);
}

int builtInStandIn() {
    return 7;
}

TEST(Dynlib, BuiltInLibraryTable) {
    LibraryHandle lower = openLibrary("user32.dll");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(openLibrary("User32.DLL"), lower);
    EXPECT_EQ(findLibrarySymbol(lower, "TdlTestStandIn"), nullptr);
    EXPECT_TRUE(registerBuiltInFunction("USER32.dll", "TdlTestStandIn",
                                        reinterpret_cast<void*>(&builtInStandIn)));
    auto f = reinterpret_cast<AnswerFunction>(findLibrarySymbol(lower, "TdlTestStandIn"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(), 7);
    EXPECT_EQ(findLibrarySymbol(lower, "tdlteststandin"), nullptr);
    EXPECT_FALSE(
        registerBuiltInFunction("kernel32.dll", "Sleep", reinterpret_cast<void*>(&builtInStandIn)));
    closeLibrary(lower);
    EXPECT_EQ(findLibrarySymbol(lower, "TdlTestStandIn"), reinterpret_cast<void*>(&builtInStandIn));
    registerBuiltInFunction("user32.dll", "TdlTestStandIn", nullptr);
}

} // namespace
} // namespace tdl
