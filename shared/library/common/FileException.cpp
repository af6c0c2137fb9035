/*
 * Gives file errors their wording. Each row ties a code to its name and message, the rows are
 * wrapped in one family with the label "File" and module 60, and family() hands out that shared
 * object. A code thrown without a row, such as the 27 that FileBase::checkText uses, has no
 * message of its own here.
 */
#include "FileException.h"

namespace Veltra {

namespace {

// A new code needs a row here to get a text. The enumerators are used instead of plain numbers, so
// a row follows its code if the value changes.
const CodeRow rows[] = {
    {FileException::FL_NONE, "FL_NONE", "No exception!"},
    {FileException::FL_MEM, "FL_MEM", "Insufficient memory available."},
    {FileException::FL_EXISTS_NOT, "FL_EXISTS_NOT", "File does not exist."},
    {FileException::FL_EXISTS, "FL_EXISTS", "File already exists."},
    {FileException::FL_IS_OPEN, "FL_IS_OPEN", "File is open."},
    {FileException::FL_CANNOT_OPEN, "FL_CANNOT_OPEN", "File cannot be opened."},
    {FileException::FL_IS_CLOSED, "FL_IS_CLOSED", "File is closed."},
    {FileException::FL_CANNOT_CLOSE, "FL_CANNOT_CLOSE", "Unable to close file."},
    {FileException::FL_ACCESS_COMB, "FL_ACCESS_COMB", "Illegal combination of access flaggs."},
    {FileException::FL_CANNOT_READ, "FL_CANNOT_READ", "File is not opened for reading."},
    {FileException::FL_READ, "FL_READ", "Unable to read."},
    {FileException::FL_CANNOT_WRITE, "FL_CANNOT_WRITE", "File is not opened for writing."},
    {FileException::FL_WRITE, "FL_WRITE", "Unable to write."},
    {FileException::FL_FLUSH, "FL_FLUSH", "Unable to flush buffer."},
    {FileException::FL_EOF, "FL_EOF", "End of file."},
    {FileException::FL_POSITION, "FL_POSITION", "Illegal position."},
    {FileException::FL_CANNOT_UNLOCK, "FL_CANNOT_UNLOCK", "Unable to unlock file."},
    {FileException::FL_CANNOT_LOCK, "FL_CANNOT_LOCK", "Unable to lock file."},
    {FileException::FL_IS_LOCKED, "FL_IS_LOCKED", "Someone else has locked the file."},
    {FileException::FL_CANNOT_COPY, "FL_CANNOT_COPY", "Unable to copy file."},
    {FileException::FL_RENAME, "FL_RENAME", "Failed to rename."},
    {FileException::FL_REMOVE, "FL_REMOVE", "Failed to remove."},
    {FileException::FL_CREATE_DIR, "FL_CREATE_DIR", "Failed to create directory."},
    {FileException::FL_GET_DIR, "FL_GET_DIR", "Failed to get current directory."},
    {FileException::FL_NO_DIR, "FL_NO_DIR", "Not a directory."},
    {FileException::FL_SPACE, "FL_SPACE", "Unable to obtain free disk space."},
    {FileException::FL_ACCESS, "FL_ACCESS", "Unable to access file."},
    {FileException::FL_ERROR, "FL_ERROR", "An error occured. (No changes made.)"},
};

// Must follow the rows it is built from. constexpr makes it a compile-time constant, so no
// start-up order can expose it half built.
constexpr CodeFamily codes{"File", 60, CodeTable(rows)};

} // namespace

const CodeFamily& FileException::family() {
    // The object has static storage, so the reference stays valid for the whole run.
    return codes;
}

} // namespace Veltra
