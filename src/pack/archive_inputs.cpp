// pack/archive_inputs.cpp - turns the paths named to `kvo a` into the list of entries to store.
#include "pack/archive_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/base.h"
#include "platform/dir_scan.h"
#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/unix_mode.h"

namespace {

constexpr int64_t TICKS_PER_SECOND = 10000000;
constexpr int64_t UNIX_EPOCH_FROM_1601_SECONDS = 11644473600;

// SOURCE_DATE_EPOCH (seconds since 1970), as build tools agree on it: when set, no stored time is
// later than it, so that a build of the same sources gives the same archive whenever it runs.
// The latest time in ticks since 1601, or INT64_MAX when the variable is unset or not a number.
int64_t LatestTimeTicks() {
    const char* text = getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') return INT64_MAX;
    char* end = nullptr;
    errno = 0;
    const long long seconds = strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0 || seconds < 0 ||
        seconds > INT64_MAX / TICKS_PER_SECOND - UNIX_EPOCH_FROM_1601_SECONDS) {
        return INT64_MAX;
    }
    return (seconds + UNIX_EPOCH_FROM_1601_SECONDS) * TICKS_PER_SECOND;
}

ArchiveTime ToArchiveTime(FileTime modified) {
    const int64_t latest = LatestTimeTicks();
    const FileTime ticks = std::min(modified, static_cast<FileTime>(latest));
    CalendarTime local;
    local.FromFileTime(ticks);
    return MakeArchiveTime(local.year, local.month, local.day, local.hour, local.minute,
                           local.second, static_cast<uint32_t>(local.remainder));
}

// A narrow name as UTF-16; false when it does not convert back unchanged (on Linux, a name that
// is not UTF-8).
bool NarrowToUtf16(const char* narrow, std::u16string& out) {
    WideChar wide[PATH_LIMIT];
    char back[PATH_LIMIT];
    if (!AnsiToWide(narrow, wide, PATH_LIMIT) || !WideToAnsi(wide, back, PATH_LIMIT) ||
        TextLength(back) != TextLength(narrow) ||
        SameBytes(back, narrow, TextLength(narrow)) != 0) {
        return false;
    }
    out.assign(wide);
    return true;
}

// A trailing separator names the same folder; Wine refuses to list a folder named so.
std::string WithoutTrailingSeparators(std::string path) {
    const auto isRoot = [&path] {
        return path.size() == 1 || (path.size() == 3 && StartsWithDriveLetter(path.c_str()));
    };
    while (!path.empty() && IsSlash(path.back()) && !isRoot())
        path.pop_back();
    return path;
}

// The name a named path is stored under: its last component once "." and ".." steps are resolved
// in the text, or, when none is left ("dir/..", "."), the last component of the full path.
bool StoredName(const std::string& path, const char* narrow, std::u16string& name) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSlash(path[end]))
            end++;
        const std::string component = path.substr(start, end - start);
        if (component == ".." && !components.empty() && components.back() != "..") {
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    if (!components.empty() && components.back() != ".." &&
        !(components.size() == 1 && StartsWithDriveLetter(path.c_str()) &&
          components[0].size() == 2)) {
        char unused[PATH_LIMIT];
        WideChar wide[PATH_LIMIT];
        if (!Utf8ToFileNames(components.back().c_str(), unused, wide)) return false;
        name.assign(wide);
        return true;
    }
    char full[PATH_LIMIT];
    FullPathOf(narrow, full);
    return NarrowToUtf16(NamePart(full), name) && !name.empty();
}

struct Collector {
    std::vector<InputEntry>& entries;
    std::string& error;
    std::vector<std::string>& warnings;

    bool Fail(const std::string& shown, const char* why) {
        error = shown + ": " + why;
        return false;
    }

    struct Child {
        InputSource source;
        std::u16string name;  // the last component
    };

