// SPDX-License-Identifier: MIT
// The replacement on Windows: folders of Windows paths, the targets written
// in place, and what a replacement leaves behind.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/failure.h"
#include "base/file_replacement.h"
#include "base/file_handle.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::names_in;
using testing::read_file;
using testing::write_file;

// Runs whole replacements against real files in a scratch folder, then compares contents, folder
// listing, rights and notices with what must be left. Tests that finish a replacement go through
// write_screen; the read-only test calls begin_replacement alone, since the failure must come
// there. What the standard library cannot set up or read back, such as sharing modes, attributes
// and DACLs, is done by direct Win32 calls. Their paths are widened here byte by byte, which is
// right only for ASCII names.
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Does one whole replacement. A failed ASSERT leaves only this helper, before the commit, and the
// calling test goes on to its own checks.
void write_screen(const std::string& path, const std::string& line) {
  Replacement replacement = begin_replacement(path);
  // The line end is added here, so a test that passes "today" expects "today\r\n" in the file.
  const std::string bytes = line + "\r\n";
  ASSERT_EQ(write_handle(replacement.handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
  commit_replacement(replacement, path);
}

TEST(WindowsReplacement, FolderOfWindowsPaths) {
  // The folder loses its final separator except at a root: "C:\" must keep it, because "C:" alone
  // means the current folder of that drive, as the "C:QUOTES.ASC" row expects.
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"QUOTES.ASC", ".", "QUOTES.ASC"},
      {".QUOTES.ASC", ".", ".QUOTES.ASC"},
      {"C:\\BBS\\QUOTES.ASC", "C:\\BBS", "QUOTES.ASC"},
      {"C:/BBS/QUOTES.ASC", "C:/BBS", "QUOTES.ASC"},
      {"BBS/TEXT\\QUOTES.ANS", "BBS/TEXT", "QUOTES.ANS"},
      {"C:QUOTES.ASC", "C:", "QUOTES.ASC"},
      {"C:\\QUOTES.ASC", "C:\\", "QUOTES.ASC"},
      {"\\QUOTES.ASC", "\\", "QUOTES.ASC"},
      {"..\\QUOTES.ASC", "..", "QUOTES.ASC"},
      {"\\\\server\\share\\QUOTES.ASC", "\\\\server\\share", "QUOTES.ASC"},
      {"\\\\server\\share\\BBS\\QUOTES.ASC", "\\\\server\\share\\BBS", "QUOTES.ASC"},
  };
  for (const auto& c : cases) {
    // Names the failing row, which the two comparisons below would not show by themselves.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directory_of(c.path), c.folder);
    EXPECT_EQ(name_in_folder(c.path), c.name);
  }
}

TEST(WindowsReplacement, ReplacesOrCreatesAndLeavesOnlyTheScreen) {
  ScratchDir dir;
  // One target exists and the other does not, so both the replacing and the creating path are run.
  write_file(dir.file("QUOTES.ASC"), "yesterday\r\n");
  write_screen(dir.file("QUOTES.ASC"), "today");
  write_screen(dir.file("QUOTES.ANS"), "new");
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "today\r\n");
  EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), "new\r\n");
  // The whole listing is compared, so a temporary name left beside the screens fails the test too.
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC"}));
}

// A replacement would make a new file of NUL's name, or part the file from
// its other names.
TEST(WindowsReplacement, DevicesAndHardLinksAreWrittenInPlace) {
  ScratchDir dir;
  // NUL keeps nothing to read back; the check is that the write succeeds and the commit does not
  // throw.
  write_screen("NUL", "nowhere");
  // The old text is 28 bytes and the new one 7, so a write in place that did not shorten the file
  // would leave 21 old bytes behind.
  write_file(dir.file("QUOTES.ASC"), "yesterday's longer content\r\n");
  ASSERT_TRUE(CreateHardLinkW(wide(dir.file("LINK.ASC")).c_str(), wide(dir.file("QUOTES.ASC")).c_str(), nullptr));
  write_screen(dir.file("QUOTES.ASC"), "today");
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "today\r\n");
  // The other name shows the new text only if the same file was written. A rename over QUOTES.ASC
  // would have left LINK.ASC with yesterday's.
  EXPECT_EQ(read_file(dir.file("LINK.ASC")), "today\r\n");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"LINK.ASC", "QUOTES.ASC"}));
  // Writing these in place is the expected course, so it is done without a notice.
  EXPECT_TRUE(take_notices().empty());
}

TEST(WindowsReplacement, ReadOnlyScreenFailsAsAPlainOpen) {
  ScratchDir dir;
  write_file(dir.file("QUOTES.ASC"), "yesterday\r\n");
  ASSERT_TRUE(SetFileAttributesW(wide(dir.file("QUOTES.ASC")).c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    // The failure must come at the beginning, before any byte is written.
    begin_replacement(dir.file("QUOTES.ASC"));
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    // The reason must be the system's own words for a denied access, as a plain open for writing
    // would report it.
    EXPECT_EQ(failure.reason, system_reason(ERROR_ACCESS_DENIED));
  }
  // Windows refuses to delete a read-only file, so the attribute is cleared for the folder's
  // removal.
  SetFileAttributesW(wide(dir.file("QUOTES.ASC")).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), "yesterday\r\n");
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ASC"}));
}

