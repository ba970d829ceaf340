// SPDX-License-Identifier: MIT
// The installer's helper, never installed: prints the SHA-256 of one file
// in lower-case hex, as sha256sum does, so that setup can tell a file it
// installed from one the sysop changed since (scripts/package records each
// file's hash when it builds the installer).
//
//   setup-file-hash FILE    exit 0 and the hash; 1 when FILE is not there;
//                           2 when it cannot be read
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

namespace {

int hash_file(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 1 : 2;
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
  if (!ok) return 2;
  std::string hex;
  for (unsigned char byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return std::fputs(hex.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: setup-file-hash FILE\n", stderr);
    return 2;
  }
  return hash_file(argv[1]);
}
