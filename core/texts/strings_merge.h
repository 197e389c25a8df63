#pragma once

// The game's four car strings files. The car's strings entry goes at the head of the US file's
// text, followed by one empty line, and that one text is written to all four files: for US lines
// U1 ... Um and entry lines S1 ... S10 each becomes
//   S1 CRLF ... S10 CRLF CRLF U1 CRLF ... Um CRLF
// The other three files are only written: the game keeps them as copies of the US file. A byte
// order mark at the head of the US file stays at the head, before S1.

#include "texts/line_reader.h"
#include "texts/text_stream.h"

#include <string>
#include <string_view>

namespace kvx {

// The new strings text (writeTextFile adds the final CRLF) from a reader on the US file and the
// entry of readStringsEntry. An empty US file raises InstallError.
std::string mergeStrings(LineReader& us, std::string_view entry);

// What the install writes: the same bytes as textFileBytes(mergeStrings(...)), final CRLF
// included, streamed from us into out (which the caller flushes), whatever the file's size.
void streamStringsMerge(TextSource& us, std::string_view entry, TextSink& out);

} // namespace kvx
