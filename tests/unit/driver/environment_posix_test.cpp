// Tests of %NAME% expansion in script values (host only: the module expands through Windows,
// which the end-to-end tests exercise with %sfxname%).
#include <gtest/gtest.h>

#include <stdlib.h>

#include "driver/script/expand_environment.h"
#include "driver/script/script_runner.h"
#include "platform/memory.h"

namespace {

TEST(ExpandEnvironment, DefinedNamesOnlyAndCutToTheBuffer) {
    setenv("KVO_TEST_DIR", "C:\\Temp", 1);
    unsetenv("KVO_TEST_UNSET");
    char out[SCRIPT_LINE_LIMIT];
    ExpandEnvironment("%KVO_TEST_DIR%\\x %KVO_TEST_UNSET% 100% %%", out, sizeof(out));
    EXPECT_STREQ(out, "C:\\Temp\\x %KVO_TEST_UNSET% 100% %%");
    // An unknown reference does not swallow the start of the next one.
    ExpandEnvironment("%KVO_TEST_UNSET%KVO_TEST_DIR%", out, sizeof(out));
    EXPECT_STREQ(out, "%KVO_TEST_UNSETC:\\Temp");
    char small[6];
    ExpandEnvironment("%KVO_TEST_DIR%", small, sizeof(small));
    EXPECT_STREQ(small, "C:\\Te");
}

TEST(ExpandEnvironment, ValuesAreExpandedButNotNamesOrTextBlocks) {
    setenv("KVO_TEST_WORD", "expanded", 1);
    char name[SCRIPT_LINE_LIMIT];
    char value[SCRIPT_LINE_LIMIT];
    ReadScriptLine("%KVO_TEST_WORD%=%KVO_TEST_WORD%", name, value, nullptr);
    EXPECT_STREQ(name, "%KVO_TEST_WORD%");
    EXPECT_STREQ(value, "expanded");

    RunScript(ScriptHost{}, nullptr, "Text=%KVO_TEST_WORD%\nText\n{\n%KVO_TEST_WORD%\n}\n",
              PhasePrepare);
    EXPECT_STREQ(g_installer.installText, "expanded<br>%KVO_TEST_WORD%\r\n");
    MemFree(g_installer.installText);
    g_installer.installText = nullptr;
}

}  // namespace
