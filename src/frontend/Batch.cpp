#include "frontend/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

#include "frontend/BatchReport.h"
#include "frontend/LargeStack.h"
#include "frontend/Options.h"
#include "frontend/Run.h"
#include "frontend/Settings.h"
#include "image/ImageTransfer.h"
#include "scheme/Scheme.h"
#include "util/Diagnostics.h"
#include "util/Errors.h"
#include "util/AsciiText.h"
#include "platform/FileIO.h"
#include "frontend/FileSearch.h"
#include "platform/Platform.h"

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

// One file of the batch.
struct Job {
  InputName input;
  std::string relative;  // its path below its folder or pattern base: its place under "-out"
  std::string output;    // the output it writes
  uint64_t bytes = 0;
};

// What became of one file.
struct Result {
  int code = kExitOk;  // kExitOk, kExitReported, kExitUnhandled or kExitDiffers
  bool warnings = false;
  std::string out_lines;  // its lines for standard output, each headed by its path
  std::string err_lines;  // the report of an error no rule handles
  std::string first_error;
  std::string verify_line;
  RunFacts facts;
};

bool IsConvertible(const InputName& input) {
  const std::string ext = AsciiLower(ExtensionOf(input.path));
  return input.as_xom || ext == ".xom" || ext == ".xml";
}

// Two names of one file give one key (the file system's case rule included),
// so that outputs are compared with inputs and with each other.
std::string PathKey(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(PathFromUtf8(path), ec);
  if (ec) p = std::filesystem::absolute(PathFromUtf8(path), ec).lexically_normal();
  const std::u8string text = p.u8string();
  std::string key(text.begin(), text.end());
#ifdef _WIN32
  key = AsciiLower(key);
#endif
  return key;
}

// The files the inputs name, in order, each once; what is wrong with an
// input goes into `problems`.
std::vector<Job> FindJobs(const Settings& settings, std::vector<std::string>& problems) {
  std::vector<Job> jobs;
  std::unordered_set<std::string> seen;
  const bool lone = settings.inputs.size() == 1;
  auto add = [&](InputName input, std::string relative) {
    if (seen.insert(PathKey(input.path)).second) jobs.push_back(Job{std::move(input), std::move(relative), "", 0});
  };
  for (const InputName& input : settings.inputs) {
    const std::string& path = input.path;
    size_t found = 0;
    if (FileExists(path)) {
      if (!IsConvertible(input)) {
        problems.push_back(ErrorText(ErrorKind::UnknownExtension, {path}));
        continue;
      }
      add(input, FileNamePart(path));
      continue;
    }
    if (DirectoryExists(path)) {
      for (const FoundFile& f : XomFilesUnder(path)) {
        add(InputName{f.Path(), input.as_xom}, f.relative);
        ++found;
      }
    } else if (IsWildcardPattern(path)) {
      for (const FoundFile& f : FilesMatching(path)) {
        InputName match{f.Path(), input.as_xom};
        // The extension of each file found decides its direction; a pattern
        // passes over files that are neither XOM files nor archives.
        if (!IsConvertible(match)) continue;
        add(std::move(match), f.relative);
        ++found;
      }
    }
    if (found == 0)
      problems.push_back(lone ? ErrorText(ErrorKind::InputNotFound)
                              : ErrorText(ErrorKind::InputPatternNotFound, {path}));
  }
  return jobs;
}

std::string OutputExtension(RunKind kind) {
  switch (kind) {
    case RunKind::XmlToXom: return ".xom";
    case RunKind::GuidExport: return "_GUID.xml";
    default: return ".xml";
  }
}

