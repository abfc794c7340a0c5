// Things other than a regular file that a name can lead to, and a guard that
// turns a hang into a failure.
#pragma once

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

enum class SpecialFile {
    Folder,
    Fifo,          // a read waits for a writer that never comes
    EndlessDevice, // a link to /dev/zero: a read never ends
    EmptyDevice,   // a link to /dev/null: reads nothing, takes every write
    Socket,
};

struct SpecialFileCase {
    const char *name;
    SpecialFile kind;
};

std::ostream &operator<<(std::ostream &os, const SpecialFileCase &c);

// Every kind above, for parameterised tests.
extern const SpecialFileCase kSpecialFiles[5];

// Puts a thing of that kind at path, which must not exist yet.
void MakeSpecialFile(SpecialFile kind, const std::string &path);

// Ends the test process with a message on stderr when the scope in which the
// guard lives is not left within `seconds`: a blocked read cannot be broken
// off from outside, and a test that hangs would hold the whole suite. The
// guard waits on the wall clock, not the test clock, since what it watches
// is a real system call.
class HangGuard {
public:
    HangGuard(std::string what, int seconds = 5);
    ~HangGuard();
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable left_;
    bool done_ = false;
    std::thread watcher_;
};
