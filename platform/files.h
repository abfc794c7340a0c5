// Opening files by a configured or outside name. A name can lead anywhere:
// to a FIFO, whose open or read waits for a writer that may never come, to a
// device such as /dev/zero, whose read never ends, or to a socket. Such
// files are refused, and the open itself never waits.
#pragma once

#include <cstdio>

// Result of the opens below for a name that leads to a FIFO, a device, a
// socket or anything else that is neither a regular file nor a folder (a
// folder fails as -1 with errno EISDIR).
enum { FILE_NOT_REGULAR = -2 };

// open(2) of pathname with flags (the access mode and O_CREAT, O_TRUNC,
// O_APPEND, O_NOFOLLOW as wanted) and mode for a created file, that takes
// only a regular file. The open does not wait (O_NONBLOCK), takes no
// controlling terminal and does not pass the descriptor to child programs;
// the descriptor it returns blocks again as usual. Returns the descriptor,
// -1 with errno set when the open fails, or FILE_NOT_REGULAR.
int OpenRegularFile(const char *pathname, int flags, unsigned mode = 0666);

// The same for reading through stdio: a stream in binary mode, or nullptr
// with *result set to -1 (errno set) or FILE_NOT_REGULAR.
std::FILE *OpenRegularFileToRead(const char *pathname, int *result);

// Why an open above failed, for a message: "not a regular file" or errno's
// text.
const char *OpenFailureText(int result);
