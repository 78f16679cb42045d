#include "result_files.h"

#include <simulation/replication_rows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace sim::detail {

namespace {

namespace fs = std::filesystem;

// The most symbolic links followed from one path, as the systems allow.
constexpr int mostLinks = 40;

std::string reason(int error)
{
    return std::generic_category().message(error);
}

long long processNumber()
{
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<long long>(getpid());
#endif
}

// The path a chain of symbolic links leads to (the path itself when it is no
// link). Throws FileError for a loop, or a chain longer than the systems follow.
fs::path followLinks(const std::string& shown, fs::path path)
{
    for (int followed = 0; followed <= mostLinks; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path;
        fs::path target = fs::read_symlink(path, error);
        if (error)
            throw FileError("cannot write " + shown + ": " + error.message());
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    throw FileError("cannot write " + shown + ": " + reason(ELOOP));
}

// Writes the text to the file at `path` in place; throws FileError naming
// `shown` when it cannot.
void writeInPlace(const fs::path& path, const std::string& shown, const std::string& text)
{
    errno = 0;
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr)
        throw FileError("cannot write " + shown + ": " + reason(errno != 0 ? errno : EIO));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    int error = errno != 0 ? errno : EIO;
    bool closed = std::fclose(file) == 0;
    if (written && !closed)
        error = errno != 0 ? errno : EIO;
    if (!written || !closed)
        throw FileError("cannot write " + shown + ": " + reason(error));
}

// A path beside `target` that no file has: ".NAME.NUMBER.partial", with at
// most the first 100 bytes of the name, so that it is not too long a name
// where the name itself is not.
fs::path temporaryBeside(const fs::path& target)
{
    static std::atomic<unsigned long long> counter{0};
    for (;;) {
        std::string name = ".";
        name.append(target.filename().string().substr(0, 100)).append(".").append(std::to_string(processNumber()));
        name.append("-").append(std::to_string(counter.fetch_add(1))).append(".partial");
        fs::path candidate = target.parent_path() / name;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

// The program's own standard output or error, named as a file: written
// through its stream, so that what the program prints there too comes after
// it, in order (a file opened by that name would start at its beginning).
std::FILE* standardStream(const std::string& path)
{
#if defined(_WIN32)
    (void)path;
#else
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (path == name)
            return stdout;
    }
    for (const char* name : {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"}) {
        if (path == name)
            return stderr;
    }
#endif
    return nullptr;
}

// Whether the path names a device or a descriptor of the system (/dev,
// /proc): written in place, never replaced.
bool systemPath(const std::string& path)
{
#if defined(_WIN32)
    (void)path;
    return false;
#else
    std::error_code error;
    std::string absolute = fs::absolute(path, error).lexically_normal().string();
    return absolute.rfind("/dev/", 0) == 0 || absolute.rfind("/proc/", 0) == 0;
#endif
}

bool startsAsRowsFile(std::string_view text)
{
    constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
    constexpr std::string_view start = "# replications ";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark.substr(0, text.size()))
        text.remove_prefix(std::min(text.size(), byteOrderMark.size()));
    return text.substr(0, start.size()) == start.substr(0, std::min(text.size(), start.size()));
}

} // namespace

void writeWholeFile(const std::string& path, const std::string& text)
{
    if (std::FILE* stream = standardStream(path)) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
            throw FileError("cannot write " + path + ": " + reason(errno != 0 ? errno : EIO));
        return;
    }
    std::error_code error;
    // The system follows links, /proc's magic ones included, to say what is
    // there.
    fs::file_status status = fs::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw FileError("cannot write " + path + ": " + error.message());
    if (fs::is_directory(status))
        throw FileError("cannot write " + path + ": it is a folder");
    if ((fs::exists(status) && !fs::is_regular_file(status)) || systemPath(path)) {
        writeInPlace(path, path, text);
        return;
    }
    // A new or a regular file: written beside the file the links lead to, so
    // that the rename replaces that file and keeps the links.
    fs::path target = followLinks(path, path);
    // A file that may not be written is not replaced either (the rename
    // needs only the folder's permission).
    if (fs::exists(status)) {
        errno = 0;
        std::FILE* existing = std::fopen(target.string().c_str(), "ab");
        if (existing == nullptr)
            throw FileError("cannot write " + path + ": " + reason(errno != 0 ? errno : EACCES));
        std::fclose(existing);
    }
    fs::path temporary = temporaryBeside(target);
    try {
        writeInPlace(temporary, path, text);
        if (fs::exists(status))
            fs::permissions(temporary, status.permissions(), fs::perm_options::replace, error);
        error.clear();
        fs::rename(temporary, target, error);
        if (error)
            throw FileError("cannot write " + path + ": " + error.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void checkWritable(const std::string& path)
{
    if (standardStream(path) != nullptr)
        return;
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw FileError("cannot write " + path + ": " + error.message());
    if (fs::is_directory(status))
        throw FileError("cannot write " + path + ": it is a folder");
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status) || systemPath(path))
            return;
        errno = 0;
        std::FILE* existing = std::fopen(followLinks(path, path).string().c_str(), "ab");
        if (existing == nullptr)
            throw FileError("cannot write " + path + ": " + reason(errno != 0 ? errno : EACCES));
        std::fclose(existing);
        return;
    }
    fs::path folder = followLinks(path, fs::absolute(path, error)).parent_path();
    fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus))
        throw FileError("cannot write " + path + ": " + reason(ENOENT));
    if (!fs::is_directory(folderStatus))
        throw FileError("cannot write " + path + ": " + reason(ENOTDIR));
}

std::string readRowsText(const std::string& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        throw FileError("cannot read " + path + ": it is a folder");
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw FileError("cannot read " + path + ": " + reason(errno != 0 ? errno : EIO));
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{file};

    std::string text;
    std::size_t lineStart = 0;
    long long line = 1;
    char buffer[1 << 16];
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got == 0) {
            if (std::ferror(file))
                throw FileError("cannot read " + path + ": " + reason(errno != 0 ? errno : EIO));
            break;
        }
        std::size_t from = text.size();
        text.append(buffer, got);
        for (std::size_t end = text.find('\n', from); end != std::string::npos; end = text.find('\n', end + 1)) {
            ++line;
            lineStart = end + 1;
        }
        if (text.size() - lineStart > longestRowsLine)
            throw RowsError(path + ":" + std::to_string(line) + ": a line longer than " +
                            std::to_string(longestRowsLine >> 20) + " MiB (not a rows file)");
        // What cannot be a rows file is not read to its end (it may have
        // none): the parser refuses it from its first line.
        if (!startsAsRowsFile(text))
            break;
    }
    return text;
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    auto place = [](const std::string& path) {
        std::error_code ignored;
        fs::path absolute = fs::absolute(path, ignored);
        if (ignored)
            absolute = path;
        try {
            absolute = followLinks(path, absolute);
        } catch (const FileError&) {
            // A loop: the path as it is.
        }
        auto result = fs::weakly_canonical(absolute, ignored);
        return ignored ? absolute.lexically_normal() : result;
    };
    return place(a) == place(b);
}

} // namespace sim::detail
