#pragma once
// Writing the thumbnail to OUTPUT so that no reader ever sees half of it.
//
// OUTPUT is normally a new file or one to replace: the bytes go into an
// unnamed file that takes OUTPUT's name only when it is whole
// (platform/portable/output_file.h), so a reader of the old file keeps
// reading the old file.
//
// The one exception is an OUTPUT that exists, is a regular file and is
// empty: a service that made it for us and waits for us to fill it. Xfce's
// tumbler does exactly that (it makes the file with g_file_new_tmp and reads
// the thumbnail back through the stream it opened then, after the program
// has ended), so a new file put in its place would never be read. Such a
// file is filled in place with one write; if the write fails, the file is
// cut back to empty, which is what the waiting reader takes for "no
// thumbnail".

#include <cstddef>
#include <span>
#include <string>

namespace nemivar::thumbnailer {

// Throws nemivar::Failure when the file cannot be written; OUTPUT is then as
// it was.
void WriteThumbnailFile(const std::string& path, std::span<const std::byte> bytes);

}  // namespace nemivar::thumbnailer