// The settings of one file's run: the batch's, with this file as the input,
// its output and its image folder.
Settings FileSettings(const Settings& batch, const Job& job, bool into_folder) {
  Settings s = batch;
  s.inputs = {job.input};
  s.input_file_name = job.input.path;
  s.force_xom = job.input.as_xom;
  s.output_option = into_folder;
  s.output_file_name = job.output;
  if (!batch.image_dir_given) {
    // A folder of its own beside the archive, named after it.
    const std::string name = FileNamePart(job.output);
    s.image_settings.image_dir = DirectoryPart(job.output) + name.substr(0, name.size() - ExtensionOf(name).size());
  }
  return s;
}

// Sets each job's output; an output that names an input of the batch, or
// the output of an earlier file, is a problem.
void PlanOutputs(const Settings& settings, std::vector<Job>& jobs, std::vector<std::string>& problems) {
  const bool into_folder = settings.output_value_given;
  const std::string folder = WithTrailingSeparator(settings.output_file_name);
  std::unordered_map<std::string, size_t> inputs;
  for (size_t i = 0; i < jobs.size(); ++i) inputs.emplace(PathKey(jobs[i].input.path), i);
  std::unordered_map<std::string, size_t> outputs;
  for (Job& job : jobs) {
    Settings one = settings;
    one.inputs = {job.input};
    one.input_file_name = job.input.path;
    const std::string ext = OutputExtension(ChooseRun(one));
    job.output = ChangeExtension(into_folder ? folder + job.relative : job.input.path, ext);
    const std::string key = PathKey(job.output);
    if (auto in = inputs.find(key); in != inputs.end())
      problems.push_back(ErrorText(ErrorKind::OutputIsBatchInput, {job.output, job.input.path}));
    else if (auto [at, fresh] = outputs.emplace(key, &job - jobs.data()); !fresh)
      problems.push_back(ErrorText(ErrorKind::OutputTwice, {jobs[at->second].input.path, job.input.path, job.output}));
  }
}

// "-ximg-dir" in a batch: one folder for the images of every file, with
// names numbered across the batch. So that the names do not depend on which
// worker is quicker, a file claims names only once every earlier file has
// finished.
class OrderedImageClaims {
 public:
  explicit OrderedImageClaims(size_t files) : finished_(files, false) {}

  std::string Claim(size_t file, const std::string& dir, const std::string& name, const TXImg& settings) {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [&] { return next_ == file; });
    return names_.ClaimPath(dir, name, settings);
  }

  void Finish(size_t file) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_[file] = true;
      while (next_ < finished_.size() && finished_[next_]) ++next_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::vector<bool> finished_;
  size_t next_ = 0;  // the first file not yet finished
  ImageExtractor names_;
};

class FileImageClaims final : public ImagePathClaims {
 public:
  FileImageClaims(OrderedImageClaims& all, size_t file) : all_(all), file_(file) {}
  std::string ClaimPath(const std::string& dir, const std::string& name, const TXImg& settings) override {
    return all_.Claim(file_, dir, name, settings);
  }

 private:
  OrderedImageClaims& all_;
  size_t file_;
};

bool IsVerifyLine(std::string_view text) { return text.rfind("Verify: ", 0) == 0; }

// Runs one file, keeping its lines.
Result Convert(const Settings& file_settings, const Scheme& scheme) {
  Result r;
  CollectedDiagnostics held;
  std::string unhandled;
  try {
    r.code = RunOne(file_settings, scheme, held, &r.facts);
  } catch (...) {
    r.code = ExitCodeOfFailure(std::current_exception(), held, unhandled);
  }
  const std::string head = file_settings.input_file_name + ": ";
  for (const Message& m : held.messages) {
    r.out_lines.append(head).append(m.text).push_back('\n');
    if (IsVerifyLine(m.text)) {
      r.verify_line = m.text;
    } else if (m.kind == MessageKind::Warning) {
      r.warnings = true;
    } else if (m.kind == MessageKind::Error) {
      r.warnings = true;  // an error a run goes on after counts with the warnings
      if (r.first_error.empty()) r.first_error = m.text;
    }
  }
  if (!unhandled.empty()) {
    r.err_lines = head + unhandled + "\n";
    r.first_error = unhandled;
  }
  return r;
}

