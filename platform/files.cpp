#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char *pathname, int flags, unsigned mode)
{
    if (pathname == nullptr) {
        errno = EFAULT;
        return -1;
    }
    int fd;
    do
        fd = ::open(pathname, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A socket, or a FIFO opened for writing that nobody reads, fails
        // to open with "no such device or address"; say what it is instead.
        const int error = errno;
        struct stat st;
        if ((error == ENXIO || error == ENODEV || error == EOPNOTSUPP) &&
            ::stat(pathname, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return FILE_NOT_REGULAR;
        errno = error;
        return -1;
    }
    // The type is that of the file opened, not of what the name showed a
    // moment before: the name may have been replaced in between.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        return FILE_NOT_REGULAR;
    }
    // Reads and writes of a regular file never wait for a writer or a reader;
    // clearing the flag only keeps the usual meaning for the callers.
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

std::FILE *OpenRegularFileToRead(const char *pathname, int *result)
{
    const int fd = OpenRegularFile(pathname, O_RDONLY);
    if (fd < 0) {
        *result = fd;
        return nullptr;
    }
    std::FILE *file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        *result = -1;
        return nullptr;
    }
    *result = 0;
    return file;
}

const char *OpenFailureText(int result)
{
    return result == FILE_NOT_REGULAR ? "not a regular file" : std::strerror(errno);
}
