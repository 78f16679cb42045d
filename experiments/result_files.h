#pragma once

// The files an experiment writes (rows files, result tables) and the rows
// files it reads, with what can go wrong with each stated in its message.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace sim::detail {

// A file that could not be written or read; the message names it and says why.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest line a rows file may have: far longer than a row of any table
// (a million figures), short enough that a file that is not a rows file (a
// device of endless zeros, say) is refused before it fills the memory.
constexpr std::size_t longestRowsLine = std::size_t{16} << 20;

// Writes the text as the whole content of the file at `path`, so that the
// file is either the whole text or not there under that name at all:
// - a new file, or a regular file there already (also through symbolic
//   links, which are followed and kept), is written beside its final name
//   first, as ".NAME.NUMBER.partial" in the same folder (NAME cut after 100
//   bytes), and then renamed to it, keeping the permissions of the file it
//   replaces; a write that fails removes it, and a run killed while writing
//   leaves at most that file; a file there that may not be written
//   (read-only) is refused, not replaced;
// - a device, a FIFO or a socket (/dev/null, a pipe), and any path in /dev or
//   /proc, is written in place;
// - the program's standard output or error named as a file (/dev/stdout,
//   /dev/fd/1, /proc/self/fd/1; /dev/stderr...) is written through its
//   stream, so that what the program prints there next follows it.
// Throws FileError "cannot write PATH: REASON" (a folder, a missing folder,
// no permission, a full device, a loop of symbolic links...).
void writeWholeFile(const std::string& path, const std::string& text);

// Throws the FileError that writeWholeFile would throw for `path` where that
// can be told before anything is written: the path is a folder, its folder
// is missing or is no folder, or the file there may not be written. Creates
// nothing; a write may still fail later (a full disk).
void checkWritable(const std::string& path);

// The content of a rows file. Reads on only while the text can be a rows
// file: it stops at once when the text does not start as one (the parser then
// says so), and throws RowsError "PATH:LINE: ..." for a line longer than
// longestRowsLine; FileError "cannot read PATH: REASON" when the file cannot
// be opened or read (a folder, a missing file, no permission). A FIFO is
// read as a file is, to its end.
std::string readRowsText(const std::string& path);

// Whether two paths name the same file, as far as can be told before either
// is written: the same existing file (through links, "..", hard links), or the
// same place once symbolic links, dangling ones included, are followed.
bool sameFile(const std::string& a, const std::string& b);

} // namespace sim::detail
