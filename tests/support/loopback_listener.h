#pragma once

// A TCP listener on a free port of the loopback address, closed on
// destruction: it stands for a server that a confined reader must never reach.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackListener {
public:
    explicit LoopbackListener(int flags = SOCK_CLOEXEC)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | flags, 0);
        if (fd_ < 0)
            throw std::runtime_error("no socket for the listener");
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address_;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length) != 0) {
            ::close(fd_);
            throw std::runtime_error("the listener could not bind a loopback port");
        }
    }
    ~LoopbackListener() { ::close(fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    const sockaddr_in& address() const { return address_; }
    std::string port() const { return std::to_string(ntohs(address_.sin_port)); }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};
