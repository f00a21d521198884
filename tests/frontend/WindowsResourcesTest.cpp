// The Windows program's resources, read the way Windows reads them: the
// version resource that Explorer shows (it must carry the project version
// that the help text prints), and the application manifest.
#ifdef _WIN32

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "frontend/Version.h"
#include "support/RunBinary.h"

namespace quarvel {
namespace {

std::wstring Wide(const std::string& s) { return test::WideText(s); }

class WindowsResources : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring exe = Wide(QUARVEL_BINARY);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "quarvel.exe has no version resource";
    info_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info_.data()));
  }

  // A string of the US English, Unicode block, or "" when it is missing.
  std::string Value(const char* name) {
    void* text = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + Wide(name);
    if (!VerQueryValueW(info_.data(), key.c_str(), &text, &length) || length == 0) return "";
    std::string narrow;
    for (const wchar_t* c = static_cast<const wchar_t*>(text); *c; ++c) narrow += static_cast<char>(*c);
    return narrow;
  }

  std::vector<char> info_;
};

TEST_F(WindowsResources, VersionResourceNamesTheProgramAndItsVersion) {
  EXPECT_EQ(Value("ProductName"), "Quarvel");
  EXPECT_EQ(Value("ProductVersion"), QUARVEL_VERSION);
  EXPECT_EQ(Value("FileVersion"), QUARVEL_VERSION);
  EXPECT_EQ(Value("OriginalFilename"), "quarvel.exe");
  EXPECT_NE(Value("FileDescription").find("XOM"), std::string::npos) << Value("FileDescription");
  const std::string copyright = Value("LegalCopyright");
  EXPECT_EQ(copyright.rfind("Copyright (c) ", 0), 0u) << copyright;
  EXPECT_NE(copyright.find("the Quarvel authors"), std::string::npos) << copyright;

  // The numeric version (what "File version" shows) is the same one.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // major.minor.patch; a version written with two numbers has patch 0.
  const std::string numeric = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  std::string version = QUARVEL_VERSION;
  if (version.find('.') == version.rfind('.')) version += ".0";
  EXPECT_EQ(numeric, version);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(WindowsManifest, AsksForUtf8LongPathsAndNoElevation) {
  HMODULE exe = LoadLibraryExW(Wide(QUARVEL_BINARY).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  // Windows reads a program's own manifest from RT_MANIFEST, id 1.
  HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "quarvel.exe has no manifest with id 1";
  const char* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
  const std::string manifest(data, SizeofResource(exe, found));
  FreeLibrary(exe);

  for (const char* wanted : {
           ">UTF-8</activeCodePage>",
           ">true</longPathAware>",
           "level=\"asInvoker\"",
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
       })
    EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted << " missing from\n" << manifest;
}

}  // namespace
}  // namespace quarvel

#endif  // _WIN32
