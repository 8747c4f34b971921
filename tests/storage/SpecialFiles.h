#pragma once

// Files that are not regular files, made in a test's own folder, and a guard that keeps a
// test that opens a named pipe by mistake from hanging for ever.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstring>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SpecialFiles {

inline bool makeNamedPipe(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A unix socket file, bound and closed at once: the file stays a socket.
inline bool makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

inline bool isNamedPipe(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// The bound a refusal must come within; generous for a loaded machine, far below a hang.
inline constexpr int kPromptMs = 5000;

// After kPromptMs, opens the named pipe again and again until it goes. Opening it read-write
// never blocks and counts as the other end, so a reader or writer stuck in open() returns:
// code that opens the pipe by mistake then fails the test's time bound instead of hanging.
class PipeUnblocker {
public:
    explicit PipeUnblocker(const QString& path)
        : m_thread([path = QFile::encodeName(path)](std::stop_token stop) {
            const auto start = std::chrono::steady_clock::now();
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kPromptMs))
                    continue;
                struct stat status {};
                if (::stat(path.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
                    continue;
                const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        })
    {
    }

private:
    std::jthread m_thread;
};

} // namespace SpecialFiles