// The batch while it runs: the files, their results and the console.
class Batch {
 public:
  Batch(const Settings& settings, pugi::xml_node scheme_root, std::vector<Job> jobs)
      : settings_(settings),
        scheme_root_(scheme_root),
        jobs_(std::move(jobs)),
        claims_(jobs_.size()),
        results_(jobs_.size()),
        progress_(StandardOutputIsTerminal()) {
    for (const Job& job : jobs_) total_bytes_ += job.bytes;
  }

  // Takes files in order until none is left or Ctrl-C was pressed.
  void Work() {
    // The scheme's index fills as types are first looked up: each worker
    // keeps its own over the one document, which all only read.
    const Scheme scheme(scheme_root_);
    for (;;) {
      if (InterruptRequested()) return;
      const size_t k = next_job_.fetch_add(1);
      if (k >= jobs_.size()) return;
      Settings one = FileSettings(settings_, jobs_[k], settings_.output_value_given);
      FileImageClaims claims(claims_, k);
      if (settings_.image_dir_given) one.image_settings.shared_claims = &claims;
      if (settings_.output_value_given) {
        std::error_code ec;
        std::filesystem::create_directories(PathFromUtf8(DirectoryPart(jobs_[k].output)), ec);
      }
      Result r = Convert(one, scheme);
      claims_.Finish(k);
      Finished(k, std::move(r));
    }
  }

  // The progress line before the first file is done.
  void Start() {
    std::lock_guard<std::mutex> lock(console_);
    progress_.Draw(ProgressText(Progress()));
  }

  int Finish() {
    std::lock_guard<std::mutex> lock(console_);
    progress_.Clear();
    PrintSummary();
    std::fflush(stdout);
    std::fflush(stderr);
    return ExitCode();
  }

 private:
  // Keeps a file's result and prints every result now next in order.
  void Finished(size_t k, Result r) {
    std::lock_guard<std::mutex> lock(console_);
    ++done_;
    done_bytes_ += jobs_[k].bytes;
    results_[k] = std::move(r);
    progress_.Clear();
    for (; printed_ < results_.size() && results_[printed_]; ++printed_) {
      Result& ready = *results_[printed_];
      std::fwrite(ready.out_lines.data(), 1, ready.out_lines.size(), stdout);
      std::fflush(stdout);
      if (!ready.err_lines.empty()) {
        std::fwrite(ready.err_lines.data(), 1, ready.err_lines.size(), stderr);
        std::fflush(stderr);
      }
      ready.out_lines = std::string();  // printed: only the summary's facts stay
      ready.err_lines = std::string();
    }
    progress_.Draw(ProgressText(Progress()));
  }

