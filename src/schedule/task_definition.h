// SPDX-License-Identifier: MIT
// The daily run on Windows: Task Scheduler's XML task, filled in for one
// board from the template that ships beside quoxel.exe. A task made with
// "schtasks /create /sc daily" has no working folder and starts in
// C:\Windows\System32, where there is no quoxel.cfg; the XML form has one.
#pragma once

#include <string>
#include <string_view>

namespace quoxel {

struct TaskFields {
  std::string board_folder;  // the task's working folder, a full path (UTF-8)
  std::string account;       // the account the task runs as (UTF-8)
  std::string program;       // the full path of quoxel.exe (UTF-8)
};

// template_text with every @BOARD_FOLDER@, @ACCOUNT@ and @QUOXEL_EXE@
// replaced by its field, escaped as XML character data. Throws Failure when
// a field is empty, holds a control character or bytes that are not UTF-8
// (XML 1.0 carries neither), when a path is longer than the 260 UTF-16
// units the task schema allows (the program's quotes included), when the
// account is the system's own (see is_system_account), or when the
// template lacks one of the three.
std::string fill_task_template(std::string_view template_text, const TaskFields& fields);

// full_path without trailing separators, which a working folder does not
// need; a drive's root keeps its one ("C:\BBS\" -> "C:\BBS", "C:\" stays).
std::string task_folder(std::string_view full_path);

// True for the local system account under its names (SYSTEM with or
// without a domain such as NT AUTHORITY, LocalSystem, S-1-5-18), any case.
// The daily run never runs as it: quoxel writes wherever quoxel.cfg says,
// and whoever may write the board's folder may change quoxel.cfg.
bool is_system_account(std::string_view account);

}  // namespace quoxel
