// The run-wide meaning of the password and replace prompts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/key_setup.h"
#include "interaction/front_end.h"
#include "interaction/run_state.h"
#include "interaction/user_interface.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "support/scripted_ui.h"

namespace {

using Names = std::vector<std::string>;

// ResetRun before each test, so every test starts from the same run state and no stop requested in
// one test reaches the next.
class PromptTest : public testing::Test {
protected:
    void SetUp() override { ResetRun(); }
};

TEST_F(PromptTest, PasswordIsAskedOnceAndReusedForLaterFiles) {
    TheUi().passwordAnswers = {std::string("secret")};
    char out[PASSWORD_BYTES];
    EXPECT_TRUE(AskPassword(out, "a.bin"));
    EXPECT_STREQ(out, "secret");
    EXPECT_TRUE(AskPassword(out, "b.bin"));
    EXPECT_STREQ(out, "secret");
    EXPECT_EQ(TheUi().passwordPrompts, Names{"a.bin"});
}

// An empty answer fails only this file: no stop is requested and nothing is kept, so b.bin prompts
// again and takes the next answer.
TEST_F(PromptTest, EmptyPasswordFailsThisFileAndTheNextOneAsksAgain) {
    TheUi().passwordAnswers = {std::string(), std::string("pw")};
    char out[PASSWORD_BYTES];
    EXPECT_FALSE(AskPassword(out, "a.bin"));
    EXPECT_EQ(g_run.stopState, STOP_NONE);
    EXPECT_TRUE(AskPassword(out, "b.bin"));
    EXPECT_STREQ(out, "pw");
    EXPECT_EQ(TheUi().passwordPrompts, (Names{"a.bin", "b.bin"}));
}

// A cancelled prompt (nullopt) empties the output buffer, even one holding a stale value, and
// requests the stop.
TEST_F(PromptTest, CancelledPasswordRequestsTheStop) {
    TheUi().passwordAnswers = {std::nullopt};
    char out[PASSWORD_BYTES] = "stale";
    EXPECT_FALSE(AskPassword(out, "a.bin"));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(g_run.stopState, STOP_REQUESTED);
}

// A 300-byte answer comes back as 127 bytes, and the copy reused for the next file is cut the same
// way.
TEST_F(PromptTest, OverlongPasswordIsCutTo127Bytes) {
    TheUi().passwordAnswers = {std::string(300, 'p')};
    char out[PASSWORD_BYTES];
    EXPECT_TRUE(AskPassword(out, "a.bin"));
    EXPECT_EQ(strlen(out), 127u);
    EXPECT_TRUE(AskPassword(out, "b.bin"));  // the kept password, cut the same way
    EXPECT_EQ(strlen(out), 127u);
}

// The name is copied into a writable PATH_LIMIT buffer because AskReplace may write a new name
// into it, so fileName must fit. The Unicode name passed is null.
ReplaceAnswer Ask(ReplacePolicy& policy, const char* fileName) {
    char name[PATH_LIMIT];
    strcpy(name, fileName);
    ReplaceAnswer answer = ReplaceAnswer::Yes;
    return AskReplace(&policy, &answer, name, nullptr, 10, 0);
}

// YesToAll answers this file Yes and turns the policy to ReplaceAll, so 3.txt is replaced without
// a prompt. NoToAll likewise turns it to SkipExisting and answers No from then on.
TEST_F(PromptTest, ToAllAnswersHoldForTheRestOfTheRun) {
    TheUi().replaceAnswers = {ReplaceChoice::No, ReplaceChoice::YesToAll};
    ReplacePolicy policy = ReplacePolicy::Ask;
    EXPECT_EQ(Ask(policy, "1.txt"), ReplaceAnswer::No);
    EXPECT_EQ(Ask(policy, "2.txt"), ReplaceAnswer::Yes);
    EXPECT_EQ(Ask(policy, "3.txt"), ReplaceAnswer::Yes);
    EXPECT_EQ(TheUi().replacePrompts, (Names{"1.txt", "2.txt"}));
    EXPECT_EQ(policy, ReplacePolicy::ReplaceAll);

    ResetRun();
    TheUi().replaceAnswers = {ReplaceChoice::NoToAll};
    policy = ReplacePolicy::Ask;
    EXPECT_EQ(Ask(policy, "1.txt"), ReplaceAnswer::No);
    EXPECT_EQ(Ask(policy, "2.txt"), ReplaceAnswer::No);
    EXPECT_EQ(TheUi().replacePrompts, Names{"1.txt"});
    EXPECT_EQ(policy, ReplacePolicy::SkipExisting);
}

// A cancelled rename leads back to the replace prompt, which is why old.txt is asked twice. The
// second rename's 100 characters come back cut to 79, and both the return value and the answer
// read Rename.
TEST_F(PromptTest, CancelledRenameAsksAgainAndARenameGivesTheNewName) {
    TheUi().replaceAnswers = {ReplaceChoice::Rename, ReplaceChoice::Rename};
    TheUi().renameAnswers = {std::nullopt, std::string(100, 'r')};
    char name[PATH_LIMIT] = "old.txt";
    ReplaceAnswer answer = ReplaceAnswer::No;
    ReplacePolicy policy = ReplacePolicy::Ask;
    EXPECT_EQ(AskReplace(&policy, &answer, name, nullptr, 0, 0), ReplaceAnswer::Rename);
    EXPECT_EQ(answer, ReplaceAnswer::Rename);
    EXPECT_EQ(std::string(name), std::string(79, 'r'));  // the rename field holds 79 characters
    EXPECT_EQ(TheUi().replacePrompts, (Names{"old.txt", "old.txt"}));
}

// Cancel returns Cancel and requests the stop. A prompt that is not shown returns the answer
// passed in unchanged, here No.
TEST_F(PromptTest, CancelRequestsTheStopAndAnUnshownPromptLeavesTheAnswer) {
    TheUi().replaceAnswers = {ReplaceChoice::Cancel, ReplaceChoice::NotShown};
    ReplacePolicy policy = ReplacePolicy::Ask;
    EXPECT_EQ(Ask(policy, "a.txt"), ReplaceAnswer::Cancel);
    EXPECT_EQ(g_run.stopState, STOP_REQUESTED);

    char name[PATH_LIMIT] = "b.txt";
    ReplaceAnswer answer = ReplaceAnswer::No;
    EXPECT_EQ(AskReplace(&policy, &answer, name, nullptr, 0, 0), ReplaceAnswer::No);
}

// Answering Yes must clear the read-only attribute of the existing file, which the test first
// creates and marks read-only.
TEST_F(PromptTest, ReplacingClearsTheReadOnlyAttributeOfTheExistingFile) {
    const char* path = "kvo-replace-readonly.txt";
    {
        DiskFile file;
        ASSERT_TRUE(file.Create(path, nullptr));
        file.Write("old", 3);
        // Set false before Close so the written file is still on disk for the attribute calls
        // below.
        file.removeIfIncomplete = false;
        file.Close();
    }
    ASSERT_TRUE(SetAttributesByName(path, nullptr, ATTRIBUTE_READONLY));
    ASSERT_NE(GetAttributesByName(path, nullptr) & ATTRIBUTE_READONLY, 0u);
    TheUi().replaceAnswers = {ReplaceChoice::Yes};
    ReplacePolicy policy = ReplacePolicy::Ask;
    EXPECT_EQ(Ask(policy, path), ReplaceAnswer::Yes);
    EXPECT_EQ(GetAttributesByName(path, nullptr) & ATTRIBUTE_READONLY, 0u);
    DeleteByName(path, nullptr);
}

TEST_F(PromptTest, AFrontEndOfUtf8LinesIsShownNamesInUtf8) {
    // The scripted front end with a UTF-8 line entry: its prompts get UTF-8 names, the Unicode
    // name where there is one (the narrow one has lost it), the narrow one converted otherwise.
    const FrontEnd narrowOnly = CurrentFrontEnd();
    FrontEnd utf8 = narrowOnly;
    utf8.appendUtf8Line = [](bool, const char*) {};
    InstallFrontEnd(utf8);
    const WideChar greek[] = {0x0395, 0x03BB, '.', 't', 'x', 't', 0};
    TheUi().passwordAnswers = {std::nullopt};
    TheUi().replaceAnswers = {ReplaceChoice::No, ReplaceChoice::No};
    char out[PASSWORD_BYTES];
    AskPassword(out, "??.txt", greek);
    char name[PATH_LIMIT] = "??.txt";
    ReplaceAnswer answer = ReplaceAnswer::No;
    ReplacePolicy policy = ReplacePolicy::Ask;
    AskReplace(&policy, &answer, name, greek, 0, 0);
    char plain[PATH_LIMIT] = "plain.txt";
    AskReplace(&policy, &answer, plain, nullptr, 0, 0);
    // Restored before the checks so later tests get the narrow-only front end. The expectations
    // read only what the scripted UI recorded.
    InstallFrontEnd(narrowOnly);
    EXPECT_EQ(TheUi().passwordPrompts, Names{"\u0395\u03bb.txt"});
    EXPECT_EQ(TheUi().replacePrompts, (Names{"\u0395\u03bb.txt", "plain.txt"}));
}

}  // namespace
