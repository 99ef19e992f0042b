// Sharing modes of open files: advisory whole-file locks that stand for share-deny opens.
#pragma once

namespace orvel::platform {

bool deny_sharing(int fd);   // no other opener may share the file; false when it is already open
bool share_reads(int fd);    // others may read; false when someone holds it exclusively

}  // namespace orvel::platform