  BatchProgress Progress() const { return BatchProgress{done_, jobs_.size(), done_bytes_, total_bytes_, Seconds()}; }

  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }

  void PrintSummary() {
    BatchCounts counts;
    counts.files = jobs_.size();
    std::vector<size_t> failed;
    for (size_t k = 0; k < results_.size(); ++k) {
      if (!results_[k]) continue;
      ++counts.started;
      const Result& r = *results_[k];
      if (r.code == kExitOk || r.code == kExitDiffers) {
        ++counts.converted;
        counts.converted_bytes += jobs_[k].bytes;
        if (r.warnings) ++counts.warned;
      } else {
        failed.push_back(k);
      }
    }
    counts.failed = failed.size();
    counts.seconds = Seconds();
    PrintLine(SummaryLine(counts));
    for (size_t k : failed) PrintLine("  " + jobs_[k].input.path + ": " + results_[k]->first_error);
    PrintStayedBase64();
    if (settings_.verify) PrintVerifySummary();
  }

  // Textures that stayed Base64 text, over every file.
  void PrintStayedBase64() {
    std::map<int64_t, uint64_t> all;
    size_t files = 0;
    for (const std::optional<Result>& r : results_) {
      if (!r || r->facts.stayed_base64.empty()) continue;
      ++files;
      for (const auto& [format, count] : r->facts.stayed_base64) all[format] += count;
    }
    if (files > 0)
      PrintLine(StayedBase64Line(all, " in " + FilesText(files)) + ".");
  }

  void PrintVerifySummary() {
    size_t checked = 0, same = 0;
    std::map<std::string, std::vector<const std::string*>> differing;  // by what holds the first difference
    for (const std::optional<Result>& r : results_) {
      if (!r || r->verify_line.empty()) continue;
      ++checked;
      if (r->code == kExitDiffers)
        differing[r->facts.verify_group].push_back(&r->verify_line);
      else
        ++same;
    }
    PrintLine(VerifySummaryLine(checked, same));
    for (const auto& [group, lines] : differing) {
      PrintLine("  " + group + ": " + FilesText(lines.size()));
      for (const std::string* l : lines) PrintLine("    " + *l);
    }
  }

  int ExitCode() const {
    bool reported = false, unhandled = false, differs = false, stopped = false;
    for (const std::optional<Result>& r : results_) {
      if (!r) {
        stopped = true;
        continue;
      }
      reported |= r->code == kExitReported;
      unhandled |= r->code == kExitUnhandled;
      differs |= r->code == kExitDiffers;
    }
    if (reported || stopped) return kExitReported;
    if (unhandled) return kExitUnhandled;
    return differs ? kExitDiffers : kExitOk;
  }

  const Settings& settings_;
  const pugi::xml_node scheme_root_;
  std::vector<Job> jobs_;
  uint64_t total_bytes_ = 0;
  std::atomic<size_t> next_job_{0};
  OrderedImageClaims claims_;
  Clock::time_point start_ = Clock::now();

  std::mutex console_;  // guards everything below
  std::vector<std::optional<Result>> results_;
  size_t printed_ = 0;
  size_t done_ = 0;
  uint64_t done_bytes_ = 0;
  ProgressLine progress_;
};

void WorkerMain(void* batch) { static_cast<Batch*>(batch)->Work(); }

unsigned WorkerCount(const Settings& settings, size_t files) {
  unsigned n = settings.workers ? settings.workers : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>(n, files));
}

}  // namespace

int RunBatch(Settings& settings, Diagnostics& console) {
  std::vector<std::string> problems;
  if (settings.output_option && !settings.output_value_given)
    problems.push_back(ErrorText(ErrorKind::OutputFolderMissing));
  else if (settings.output_value_given && FileExists(settings.output_file_name))
    problems.push_back(ErrorText(ErrorKind::OutputFolderIsFile, {settings.output_file_name}));
  std::vector<Job> jobs = FindJobs(settings, problems);
  if (problems.empty()) PlanOutputs(settings, jobs, problems);
  if (!problems.empty()) {
    for (const std::string& p : problems) console.Error(p);
    return kExitReported;
  }
  for (Job& job : jobs) {
    std::error_code ec;
    job.bytes = std::filesystem::file_size(PathFromUtf8(job.input.path), ec);
    if (ec) job.bytes = 0;
  }

  ReturnLargeBuffersToTheSystem();
  pugi::xml_document scheme_document;
  const pugi::xml_node scheme_root = StartScheme(settings, scheme_document, console);
  std::fflush(stdout);

  const unsigned workers = WorkerCount(settings, jobs.size());
  settings.cores_taken = workers >= std::max(1u, std::thread::hardware_concurrency());
  Batch batch(settings, scheme_root, std::move(jobs));
  CatchInterrupt();
  batch.Start();
  // Each worker gets the stack a conversion needs with this scheme (see
  // LargeStack.h); when no thread can be made, this one does the work.
  const size_t stack = StackBytesForNesting(NestingDepth(scheme_root));
  if (RunOnThreads(&WorkerMain, &batch, workers, stack) == 0) batch.Work();
  return batch.Finish();
}

}  // namespace quarvel
