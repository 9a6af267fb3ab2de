// Print jobs: created by the print routing with a spool file, printed on the
// spooler's own thread by the printer's render driver, then deleted.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <thread>

#include "platform/spooler/Spooler.h"
#include "platform/spooler/SpoolerInternal.h"
#include "platform/spooler/SpoolerLog.h"
#include "platform/win/Unicode.h"

namespace spooler {

using namespace internal;

namespace {

// Carries a print job from creation to deletion. CreateJob reserves an id, an empty spool file and
// a registry entry; the caller fills the file and then calls ScheduleJob, which queues the printer
// name and id, or AbandonJob, which deletes the entry. A single worker thread takes queued jobs in
// order, reads their details back from the registry, calls the render driver and removes the
// entry. The registry is thus the link between the stages, while one mutex and one condition
// variable guard the queue shared by callers and worker.
struct QueuedJob {
  std::string printer;
  std::uint32_t jobId = 0;
};

// The spooler's thread and its queue; made at the first scheduled job and
// ended (after the job in hand) when the process ends.
class JobQueue {
 public:
  static JobQueue& Get() {
    static JobQueue queue;
    return queue;
  }

  void Push(QueuedJob job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Started under the lock with the job already queued, so the new thread blocks in Run until
    // Push returns and then finds work. The thread stays joinable until the destructor, so there
    // is never a second one.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    // The worker and WaitIdle callers share this condition variable; waking just one could pick a
    // waiter and leave the worker asleep.
    changed_.notify_all();
  }

  bool WaitIdle(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // On timeout this returns the predicate's current value, so a limit of 0 simply polls.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.empty() && !busy_; });
  }

  ~JobQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    // Joined after the lock is released, because Run needs the mutex to finish. Without any Push
    // there is no thread to join.
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end the loop: jobs still queued are printed first, and the thread
      // returns once the queue is empty.
      if (jobs_.empty()) return;
      QueuedJob job = std::move(jobs_.front());
      jobs_.pop_front();
      // Set before unlocking, otherwise WaitIdle could see an empty queue and report idle while
      // this job is still printing.
      busy_ = true;
      lock.unlock();
      PrintJob(job);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  static void PrintJob(const QueuedJob& job);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<QueuedJob> jobs_;
  std::thread thread_;
  bool busy_ = false;
  bool stopping_ = false;
};

// The render driver library at path, loaded once per process.
PFN_DrvPrintJob LoadRenderDriver(const std::string& path) {
  std::lock_guard lock(LibraryMutex());
  auto& libraries = RenderLibraries();
  auto it = libraries.find(path);
  // A library without DrvPrintJob is cached too and yields null again, whereas a failed dlopen is
  // not cached and is retried for the next job.
  if (it != libraries.end()) return it->second.print;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    SpoolerLog("[spooler] the render driver " + path + " cannot be loaded: " + (reason ? reason : ""));
    return nullptr;
  }
  RenderLibrary library{module, reinterpret_cast<PFN_DrvPrintJob>(::dlsym(module, "DrvPrintJob"))};
  libraries[path] = library;
  return library.print;
}

void JobQueue::PrintJob(const QueuedJob& job) {
  const std::string id = std::to_string(job.jobId);
  // A printer waiting for deletion is accepted here, since its remaining jobs must still be worked
  // off.
  auto printer = PrinterKey(job.printer, true);
  auto entry = printer ? printer->OpenSubKey("Jobs\\" + id) : std::nullopt;
  if (!entry) {
    SpoolerLog("[spooler] job " + id + " of \"" + job.printer + "\" was deleted before it was printed");
    return;
  }
  const std::string spoolFile = entry->GetString("Spool File").value_or("");
  const std::string document = entry->GetString("Document").value_or("");
  const std::string user = entry->GetString("User").value_or("");
  const std::vector<std::uint8_t> devMode = printer->GetBinary("Default DevMode").value_or(std::vector<std::uint8_t>());

  bool printed = false;
  auto ui = LoadPrinterDriverUi(job.printer);
  if (ui && ui->DevQueryPrintEx && ui->DevQueryPrintEx(nullptr) == 0) {
    SpoolerLog("[spooler] the driver holds job " + id);
  } else if (auto driver = DriverKey(printer->GetString("Printer Driver").value_or(""))) {
    if (PFN_DrvPrintJob print = LoadRenderDriver(driver->GetString("Driver").value_or(""))) {
      // These strings must outlive the print call, because info holds bare pointers into them.
      const std::u16string printerName = Wide(job.printer), documentName = Wide(document), userName = Wide(user),
                           spoolName = Wide(spoolFile);
      PRINT_JOB_INFO info{};
      info.cbSize = sizeof info;
      info.JobId = job.jobId;
      info.pPrinterName = printerName.c_str();
      info.pDocument = documentName.c_str();
      info.pUserName = userName.c_str();
      info.pSpoolFile = spoolName.c_str();
      // A buffer shorter than the public DEVMODE part is passed as null, so the driver does not
      // read past its end.
      info.pDevMode = devMode.size() >= kDevModePublicSize ? reinterpret_cast<const DEVMODEW*>(devMode.data()) : nullptr;
      printed = print(&info) == 1;
    } else {
      SpoolerLog("[spooler] the render driver of \"" + job.printer + "\" has no DrvPrintJob");
    }
  } else {
    SpoolerLog("[spooler] the driver of \"" + job.printer + "\" is not installed");
  }
  SpoolerLog("[spooler] job " + id + " \"" + document + "\" " + (printed ? "printed" : "failed"));
  // The key is looked up afresh after the driver call. The entry must go before
  // FinishPendingDeletion, which drops a waiting printer only when no job is left.
  if (auto again = PrinterKey(job.printer, true)) DeleteJobEntry(*again, job.jobId);
  FinishPendingDeletion(job.printer);
}

// A free job id: the next of the counter, passing over ids in use.
std::uint32_t NextJobId(const win::RegistryKey& printer) {
  auto print = win::RegistryKey::Create(win::RegistryRoot::kLocalMachine, kPrintKey);
  std::uint32_t id = print ? print->GetDword("NextJobId").value_or(1) : 1;
  // With a counter of 5 and jobs 5 and 6 present, the loop below gives 7 and 8 is stored. After
  // 0xFFFFFFFF the counter wraps to 0, which is skipped.
  const std::vector<std::uint32_t> used = JobIds(printer);
  while (id == 0 || std::find(used.begin(), used.end(), id) != used.end()) ++id;
  if (print) print->SetDword("NextJobId", id + 1);
  return id;
}

}  // namespace

