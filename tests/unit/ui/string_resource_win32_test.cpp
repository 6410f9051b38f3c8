// The module's string resource, made from the shared list, holds exactly the compiled table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "interaction/string_table.h"

namespace {

TEST(StringResourceTest, EveryIdLoadsTheSameTextAsTheCompiledTable) {
    for (int id = 0; id < 400; ++id) {
        char buffer[STRING_TEXT_LIMIT] = {};
        int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
        const char* compiled = CompiledEnglishText(id);
        EXPECT_EQ(std::string(buffer, length), compiled ? compiled : "") << id;
    }
}

}  // namespace
