// HTTP through libcurl's multi interface, driven by the reader: the
// transfer only runs while Read (or Get) waits for bytes, so the received
// data never piles up beyond one socket read and the idle time-out counts
// only the time spent waiting for the server.
//
// libcurl is loaded on first use: a program that never downloads (the
// console converter) does not load it and its two dozen libraries at every
// start.
#include "platform/win/HttpRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/win/DynamicLibraryInternal.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for the socket lasts before the cancel test and the
// idle time-out are looked at again.
constexpr int kPollMs = 100;
// A long because easy_setopt is variadic: the compiler converts nothing, and libcurl reads this
// option as a long. The same holds for the 1L values and casts in Get.
constexpr long kMaxRedirects = 5;

// The libcurl functions we call, with their own types.
struct CurlApi {
  // Each pointer takes its type from curl.h, and Curl hands the table out only when all of them
  // are bound, so callers need not test single entries.
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

using internal::Bind;

// libcurl, loaded and initialised once (it stays loaded); null when the
// library or one of its functions cannot be found.
const CurlApi* Curl() {
  // A static local is initialised once even when several threads arrive together. A failure is
  // kept too: later calls return null without trying to load the library again.
  static const CurlApi* const api = []() -> const CurlApi* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlApi table;
    CurlApi& t = table;
    const bool bound =
        Bind(library, "curl_global_init", t.global_init) && Bind(library, "curl_free", t.free) &&
        Bind(library, "curl_url", t.url) && Bind(library, "curl_url_cleanup", t.url_cleanup) &&
        Bind(library, "curl_url_get", t.url_get) && Bind(library, "curl_url_set", t.url_set) &&
        Bind(library, "curl_easy_init", t.easy_init) && Bind(library, "curl_easy_setopt", t.easy_setopt) &&
        Bind(library, "curl_easy_getinfo", t.easy_getinfo) && Bind(library, "curl_easy_cleanup", t.easy_cleanup) &&
        Bind(library, "curl_easy_strerror", t.easy_strerror) && Bind(library, "curl_multi_init", t.multi_init) &&
        Bind(library, "curl_multi_add_handle", t.multi_add_handle) &&
        Bind(library, "curl_multi_remove_handle", t.multi_remove_handle) &&
        Bind(library, "curl_multi_perform", t.multi_perform) &&
        Bind(library, "curl_multi_info_read", t.multi_info_read) && Bind(library, "curl_multi_poll", t.multi_poll) &&
        Bind(library, "curl_multi_cleanup", t.multi_cleanup) &&
        Bind(library, "curl_multi_strerror", t.multi_strerror) &&
        Bind(library, "curl_slist_append", t.slist_append) && Bind(library, "curl_slist_free_all", t.slist_free_all);
    // The order of the test matters: global_init may still be null when binding stopped early, and
    // is called only after bound is known to be true.
    if (!bound || t.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      dlclose(library);
      return nullptr;
    }
    return &table;
  }();
  return api;
}

// Owns one libcurl URL handle for the length of a scope. The handle is null when libcurl could not
// allocate it, so test h before use.
struct UrlHandle {
  explicit UrlHandle(const CurlApi& curl) : api(curl), h(curl.url()) {}
  ~UrlHandle() { api.url_cleanup(h); }
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  // libcurl allocates the text it returns, so it is copied and then released with curl_free. A
  // missing part and a failed query both give an empty string.
  std::string Part(CURLUPart part, unsigned flags = 0) const {
    char* text = nullptr;
    if (api.url_get(h, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string result(text);
    api.free(text);
    return result;
  }
  const CurlApi& api;
  CURLU* h;
};

// "bytes 100-199/200" -> 100; -1 when the header is not of that form.
std::int64_t RangeStart(const std::string& value) {
  const size_t bytes = value.find("bytes");
  if (bytes == std::string::npos) return -1;
  size_t i = bytes + 5;
  while (i < value.size() && value[i] == ' ') ++i;
  std::int64_t start = 0;
  bool digits = false;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    start = start * 10 + (value[i] - '0');
    digits = true;
    // Testing after each digit keeps the next multiplication by ten far inside 64 bits, however
    // long the header's number is.
    if (start > (std::int64_t{1} << 50)) return -1;
  }
  return digits && i < value.size() && value[i] == '-' ? start : -1;
}

}  // namespace

