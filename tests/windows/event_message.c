// SPDX-License-Identifier: MIT
// What Event Viewer shows for an event, found the way it finds it: the
// event message file registered for the source in the Application log,
// loaded as data, and the event's message there with the event's one
// string put in. Wine has no event log to show, so the package test runs
// this after setup registered the source.
//
//   event_message SOURCE ID TEXT
//
// Prints the message text (UTF-8) and exits 0; exits 1 with the step that
// failed: no registration, no such file, no such message.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int fail(const char* step, DWORD error) {
  fprintf(stderr, "event_message: %s (error %lu)\n", step, (unsigned long)error);
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fputs("usage: event_message SOURCE ID TEXT\n", stderr);
    return 2;
  }
  wchar_t key[512];
  swprintf(key, sizeof key / sizeof key[0], L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%ls", argv[1]);
  // RRF_RT_REG_SZ takes a REG_EXPAND_SZ too, and expands it.
  wchar_t file[MAX_PATH];
  DWORD size = sizeof file;
  LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, key, L"EventMessageFile", RRF_RT_REG_SZ,
                                NULL, file, &size);
  if (status != ERROR_SUCCESS) return fail("the source has no EventMessageFile", (DWORD)status);
  HMODULE module = LoadLibraryExW(file, NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == NULL) return fail("the event message file does not load", GetLastError());
  const DWORD id = (DWORD)wcstoul(argv[2], NULL, 10);
  DWORD_PTR arguments[] = {(DWORD_PTR)argv[3]};
  wchar_t* text = NULL;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                          FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                      module, id, 0, (wchar_t*)&text, 0, (va_list*)arguments);
  if (length == 0) return fail("the event message file has no such message", GetLastError());
  char utf8[65536];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, utf8, sizeof utf8, NULL, NULL);
  fwrite(utf8, 1, (size_t)(bytes > 0 ? bytes : 0), stdout);
  LocalFree(text);
  FreeLibrary(module);
  return 0;
}
