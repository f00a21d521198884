// Runs the built quarvel program in a directory and captures what it prints
// and its exit code.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace quarvel::test {

struct ProcessResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string SlurpFile(const std::string& path) {
  std::ifstream f(PathFromUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

#ifdef _WIN32

inline std::wstring WideText(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// One parameter of a command line as the C run-time splits it again: quoted,
// with backslashes doubled where a quote follows them.
inline std::wstring QuoteParameter(const std::wstring& arg) {
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  return q + L"\"";
}

// A file handle the child inherits as its standard output or error.
inline HANDLE InheritableFile(const std::string& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(WideText(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts `binary` with `args` in `work_dir`, its output going to the capture
// files; the caller waits for it and closes the handle.
inline HANDLE StartBinary(const std::string& binary, const std::string& work_dir, const std::vector<std::string>& args,
                          const std::string& out_path, const std::string& err_path) {
  std::wstring command = QuoteParameter(WideText(binary));
  for (const std::string& a : args) command += L" " + QuoteParameter(WideText(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableFile("NUL", false);
  startup.hStdOutput = InheritableFile(out_path, true);
  startup.hStdError = InheritableFile(err_path, true);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(WideText(binary).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      WideText(work_dir).c_str(), &startup, &process);
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Runs `binary` with `args` in `work_dir`; stdout and stderr go to files
// beside the directory's contents-to-be-checked (in `capture_dir`).
inline ProcessResult RunBinaryIn(const std::string& binary, const std::string& work_dir,
                                 const std::vector<std::string>& args, const std::string& capture_dir) {
  const std::string out_path = capture_dir + "/stdout.txt";
  const std::string err_path = capture_dir + "/stderr.txt";
  ProcessResult r;
  if (HANDLE process = StartBinary(binary, work_dir, args, out_path, err_path)) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) r.exit_code = static_cast<int>(code);
    CloseHandle(process);
  }
  r.out = SlurpFile(out_path);
  r.err = SlurpFile(err_path);
  return r;
}

#else

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs `binary` with `args` in `work_dir`; stdout and stderr go to files
// beside the directory's contents-to-be-checked (in `capture_dir`). When
// QUARVEL_TEST_WRAPPER names a program, the binary is started through it
// (the wrapper gets the binary and its arguments): `make test-memcheck`
// starts every run of the program under valgrind this way.
inline ProcessResult RunBinaryIn(const std::string& binary, const std::string& work_dir,
                                 const std::vector<std::string>& args, const std::string& capture_dir) {
  std::string out_path = capture_dir + "/stdout.txt";
  std::string err_path = capture_dir + "/stderr.txt";
  std::string cmd = "cd " + ShellQuote(work_dir) + " && ";
  if (const char* wrapper = std::getenv("QUARVEL_TEST_WRAPPER"); wrapper && *wrapper)
    cmd += ShellQuote(wrapper) + " ";
  cmd += ShellQuote(binary);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " >" + ShellQuote(out_path) + " 2>" + ShellQuote(err_path) + " </dev/null";
  int status = std::system(cmd.c_str());
  ProcessResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = SlurpFile(out_path);
  r.err = SlurpFile(err_path);
  return r;
}

#endif

}  // namespace quarvel::test