// Lets libcurl do the splitting, so a URL is judged by the same parser that will later fetch it.
// With flags 0 libcurl refuses a URL that has no scheme instead of guessing one.
std::optional<HttpUrlParts> ParseHttpUrl(const std::string& url) {
  const CurlApi* curl = Curl();
  if (!curl) return std::nullopt;
  UrlHandle u(*curl);
  if (!u.h || curl->url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  HttpUrlParts parts;
  parts.scheme = u.Part(CURLUPART_SCHEME);
  for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  parts.host = u.Part(CURLUPART_HOST);
  parts.path = u.Part(CURLUPART_PATH);
  // The flag makes libcurl fill in the scheme's usual port when the URL names none, for example
  // 443 for https.
  const std::string port = u.Part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parts.port = port.empty() ? 0 : std::atoi(port.c_str());
  if ((parts.scheme != "http" && parts.scheme != "https") || parts.host.empty() || parts.path.empty())
    return std::nullopt;
  return parts;
}

// The state of one transfer. libcurl's callbacks write into it while multi_perform runs, on the
// thread that called Get or Read, so no lock is held and one request must not be read from two
// threads at once. libcurl keeps raw pointers to this object, so it must stay at one address.
struct HttpRequest::Impl {
  explicit Impl(const CurlApi& curl) : api(curl) {}
  const CurlApi& api;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  HttpOptions options;

  // The unread bytes are those from readPos to the end: with 500 received and readPos at 200, 300
  // are left.
  std::string received;  // body bytes not read yet, from readPos on
  size_t readPos = 0;
  bool bodyStarted = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::int64_t rangeStart = -1;  // from the final response's Content-Range
  Clock::time_point lastActivity = Clock::now();

  // The easy handle must leave the multi handle before either is cleaned up, and the header list
  // goes last because the easy handle refers to it without a copy. The null tests let a half-built
  // object be destroyed when Get throws during set-up.
  ~Impl() {
    if (multi && easy) api.multi_remove_handle(multi, easy);
    if (easy) api.easy_cleanup(easy);
    if (multi) api.multi_cleanup(multi);
    if (headers) api.slist_free_all(headers);
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    // Once everything has been read the string starts again from empty, so it does not grow with
    // the length of the body. Unread bytes are kept and the new ones go behind them.
    if (self->readPos > 0 && self->readPos == self->received.size()) {
      self->received.clear();
      self->readPos = 0;
    }
    self->received.append(data, n);
    self->bodyStarted = true;
    self->lastActivity = Clock::now();
    // Returning any other count than the one received would make libcurl abort the transfer with a
    // write error.
    return n;
  }

  // Called by libcurl once for each header line, status lines included, and for each response in a
  // chain of redirects.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = size * count;
    self->lastActivity = Clock::now();
    std::string line(data, n);
    // Dropping the earlier value keeps a Content-Range of an intermediate response from being
    // taken for the final one's.
    if (line.rfind("HTTP/", 0) == 0) self->rangeStart = -1;  // a new response (redirect, 100)
    static constexpr char kRange[] = "content-range:";
    if (line.size() > sizeof kRange - 1) {
      // sizeof counts the closing zero byte, so one is subtracted to get the 14 characters of the
      // name and colon. Header names are compared in lower case because HTTP ignores their case.
      std::string name = line.substr(0, sizeof kRange - 1);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == kRange) self->rangeStart = RangeStart(line.substr(sizeof kRange - 1));
    }
    return n;
  }

  // libcurl writes details of a failure into errorText when it has them; the general text for the
  // result code serves otherwise.
  std::string Message() const {
    if (errorText[0]) return errorText;
    return api.easy_strerror(result);
  }

  // The connect time stays 0 until a connection is made. Get uses this to tell a time-out while
  // connecting, which may be retried, from a later one.
  bool Connected() const {
    curl_off_t connectTime = 0;
    return api.easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
  }

  // Runs the transfer until new body bytes arrived or it ended.
  void Pump() {
    // Counts unread bytes, not the string's size, because OnBody may empty the string first. With
    // 500 bytes all read, before is 0; if 300 arrive the size falls to 300, yet the unread count
    // rises from 0 to 300 and ends the loop.
    const size_t before = received.size() - readPos;
    while (!done) {
      int running = 0;
      CURLMcode mc = api.multi_perform(multi, &running);
      if (mc != CURLM_OK) throw HttpError(HttpError::Kind::kTransfer, api.multi_strerror(mc));
      int queued = 0;
      // The message belongs to libcurl and is valid only for a short time, so the result code is
      // copied out at once.
      while (CURLMsg* msg = api.multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      // Comes before the cancel and time-out tests, so that data or an ending that has just
      // arrived is delivered rather than thrown away.
      if (done || received.size() - readPos > before) return;
      if (options.cancelled && options.cancelled())
        throw HttpError(HttpError::Kind::kCancelled, "The download was cancelled.");
      const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity);
      if (idle >= options.idleTimeout)
        throw HttpError(HttpError::Kind::kTransfer,
                        "The server did not answer (timed out after " + std::to_string(idle.count()) + " ms).");
      // Returns early when the socket has something to do, so kPollMs limits only how late a
      // cancel or time-out is noticed, not the speed of the transfer.
      api.multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
  }
};

HttpRequest::HttpRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpRequest::~HttpRequest() = default;

