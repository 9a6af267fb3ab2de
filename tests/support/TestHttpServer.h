// The local HTTP server of the download tests (http_test_server.py): started
// on a free port of the loopback address, stopped (by its process id) when
// the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/TestCommand.h"

namespace testsupport {

class TestHttpServer {
 public:
  explicit TestHttpServer(const std::filesystem::path& root) : root_(root) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/tests/support/http_test_server.py";
    const std::string python = Python();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const std::string rootArg = root.string();
      ::execl(python.c_str(), python.c_str(), script.c_str(), "--root", rootArg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* in = ::fdopen(out[0], "r");
    if (!in || std::fscanf(in, "%d", &port_) != 1) {
      if (in) std::fclose(in);
      Stop();
      throw std::runtime_error("the test HTTP server did not start");
    }
    std::fclose(in);
  }
  ~TestHttpServer() { Stop(); }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The requests so far, one "PATH RANGE direct|proxy" line each.
  std::string Requests() const {
    std::ifstream in(root_ / "requests.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
  }

 private:
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
