// SPDX-License-Identifier: MIT
// Stands in for schtasks.exe in the package test, as wine's own takes no
// password prompt (/rp). Keeps its arguments, one a line in UTF-8, in
// schtasks-args.txt and a copy of the file named after /xml as
// registered.xml, both in the current folder. Fails (exit 1) for a task
// name that holds "fail", as a refused password would.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  FILE* args = _wfopen(L"schtasks-args.txt", L"wb");
  if (!args) return 3;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    char line[4096];
    if (WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof line, NULL, NULL) <= 0) return 3;
    if (fprintf(args, "%s\n", line) < 0) return 3;
    if (_wcsicmp(argv[i], L"/xml") == 0 && i + 1 < argc && !CopyFileW(argv[i + 1], L"registered.xml", FALSE)) {
      return 4;
    }
    if (wcsstr(argv[i], L"fail")) status = 1;
  }
  return fclose(args) == 0 ? status : 3;
}