std::unique_ptr<HttpRequest> HttpRequest::Get(const std::string& url, std::int64_t offset,
                                              const HttpOptions& options) {
  const CurlApi* curl = Curl();
  if (!curl) throw HttpError(HttpError::Kind::kRequest, "HTTP GET request failed (libcurl.so.4 cannot be loaded)");
  // Only a check: the parts are dropped and libcurl gets the URL as the caller wrote it.
  if (!ParseHttpUrl(url)) throw HttpError(HttpError::Kind::kBadUrl, "Could not parse URL");
  // Each attempt starts with new handles and an empty Impl, so nothing of a failed try is carried
  // over. With connectRetries at 2 there are at most three attempts.
  for (int attempt = 0;; ++attempt) {
    auto impl = std::make_unique<Impl>(*curl);
    impl->options = options;
    impl->multi = curl->multi_init();
    impl->easy = curl->easy_init();
    if (!impl->multi || !impl->easy) throw HttpError(HttpError::Kind::kRequest, "HTTP GET request failed");
    CURL* e = impl->easy;
    curl->easy_setopt(e, CURLOPT_URL, url.c_str());
    curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Set apart from the protocols of the first URL, so that a redirect cannot lead to another
    // scheme such as file or ftp.
    curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    // Lets libcurl choose among the authentication methods that the proxy offers.
    curl->easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, impl->errorText);
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, impl.get());
    curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl->easy_setopt(e, CURLOPT_HEADERDATA, impl.get());
    if (!options.userAgent.empty()) curl->easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
    for (const std::string& header : options.headers) impl->headers = curl->slist_append(impl->headers, header.c_str());
    // libcurl does not copy this list, so it stays in Impl until the easy handle is gone.
    if (impl->headers) curl->easy_setopt(e, CURLOPT_HTTPHEADER, impl->headers);
    // A plain range request: a server that ignores it answers 200 with the
    // whole body, which the caller then takes from the start.
    std::string range;
    if (offset > 0) {
      // An open-ended range: offset 100 gives "100-", everything from the byte at index 100 on.
      range = std::to_string(offset) + "-";
      curl->easy_setopt(e, CURLOPT_RANGE, range.c_str());
    }
    if (curl->multi_add_handle(impl->multi, e) != CURLM_OK)
      throw HttpError(HttpError::Kind::kRequest, "HTTP GET request failed");

    impl->lastActivity = Clock::now();
    while (!impl->bodyStarted && !impl->done) impl->Pump();
    // Bytes that came before a failure are read first; Read reports it.
    if (impl->done && impl->result != CURLE_OK && !impl->bodyStarted) {
      // Only a failure before the first body byte gets here, so a retry cannot repeat bytes the
      // caller has already seen.
      const CURLcode code = impl->result;
      const bool connectFailure = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                                  code == CURLE_COULDNT_RESOLVE_PROXY ||
                                  (code == CURLE_OPERATION_TIMEDOUT && !impl->Connected());
      // A host name that cannot be resolved is reported at once as a connection failure; a refused
      // connection, a connect time-out or an unresolved proxy name is tried again.
      if (connectFailure && code != CURLE_COULDNT_RESOLVE_HOST && attempt < options.connectRetries) {
        const auto until = Clock::now() + options.retryPause;
        while (Clock::now() < until) {
          if (options.cancelled && options.cancelled())
            throw HttpError(HttpError::Kind::kCancelled, "The download was cancelled.");
          // Sleeps in short slices so that a cancel is noticed during the pause: 1000 ms is spent
          // in steps of about 100 ms.
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(kPollMs, options.retryPause.count())));
        }
        continue;
      }
      if (connectFailure) throw HttpError(HttpError::Kind::kConnect, "HTTP connection failed");
      throw HttpError(HttpError::Kind::kTransfer, impl->Message());
    }
    // Moving the pointer leaves the Impl where it is, so the addresses given to libcurl above stay
    // valid. The constructor is private, which is why make_unique cannot be used.
    return std::unique_ptr<HttpRequest>(new HttpRequest(std::move(impl)));
  }
}

int HttpRequest::status() const {
  long code = 0;
  impl_->api.easy_getinfo(impl_->easy, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<int>(code);
}

// libcurl reports -1 when the length is unknown, as with a chunked body. For a partial answer this
// is the length of the part: "bytes 100-199/200" goes with 100, not 200.
std::optional<std::int64_t> HttpRequest::contentLength() const {
  curl_off_t length = -1;
  if (impl_->api.easy_getinfo(impl_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<std::int64_t>(length);
}

// Takes the start from the server's own Content-Range header instead of repeating the offset that
// was asked for.
std::int64_t HttpRequest::bodyOffset() const {
  return status() == 206 && impl_->rangeStart > 0 ? impl_->rangeStart : 0;
}

std::size_t HttpRequest::Read(std::span<std::uint8_t> buffer) {
  // Without this an empty buffer would wait for data it cannot take. The 0 looks like the end of
  // the body, so callers should pass room for at least one byte.
  if (buffer.empty()) return 0;
  Impl& s = *impl_;
  // The ending is looked at only when no unread bytes are left, so everything received before a
  // failure is handed over first. Further calls after the end give the same answer again.
  while (s.readPos == s.received.size()) {
    if (s.done) {
      if (s.result != CURLE_OK) throw HttpError(HttpError::Kind::kTransfer, s.Message());
      return 0;
    }
    s.Pump();
  }
  const size_t n = std::min(buffer.size(), s.received.size() - s.readPos);
  std::memcpy(buffer.data(), s.received.data() + s.readPos, n);
  s.readPos += n;
  return n;
}

}  // namespace win
