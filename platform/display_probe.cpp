// Connects to the display's socket without speaking its protocol: the X
// server's local socket (abstract and in /tmp/.X11-unix), its TCP port for
// host:N, or the Wayland compositor's socket in $XDG_RUNTIME_DIR.
#include "display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ConnectsUnix(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof address.sun_path) return false;
  memcpy(address.sun_path + offset, path.data(), path.size());
  socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  close(fd);
  return ok;
}

// A remote display: a TCP connection within a second.
bool ConnectsTcp(const std::string& host, int port) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      ok = poll(&p, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" is this machine.
bool XServerAnswers(const std::string& display) {
  size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = display.substr(0, colon);
  int number = atoi(display.c_str() + colon + 1);
  if (!host.empty() && host[0] == '/') return ConnectsUnix(display.substr(0, colon), false);
  if (host.empty() || host == "unix") {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    return ConnectsUnix(socket, true) || ConnectsUnix(socket, false);
  }
  return ConnectsTcp(host, 6000 + number);
}

bool WaylandAnswers(const std::string& name) {
  if (!name.empty() && name[0] == '/') return ConnectsUnix(name, false);
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && ConnectsUnix(std::string(runtime) + "/" + name, false);
}

}  // namespace

bool DisplayAnswers(std::string* named) {
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    *named = std::string("WAYLAND_DISPLAY=") + wayland;
    if (WaylandAnswers(wayland)) return true;
  }
  const char* x = getenv("DISPLAY");
  if (x && *x) {
    *named = std::string("DISPLAY=") + x;
    if (XServerAnswers(x)) return true;
  }
  return false;
}
