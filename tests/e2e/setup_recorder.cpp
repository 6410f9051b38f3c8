// tests/e2e/setup_recorder.cpp - a stand-in setup program that writes down how it was started.
//
// Usage: setup_recorder RECORD_FILE [ARGS...]. Writes "cwd=", "sfxname=", "args=" (the command line
// after RECORD_FILE) and "readme=" (the first line of readme.txt in the current folder, or
// "(none)"), waits 700 ms so that a module that does not wait for it would be seen ending first,
// and then appends "done=1". A GUI program, so that Wine opens no console window for it.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The command line after the program name and the first argument (no quotes in either).
const char* SkipTwoArguments(const char* line) {
    for (int skipped = 0; skipped < 2; skipped++) {
        while (*line == ' ')
            line++;
        if (*line == '"') {
            line = strchr(line + 1, '"');
            if (line == nullptr) return "";
            line++;
        } else {
            while (*line != '\0' && *line != ' ')
                line++;
        }
    }
    while (*line == ' ')
        line++;
    return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 2) return 2;
    FILE* record = fopen(__argv[1], "w");
    if (record == nullptr) return 3;
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, folder);
    char sfxName[MAX_PATH] = "";
    GetEnvironmentVariableA("sfxname", sfxName, MAX_PATH);
    char readme[256] = "(none)";
    if (FILE* file = fopen("readme.txt", "r")) {
        if (fgets(readme, sizeof(readme), file) == nullptr) readme[0] = '\0';
        readme[strcspn(readme, "\r\n")] = '\0';
        fclose(file);
    }
    fprintf(record, "cwd=%s\nsfxname=%s\nargs=%s\nreadme=%s\n", folder, sfxName,
            SkipTwoArguments(GetCommandLineA()), readme);
    fflush(record);
    Sleep(700);
    fprintf(record, "done=1\n");
    fclose(record);
    return 0;
}