std::optional<NewJob> CreateJob(const std::string& printerName, const std::string& document,
                                const std::string& userName) {
  if (!CheckRunning()) return std::nullopt;
  // Unlike the later stages, this refuses a printer waiting for deletion, so it gains no new jobs.
  auto printer = PrinterKey(printerName, false);
  if (!printer) return FailWith(win::kErrorInvalidPrinterName, std::optional<NewJob>());
  const std::string datatype = printer->GetString("Datatype").value_or(kEmfDatatype);
  if (datatype != kEmfDatatype) return FailWith(win::kErrorInvalidDatatype, std::optional<NewJob>());
  std::string folder = printer->GetString("SpoolDirectory").value_or("");
  if (folder.empty()) folder = DefaultSpoolFolder();

  NewJob job;
  job.jobId = NextJobId(*printer);
  std::string path = folder + "/" + std::to_string(job.jobId) + "-XXXXXX.SPL";
  // The 4 is the length of ".SPL". mkstemps replaces the six X's in path itself and creates the
  // file, so path afterwards holds the real name.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) return FailWith(win::ErrorFromErrno(errno), std::optional<NewJob>());
  ::close(fd);
  job.spoolFile = path;

  auto entry = printer->CreateSubKey("Jobs\\" + std::to_string(job.jobId));
  const bool ok = entry && entry->SetString("Document", document) && entry->SetString("User", userName) &&
                  entry->SetString("Datatype", kEmfDatatype) && entry->SetString("Spool File", path) &&
                  entry->SetDword("Status", JOB_STATUS_SPOOLING) &&
                  entry->SetString("Submitted", std::to_string(std::time(nullptr)));
  if (!ok) {
    RemoveFile(path);
    return FailWith(win::kErrorAccessDenied, std::optional<NewJob>());
  }
  win::SetLastError(win::kErrorSuccess);
  return job;
}

bool ScheduleJob(const std::string& printerName, std::uint32_t jobId) {
  if (!CheckRunning()) return false;
  auto printer = PrinterKey(printerName, true);
  auto entry = printer ? printer->OpenSubKey("Jobs\\" + std::to_string(jobId)) : std::nullopt;
  if (!entry) return Fail(win::kErrorInvalidParameter);
  // Written before the push, because the worker may print the job and delete its entry as soon as
  // it is queued.
  entry->SetDword("Status", JOB_STATUS_PRINTING);
  JobQueue::Get().Push({printerName, jobId});
  return Succeed();
}

void AbandonJob(const std::string& printerName, std::uint32_t jobId) {
  if (auto printer = PrinterKey(printerName, true)) DeleteJobEntry(*printer, jobId);
  FinishPendingDeletion(printerName);
}

bool WaitForJobs(int timeoutMs) { return JobQueue::Get().WaitIdle(timeoutMs); }

}  // namespace spooler