// Leftovers of a run killed between the cleared disposition and the rename:
// the next replacement in that folder removes at once those that no one
// holds open. One held open (a live run's) stays, and so do other names.
TEST(WindowsReplacement, UnheldLeftoversGoHeldOnesAndOtherNamesStay) {
  ScratchDir dir;
  // The first three names count as temporaries, the one with the screen's name in front included.
  // The last two do not: one lacks the leading dot, the other has no digits after ".quoxel-".
  for (const char* name : {".quoxel-0000000001", ".quoxel-0000000002", ".QUOTES.ASC.quoxel-7", "quoxel-0000000003",
                           ".quoxel-old-quoxel.dat"}) {
    write_file(dir.file(name), "left over");
  }
  // A folder stays even under a temporary's name, since the sweep passes over directories.
  std::filesystem::create_directory(dir.file(".quoxel-0000000004"));
  // This handle shares reading, writing and deleting, so it does not itself forbid a removal. The
  // file stays because the sweep opens it with no sharing, which fails while another handle is
  // open.
  const HANDLE held = CreateFileW(wide(dir.file(".quoxel-0000000002")).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  write_screen(dir.file("QUOTES.ASC"), "today");
  // Closed only after the replacement, so the file was held throughout the sweep.
  CloseHandle(held);
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{".quoxel-0000000002", ".quoxel-0000000004",
                                                          ".quoxel-old-quoxel.dat", "QUOTES.ASC", "quoxel-0000000003"}));
}

// The account's SID as text, or empty when a call fails. An empty one makes the descriptor string
// in the rights test malformed, and its ASSERT stops there.
std::wstring this_account_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  unsigned char buffer[256];
  DWORD size = 0;
  std::wstring text;
  LPWSTR sid = nullptr;
  // The SID that TOKEN_USER points to lies in the same buffer, so it is turned into text while the
  // buffer lives.
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

// The file's DACL as SDDL text, so that two states can be compared as strings. The words in
// brackets stand for a failure and match no real SDDL.
std::wstring rights_of(const std::string& path) {
  // READ_CONTROL is enough to read the DACL; the file's data is not opened.
  const HANDLE file = CreateFileW(wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return L"(cannot open)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring text = L"(no rights)";
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                      &descriptor) == ERROR_SUCCESS) {
    LPWSTR sddl = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &sddl, nullptr)) {
      text = sddl;
      LocalFree(sddl);
    }
    // GetSecurityInfo allocates the descriptor, and the caller gives it back with LocalFree.
    LocalFree(descriptor);
  }
  CloseHandle(file);
  return text;
}

// What ReplaceFileW kept, the rename keeps too: who may read the screen
// (its DACL, here one that lets only its owner and the system at it) and
// its attributes. A plain screen's rights the new file has from the start.
TEST(WindowsReplacement, TheNewScreenHasTheOldOnesRightsAndAttributes) {
  ScratchDir dir;
  const std::string screen = dir.file("QUOTES.ASC");
  write_file(screen, "yesterday\r\n");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // "P" protects the DACL from inheritance; each entry allows full access (FA), one to this
  // account and one to the system (SY).
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      (L"D:P(A;;FA;;;" + this_account_sid() + L")(A;;FA;;;SY)").c_str(), SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // dacl points into descriptor, so the descriptor is freed only after SetSecurityInfo has used
  // it.
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  const HANDLE file = CreateFileW(wide(screen).c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The protected flag keeps the scratch folder's inheritable entries out. EXPECT rather than
  // ASSERT lets the handle and the descriptor be released after a failure.
  EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(file);
  LocalFree(descriptor);
  ASSERT_TRUE(SetFileAttributesW(wide(screen).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Taken from the file rather than from the string above, so both sides of the comparison are the
  // system's own wording.
  const std::wstring before = rights_of(screen);
  write_screen(screen, "today");
  EXPECT_EQ(read_file(screen), "today\r\n");
  EXPECT_EQ(rights_of(screen), before);
  const DWORD attributes = GetFileAttributesW(wide(screen).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the hidden test alone, so it is ruled
  // out first.
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"QUOTES.ASC"}));
  // Where the new file cannot hold those rights (wine keeps them as mode
  // bits, which cannot say this DACL), the screen is written in place.
  for (const std::string& notice : take_notices()) {
    EXPECT_NE(notice.find("written in place, as its rights could not be given to a new file"), std::string::npos)
        << notice;
  }
}

}  // namespace
}  // namespace quoxel