    // The entries of a folder, in the order of the system's own names.
    bool ListFolder(const InputSource& folder, std::vector<Child>& children) {
        const char separator = ShownPathSeparator();
        const std::string mask = folder.name + separator + '*';
        std::u16string wideMask;
        if (!folder.wideName.empty()) wideMask = folder.wideName + char16_t(separator) + u'*';
        if (mask.size() >= static_cast<size_t>(PATH_LIMIT) ||
            wideMask.size() >= static_cast<size_t>(PATH_LIMIT)) {
            return Fail(folder.shown, "path too long");
        }
        if (!CanListFolder(folder.name.c_str(), folder.wideName.c_str()))
            return Fail(folder.shown, "cannot list its contents");
        DirScanner scanner;
        if (!wideMask.empty()) scanner.SetWideMask(wideMask.c_str());
        scanner.SetMask(mask.c_str());
        FoundFile found;
        while (scanner.Next(found)) {
            Child child;
            child.source.name = found.name;
            child.source.wideName = found.wideName;
            child.source.shown = folder.shown + separator;
            if (found.wideName[0] != 0) {
                child.name = NamePart(found.wideName);
            } else if (!NarrowToUtf16(NamePart(found.name), child.name)) {
                return Fail(child.source.shown + NamePart(found.name), "name is not valid text");
            }
            char shown[PATH_LIMIT * 3];
            WideToUtf8(child.name.c_str(), shown, sizeof(shown));
            child.source.shown += shown;
            children.push_back(std::move(child));
        }
        if (scanner.SkippedLongNames() > 0)
            return Fail(folder.shown, "holds a name whose path is too long to store");
        std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            return CompareFileNames(a.name.c_str(), b.name.c_str()) < 0;
        });
        return true;
    }

    bool Add(const InputSource& source, const std::u16string& name) {
        FileFacts facts;
        if (!ReadFileFacts(source.name.c_str(), source.wideName.c_str(), facts))
            return Fail(source.shown, "no such file or folder");
        if (!facts.isPlain) return Fail(source.shown, "not a regular file or folder");
        InputEntry entry;
        entry.source = source;
        entry.info.name = name;
        entry.info.isFolder = facts.isFolder;
        entry.info.size = facts.size;
        entry.info.modified = ToArchiveTime(facts.modified);
        // Linux records its mode bits; Windows its attribute word.
        if (SystemHasUnixModes()) {
            entry.info.hostOs = HOST_UNIX;
            entry.info.attributes = (facts.isFolder ? UNIX_TYPE_DIRECTORY : UNIX_TYPE_REGULAR) |
                                    (facts.unixMode & UNIX_PERMISSION_MASK);
        } else {
            entry.info.hostOs = HOST_WINDOWS;
            entry.info.attributes = facts.attributes;
        }
        entries.push_back(std::move(entry));
        if (!facts.isFolder) return true;

        std::vector<Child> children;
        if (!ListFolder(source, children)) return false;
        for (const Child& child : children) {
            // A link to a folder could lead back up the tree; it is not followed.
            FileFacts childFacts;
            if (ReadFileFacts(child.source.name.c_str(), child.source.wideName.c_str(),
                              childFacts) &&
                childFacts.isLink && childFacts.isFolder) {
                warnings.push_back(child.source.shown + ": symbolic link to a folder, not stored");
                continue;
            }
            if (!Add(child.source, name + u'\\' + child.name)) return false;
        }
        return true;
    }
};

}  // namespace

bool CollectInputs(const std::vector<std::string>& paths, std::vector<InputEntry>& entries,
                   std::string& error, std::vector<std::string>& warnings) {
    Collector collector{entries, error, warnings};
    for (const std::string& argument : paths) {
        InputSource source;
        source.shown = WithoutTrailingSeparators(argument);
        char narrow[PATH_LIMIT];
        WideChar wide[PATH_LIMIT];
        if (!Utf8ToFileNames(source.shown.c_str(), narrow, wide))
            return collector.Fail(source.shown, "path too long or not valid text");
        source.name = narrow;
        source.wideName = wide;
        std::u16string name;
        if (!StoredName(source.shown, narrow, name))
            return collector.Fail(source.shown, "cannot take a name from this path");
        if (!collector.Add(source, name)) return false;
    }
    return true;
}
