#include "support/special_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

std::ostream &operator<<(std::ostream &os, const SpecialFileCase &c) { return os << c.name; }

const SpecialFileCase kSpecialFiles[5] = {
    {"Folder", SpecialFile::Folder},
    {"Fifo", SpecialFile::Fifo},
    {"LinkToDevZero", SpecialFile::EndlessDevice},
    {"LinkToDevNull", SpecialFile::EmptyDevice},
    {"Socket", SpecialFile::Socket},
};

void MakeSpecialFile(SpecialFile kind, const std::string &path)
{
    switch (kind) {
    case SpecialFile::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; break;
    case SpecialFile::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; break;
    case SpecialFile::EndlessDevice:
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path;
        break;
    case SpecialFile::EmptyDevice:
        ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0) << path;
        break;
    case SpecialFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path) << "socket path too long: " << path;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // The socket's file stays after the descriptor closes.
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::close(fd);
        ASSERT_EQ(bound, 0) << path;
        break;
    }
    }
}

HangGuard::HangGuard(std::string what, int seconds)
{
    watcher_ = std::thread([this, what = std::move(what), seconds] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!left_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "HANG: %s did not return within %d s\n", what.c_str(), seconds);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
}

HangGuard::~HangGuard()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    left_.notify_all();
    watcher_.join();
}
