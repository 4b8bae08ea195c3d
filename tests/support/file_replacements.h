// Counts how often a file is written or put in place by a rename, as the kernel reports
// it (inotify on the file's folder): a store written as one atomic replacement shows one
// rename onto its name and no direct write of it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

class FileReplacements {
public:
    explicit FileReplacements(const QString& path)
        : name_(QFile::encodeName(QFileInfo(path).fileName())),
          fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              IN_MOVED_TO | IN_MODIFY);
    }
    ~FileReplacements()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    bool valid() const { return fd_ >= 0; }

    // Events since the last call: renames onto the file, and writes into the file under its
    // own name (a file written elsewhere and renamed into place shows none).
    struct Counts {
        int renames = 0;
        int directWrites = 0;
    };
    Counts take()
    {
        Counts c;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && name_ == e->name) {
                    if (e->mask & IN_MOVED_TO)
                        ++c.renames;
                    if (e->mask & IN_MODIFY)
                        ++c.directWrites;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return c;
    }

private:
    QByteArray name_;
    int fd_ = -1;
};

}  // namespace testsupport
