#pragma once

// The game's car descriptor, assets/cars/Car_Descriptor.txt, shared by all its cars. A car's
// entry goes in after the file's third line: for old lines D1 ... Dn and entry lines N1 ... N9 the
// file becomes
//   D1 CRLF D2 CRLF D3 CRLF CRLF N1 CRLF ... N8 CRLF N9 D4 CRLF D5 CRLF ... Dn CRLF
// The empty line comes from the entry's leading line end, and N9 shares its line with D4 (an entry
// whose ninth line is empty leaves D4 on a line of its own). Every byte of this layout is kept.

#include "texts/line_reader.h"
#include "texts/text_stream.h"

#include <string>
#include <string_view>

namespace kvx {

// The new descriptor text (writeTextFile adds the final CRLF) from a reader on the old file and
// the entry of readDescriptorEntry. A file of fewer than four lines has no place for the entry:
// InstallError.
std::string mergeDescriptor(LineReader& old, std::string_view entry);

// What the install writes: the same bytes as textFileBytes(mergeDescriptor(...)), final CRLF
// included, streamed from old into out (which the caller flushes), whatever the file's size.
void streamDescriptorMerge(TextSource& old, std::string_view entry, TextSink& out);

} // namespace kvx
