// Binding named library functions: nothing registered, the case-insensitive reuse of one
// module, missing libraries and functions with their log lines, a real test library loaded
// from the program's folder, and the release at exit.
#include "runtime/dll_binding.h"

#include "testing/scratch_folder.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tdl {
namespace {

using testing::text;

// A fresh registry and a temporary folder that holds the log.
struct DeclareFixture : ::testing::Test {
    // SetUp empties any registry left by earlier tests and uses the scratch folder as the
    // temporary folder, where log() reads ErrorLog.txt. TearDown frees again so that loaded
    // modules do not carry over into the next test.
    testing::ScratchFolder scratch;
    void SetUp() override {
        freeDeclaredModules();
        scratch.useAsTemporaryFolder();
    }
    void TearDown() override { freeDeclaredModules(); }
    std::string log() const { return scratch.read("ErrorLog.txt"); }
};

using AnswerFunction = int (*)();
using TwiceFunction = int (*)(int);

// The two return values differ, so a sum of 3 shows that each binding reached its own function.
int standInA() {
    return 1;
}
int standInB() {
    return 2;
}

// With no entries, resolveAllDeclares returns before writing the "Delay load DLLs" header, so the
// log stays empty.
TEST_F(DeclareFixture, NothingRegisteredLoadsAndLogsNothing) {
    resolveAllDeclares();
    EXPECT_EQ(log(), "");
    EXPECT_EQ(getDeclareRegistry().modules.count, 0u);
}

// f starts non-null, so the check shows that registering alone nulls the variable. The entry holds
// the variable's address, not its value.
TEST_F(DeclareFixture, RegisteringNullsTheTarget) {
    AnswerFunction f = &standInA;
    registerDeclare("x.dll", "f", f);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(getDeclareRegistry().entries.count, 1u);
    EXPECT_EQ(getDeclareRegistry().entries[0].target, reinterpret_cast<void**>(&f));
    EXPECT_EQ(getDeclareRegistry().modules.count, 0u); // nothing loaded yet
}

// The two bindings differ only in the letter case of the library name. Both must resolve through
// one module that is recorded under the lower-cased name.
TEST_F(DeclareFixture, LetterCaseOfLibraryNamesSharesOneModule) {
    registerBuiltInFunction("user32.dll", "TdlStandInA", reinterpret_cast<void*>(&standInA));
    registerBuiltInFunction("user32.dll", "TdlStandInB", reinterpret_cast<void*>(&standInB));
    AnswerFunction a = nullptr, b = nullptr;
    registerDeclare("user32.dll", "TdlStandInA", a);
    registerDeclare("User32.dll", "TdlStandInB", b);
    resolveAllDeclares();
    const DeclareRegistry& registry = getDeclareRegistry();
    ASSERT_EQ(registry.modules.count, 1u);
    ASSERT_EQ(registry.moduleNames.count, 1u);
    EXPECT_EQ(text(registry.moduleNames[0]), "user32.dll");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a() + b(), 3);
    EXPECT_EQ(log(), "Delay load DLLs\n");
    registerBuiltInFunction("user32.dll", "TdlStandInA", nullptr);
    registerBuiltInFunction("user32.dll", "TdlStandInB", nullptr);
}

// A failed load is not recorded, so the second entry tries again and logs again; each message
// shows the lower-cased name. Targets that start non-null end up null.
TEST_F(DeclareFixture, MissingLibraryIsReportedForEveryEntry) {
    AnswerFunction a = &standInA, b = &standInB;
    registerDeclare("Foo.dll", "One", a);
    registerDeclare("Foo.dll", "Two", b);
    resolveAllDeclares();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(getDeclareRegistry().modules.count, 0u);
    EXPECT_EQ(
        log(),
        "Delay load DLLs\nDECLARE module not found: foo.dll\nDECLARE module not found: foo.dll\n");
}

TEST_F(DeclareFixture, TestLibraryFromTheProgramFolder) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // The working folder is moved to "/" while resolving, so the load cannot rely on the current
    // folder.
    ASSERT_EQ(chdir("/"), 0);
    // missing starts non-null so that the failed lookup visibly nulls it.
    AnswerFunction answer = nullptr, missing = &standInA;
    TwiceFunction twice = nullptr;
    registerDeclare("tdl_test_library.so", "tdlTestAnswer", answer);
    registerDeclare("tdl_test_library.so", "TdlMissingExport", missing);
    registerDeclare("TDL_TEST_LIBRARY.SO", "tdlTestTwice", twice); // reused, not loaded again
    resolveAllDeclares();
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(getDeclareRegistry().modules.count, 1u);
    // No module line appears because the upper-case name reused the loaded module; only the
    // missing export is reported.
    EXPECT_EQ(log(), "Delay load DLLs\nDECLARE entry not found: TdlMissingExport\n");

    // A late registration is never resolved by anything.
    AnswerFunction late = &standInA;
    registerDeclare("tdl_test_library.so", "tdlTestAnswer", late);
    EXPECT_EQ(late, nullptr);

    // Releasing empties all three arrays and frees their storage, which is why entries.data
    // becomes null.
    freeDeclaredModules();
    EXPECT_EQ(getDeclareRegistry().modules.count, 0u);
    EXPECT_EQ(getDeclareRegistry().moduleNames.count, 0u);
    EXPECT_EQ(getDeclareRegistry().entries.count, 0u);
    EXPECT_EQ(getDeclareRegistry().entries.data, nullptr);
    EXPECT_EQ(answer(), 42); // the library stays mapped until the process ends
}

} // namespace
} // namespace tdl
