// HTTP GET downloads, the stand-in for the framework's internet session,
// connection and request objects: one request per opened URL, its status and
// content length, and its body read block by block.
//
// Proxies come from the usual environment variables (http_proxy,
// https_proxy, all_proxy, no_proxy; credentials in the proxy URL). Only http
// and https are spoken, redirects included; https certificates are checked
// against the system's authorities. A request can start at a byte offset
// (an HTTP range request), so that a broken transfer resumes where it
// stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace win {

struct HttpOptions {
  // Time to establish a connection, and how often a failed connection is
  // tried again after a pause.
  std::chrono::milliseconds connectTimeout{15000};
  int connectRetries = 2;
  std::chrono::milliseconds retryPause{1000};
  // A request that receives nothing for this long (no response, or a stalled
  // body) fails with a time-out.
  std::chrono::milliseconds idleTimeout{60000};
  std::string userAgent;
  // Further request headers, "Name: value".
  std::vector<std::string> headers;
  // Polled while waiting; true ends the request with kCancelled.
  std::function<bool()> cancelled;
};

class HttpError : public std::runtime_error {
 public:
  enum class Kind {
    kBadUrl,     // not an http or https URL with a host and a path
    kConnect,    // no connection to the server (or proxy) could be made
    kRequest,    // the request could not be set up
    kTransfer,   // the exchange broke off or timed out; the message says why
    kCancelled,  // the caller's cancel test answered true
  };
  HttpError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class HttpRequest {
 public:
  // Sends a GET for url, asking for the body from byte offset on when
  // offset is above 0, and waits for the response's status. Throws
  // HttpError.
  static std::unique_ptr<HttpRequest> Get(const std::string& url, std::int64_t offset, const HttpOptions& options);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // The final response's status (after redirects): 200, 206, 404, ...
  int status() const;
  // The length of this response's body, when the server gave one.
  std::optional<std::int64_t> contentLength() const;
  // Where the body starts in the whole resource: the asked offset when the
  // server answered the range (206), else 0 (it sent everything).
  std::int64_t bodyOffset() const;

  // Reads the next bytes of the body into buffer, waiting for at least one;
  // 0 at the end of the body. Throws HttpError (kTransfer, kCancelled) when
  // the transfer breaks off, times out or is cancelled.
  std::size_t Read(std::span<std::uint8_t> buffer);

 private:
  struct Impl;
  explicit HttpRequest(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Splits an http or https URL into scheme, host, port and path; nullopt when
// it is none, when the host or the path is empty, or when libcurl cannot be
// loaded.
struct HttpUrlParts {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;
};
std::optional<HttpUrlParts> ParseHttpUrl(const std::string& url);

}  // namespace win
