// unit/crypt/host_oracle.h - asks the host's Python (zlib, hashlib) for reference values.
//
// Host-only: included by the *_posix_test.cpp files. Each input is written to a temporary file and
// one python3 run prints one line per file: the given expression over the file's bytes `d`, after
// optional definitions (Python statements) that the expression may call.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string> HostDigests(const std::string& expression,
                                            const std::vector<std::vector<uint8_t>>& inputs,
                                            const std::string& definitions = "") {
    char dir[] = "/tmp/kvo_oracle_XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string script = std::string(dir) + "/oracle.py";
    if (FILE* f = fopen(script.c_str(), "w")) {
        fprintf(f,
                "import sys, zlib, hashlib\n%s\nfor f in sys.argv[1:]:\n"
                "    d = open(f, 'rb').read()\n    print(%s)\n",
                definitions.c_str(), expression.c_str());
        fclose(f);
    }
    std::string command = "python3 " + script;
    std::vector<std::string> files;
    for (size_t i = 0; i < inputs.size(); i++) {
        std::string path = std::string(dir) + "/" + std::to_string(i);
        if (FILE* f = fopen(path.c_str(), "wb")) {
            if (!inputs[i].empty()) fwrite(inputs[i].data(), 1, inputs[i].size(), f);
            fclose(f);
        }
        files.push_back(path);
        command += " " + path;
    }
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(text);
        }
        pclose(pipe);
    }
    for (const std::string& path : files) unlink(path.c_str());
    unlink(script.c_str());
    rmdir(dir);
    return lines;
}

// Deterministic filler bytes for test inputs.
inline std::vector<uint8_t> PseudoRandomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }
    return bytes;
}
