// SPDX-License-Identifier: MIT
// The installer's helper, never installed: the SHA-256 of each file that
// setup installs, as it stands in the install folder, so that setup can
// tell a file it installed from one the sysop changed since
// (scripts/package records each file's hash when it builds the installer).
// One run for all of them: under a loaded machine, or wine, a process is
// not cheap.
//
//   setup-file-hash FOLDER NAMES OUT
//
// NAMES lists the files' names in FOLDER, one a line (CR LF or LF). OUT
// gets an INI file that setup reads with ReadINIStr: a section [hash], and
// in it NAME=HASH (lower-case hex, as sha256sum writes it) for each file
// that is there, NAME=unreadable for one that cannot be read, nothing for
// one that is not there. Exit 0, or 2 when NAMES or OUT fails.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The hash in hex, "unreadable", or "" when the file is not there.
std::string hash_of(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "" : "unreadable";
  }
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  bool ok = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
            CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
  static unsigned char buffer[65536];
  DWORD got = 0;
  while (ok && (ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    ok = CryptHashData(hash, buffer, got, 0);
  }
  unsigned char digest[32];
  DWORD size = sizeof digest;
  ok = ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == sizeof digest;
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  CloseHandle(file);
  if (!ok) return "unreadable";
  std::string hex;
  for (unsigned char byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

// The lines of NAMES, each an ASCII name (setup's own files).
bool read_names(const wchar_t* path, std::vector<std::string>& names) {
  FILE* in = _wfopen(path, L"rb");
  if (!in) return false;
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      if (!line.empty()) names.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) names.push_back(line);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: setup-file-hash FOLDER NAMES OUT\n", stderr);
    return 2;
  }
  std::vector<std::string> names;
  if (!read_names(argv[2], names)) return 2;
  std::string ini = "[hash]\r\n";
  for (const std::string& name : names) {
    const std::wstring path = std::wstring(argv[1]) + L"\\" + std::wstring(name.begin(), name.end());
    const std::string hash = hash_of(path);
    if (!hash.empty()) ini += name + "=" + hash + "\r\n";
  }
  FILE* out = _wfopen(argv[3], L"wb");
  if (!out) return 2;
  const bool written = std::fwrite(ini.data(), 1, ini.size(), out) == ini.size();
  return std::fclose(out) == 0 && written ? 0 : 2;
}
