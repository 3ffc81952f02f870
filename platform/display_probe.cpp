// Connects to the display's socket: the X server's local socket (abstract
// and in /tmp/.X11-unix), its TCP port for host:N, or the Wayland
// compositor's socket in $XDG_RUNTIME_DIR. An X server is then asked for a
// connection as the windows will ask for one (libxcb, with the cookie of
// $XAUTHORITY): one that wants another cookie, or a port that accepts but
// is no X server (a stale forward), would otherwise end the window module.
#include "display_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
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

// The X11 connection setup, done by libxcb in a child process: a server
// that never replies cannot hold the program, and nothing of the
// connection stays behind. Without libxcb the socket test stands alone.
constexpr unsigned kSetupSeconds = 5;

bool XServerAccepts(const std::string& display) {
  enum { kAccepted, kRefused, kNoLibrary };
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return true;
  if (child == 0) {
    alarm(kSetupSeconds);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);  // the server's refusal is said once, by us
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    auto connect = xcb ? reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect")) : nullptr;
    auto hasError = xcb ? reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error")) : nullptr;
    if (!connect || !hasError) _exit(kNoLibrary);
    _exit(hasError(connect(display.c_str(), nullptr)) ? kRefused : kAccepted);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) != kRefused;
}

// Qt speaks X11 unless told to draw elsewhere (offscreen, a VNC server...).
bool WindowsUseX11() {
  const char* platform = getenv("QT_QPA_PLATFORM");
  return !platform || !*platform || strncmp(platform, "xcb", 3) == 0;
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
    if (XServerAnswers(x) && (!WindowsUseX11() || XServerAccepts(x))) return true;
  }
  return false;
}

bool HasDisplay() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}
