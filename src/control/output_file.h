// The files the commands write on request (-o): a file already there is
// replaced only once the new text is whole on the disk, so that a command
// that fails part way (a full disk, a kill) leaves the earlier file as it was.
#pragma once

#include <string>

namespace tessera {

// Writes `text` to `path`; why not (the system's reason), or nothing. A link
// at `path` stays a link to the replaced file; a FIFO, a terminal or a
// device takes the text as a stream.
std::string writeOutputFile(const std::string& path, const std::string& text);

}  // namespace tessera
