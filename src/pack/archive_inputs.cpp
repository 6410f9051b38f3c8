// pack/archive_inputs.cpp - turns the paths named to `kvo a` into the list of entries to store.
#include "pack/archive_inputs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "platform/base.h"
#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Windows hosts record the attribute word; others record Unix mode bits.
constexpr bool WINDOWS_HOST = fs::path::preferred_separator == '\\';

constexpr int64_t TICKS_PER_SECOND = 10000000;
constexpr int64_t UNIX_EPOCH_FROM_1601_SECONDS = 11644473600;

// The offset between the file-system clock and the system clock. Both count from epochs a whole
// number of seconds apart, so rounding the difference of two readings taken together gives it
// exactly.
std::chrono::seconds FileClockOffset() {
    const auto system = std::chrono::system_clock::now().time_since_epoch();
    const auto file = fs::file_time_type::clock::now().time_since_epoch();
    const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(system) -
                     std::chrono::duration_cast<std::chrono::nanoseconds>(file);
    return std::chrono::round<std::chrono::seconds>(gap);
}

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

ArchiveTime ToArchiveTime(fs::file_time_type stamp) {
    static const std::chrono::seconds offset = FileClockOffset();
    const auto sinceUnix =
        std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()) + offset;
    const int64_t ticks = std::min(
        sinceUnix.count() / 100 + UNIX_EPOCH_FROM_1601_SECONDS * TICKS_PER_SECOND, LatestTimeTicks());
    CalendarTime local;
    local.FromFileTime(static_cast<FileTime>(ticks > 0 ? ticks : 0));
    return MakeArchiveTime(local.year, local.month, local.day, local.hour, local.minute,
                           local.second, static_cast<uint32_t>(local.remainder));
}

struct Collector {
    std::vector<InputEntry>& entries;
    std::string& error;
    std::vector<std::string>& warnings;

    bool Fail(const fs::path& path, const std::string& why) {
        error = path.u8string() + ": " + why;
        return false;
    }

    bool Describe(const fs::path& path, const std::u16string& name, const fs::file_status& status,
                  InputEntry& entry) {
        std::error_code code;
        entry.path = path;
        entry.info.name = name;
        entry.info.isFolder = fs::is_directory(status);
        if (!entry.info.isFolder) {
            entry.info.size = fs::file_size(path, code);
            if (code) return Fail(path, code.message());
        }
        const fs::file_time_type stamp = fs::last_write_time(path, code);
        if (code) return Fail(path, code.message());
        entry.info.modified = ToArchiveTime(stamp);
        if (WINDOWS_HOST) {
            std::string narrow;
            std::u16string wide;
            if (!PathToPlatformNames(path, narrow, wide)) return Fail(path, "path too long");
            const uint32_t attributes = GetAttributesByName(narrow.c_str(), wide.c_str());
            if (attributes == INVALID_ATTRIBUTES) return Fail(path, "cannot read its attributes");
            entry.info.hostOs = HOST_WINDOWS;
            entry.info.attributes = attributes;
        } else {
            entry.info.hostOs = HOST_UNIX;
            entry.info.attributes =
                (entry.info.isFolder ? UNIX_TYPE_DIRECTORY : UNIX_TYPE_REGULAR) |
                (static_cast<uint32_t>(status.permissions()) & UNIX_PERMISSION_MASK);
        }
        return true;
    }

    bool Add(const fs::path& path, const std::u16string& name) {
        std::error_code code;
        const fs::file_status status = fs::status(path, code);
        if (code || !fs::exists(status)) return Fail(path, "no such file or folder");
        if (!fs::is_directory(status) && !fs::is_regular_file(status))
            return Fail(path, "not a regular file or folder");
        InputEntry entry;
        if (!Describe(path, name, status, entry)) return false;
        const bool isFolder = entry.info.isFolder;
        entries.push_back(std::move(entry));
        if (!isFolder) return true;

        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code))
            children.push_back(it->path());
        if (code) return Fail(path, code.message());
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children) {
            // A link to a folder could lead back up the tree; it is not followed.
            if (fs::is_symlink(fs::symlink_status(child, code)) && fs::is_directory(child, code)) {
                warnings.push_back(child.u8string() + ": symbolic link to a folder, not stored");
                continue;
            }
            std::u16string component;
            if (!PathToUtf16(child.filename(), component))
                return Fail(child, "name is not valid text");
            if (!Add(child, name + u'\\' + component)) return false;
        }
        return true;
    }
};

// Linux names are bytes, taken as UTF-8; a name that does not convert back unchanged is refused.
[[maybe_unused]] bool NativeToUtf16(const std::string& bytes, std::u16string& out) {
    std::vector<WideChar> wide(bytes.size() + 1);
    Utf8ToWide(bytes.c_str(), wide.data(), static_cast<int>(wide.size()));
    std::vector<char> back(bytes.size() * 3 + 4);
    WideToUtf8(wide.data(), back.data(), static_cast<int>(back.size()));
    if (bytes != back.data()) return false;
    out.assign(wide.data());
    return true;
}

// Windows names are UTF-16 already.
[[maybe_unused]] bool NativeToUtf16(const std::wstring& units, std::u16string& out) {
    out.assign(units.begin(), units.end());
    return true;
}

}  // namespace

bool PathToUtf16(const fs::path& path, std::u16string& out) {
    return NativeToUtf16(path.native(), out);
}

bool PathToPlatformNames(const fs::path& path, std::string& narrow, std::u16string& wide) {
    if (!PathToUtf16(path, wide) || wide.size() >= static_cast<size_t>(PATH_LIMIT)) return false;
    char ansi[PATH_LIMIT];
    if (!WideToAnsi(wide.c_str(), ansi, PATH_LIMIT)) return false;
    narrow = ansi;
    return true;
}

bool CollectInputs(const std::vector<std::string>& paths, std::vector<InputEntry>& entries,
                   std::string& error, std::vector<std::string>& warnings) {
    Collector collector{entries, error, warnings};
    for (const std::string& argument : paths) {
        fs::path named = fs::u8path(argument);
        // A trailing separator names the same folder; Wine refuses to list a folder named so.
        while (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
        // "dir/", "dir/." and "." are stored under the folder's own name.
        fs::path normal = named.lexically_normal();
        if (normal.filename() == "." || normal.filename() == "..") {
            std::error_code code;
            normal = fs::absolute(normal, code).lexically_normal();
            if (code) return collector.Fail(named, code.message());
        }
        if (!normal.has_filename()) normal = normal.parent_path();
        std::u16string name;
        if (!PathToUtf16(normal.filename(), name) || name.empty())
            return collector.Fail(named, "cannot take a name from this path");
        if (!collector.Add(named, name)) return false;
    }
    return true;
}
