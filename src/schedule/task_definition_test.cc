// SPDX-License-Identifier: MIT
#include "schedule/task_definition.h"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"

namespace quoxel {
namespace {

// Checks the three steps behind a scheduled task's definition: trimming the board folder,
// recognising the system account and filling the XML template. The cases are tables run in a loop,
// with SCOPED_TRACE naming the row that fails. The template tests start from fields that are
// accepted and change one thing at a time, so a Failure can be put down to that change. kTemplate
// names the folder twice and puts its own quotes around the program.
constexpr char kTemplate[] =
    "<T><D>@BOARD_FOLDER@</D><U>@ACCOUNT@</U><C>\"@QUOXEL_EXE@\"</C><W>@BOARD_FOLDER@</W></T>";

// The values follow the member order of TaskFields: board folder, account, program. They must stay
// acceptable, or the template tests would fail for the wrong reason.
TaskFields plain_fields() { return {"C:\\BBS\\Cedar", "bbs", "C:\\Program Files\\Quoxel\\quoxel.exe"}; }

// A drive root keeps one separator because "C:" alone means the current folder of that drive. A
// UNC share has no such second meaning, so it loses its last one.
TEST(TaskFolder, TrailingSeparatorsGoButARootKeepsItsOne) {
  struct Case {
    const char* name;
    std::string full_path;
    std::string expected;
  } const cases[] = {
      {"plain", "C:\\BBS\\Cedar", "C:\\BBS\\Cedar"},
      {"trailing backslash", "C:\\BBS\\Cedar\\", "C:\\BBS\\Cedar"},
      {"several, either kind", "C:\\BBS\\Cedar\\/\\", "C:\\BBS\\Cedar"},
      {"drive root", "C:\\", "C:\\"},
      {"drive root, doubled", "D:\\\\", "D:\\"},
      {"UNC folder", "\\\\server\\bbs\\cedar\\", "\\\\server\\bbs\\cedar"},
      {"UNC share", "\\\\server\\bbs\\", "\\\\server\\bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(task_folder(c.full_path), c.expected);
  }
}

// S-1-5-18 is the SID of the local system account. SYSTEMS and S-1-5-180 begin with a true name
// and so catch a match by prefix, while LOCAL SERVICE catches a match on the domain alone.
TEST(SystemAccount, EveryNameOfItAndNoOther) {
  struct Case {
    const char* account;
    bool system;
  } const cases[] = {
      {"SYSTEM", true},
      {"system", true},
      {"NT AUTHORITY\\SYSTEM", true},
      {"NT-AUTORIT\xC3\x84T\\SYSTEM", true},  // the German name of the domain
      {"LocalSystem", true},
      {"s-1-5-18", true},
      {"bbs", false},
      {"CEDAR\\bbs", false},
      {"SYSTEMS", false},
      {"NT AUTHORITY\\LOCAL SERVICE", false},
      {"S-1-5-180", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(is_system_account(c.account), c.system);
  }
}

// The folder must change in both of its places. Markup characters in a value become entities,
// while the quotes that belong to the template stay as they are.
TEST(FillTaskTemplate, EveryPlaceIsFilledAndEscaped) {
  TaskFields fields = plain_fields();
  fields.board_folder = "C:\\BBS\\A&B <new>";
  EXPECT_EQ(fill_task_template(kTemplate, fields),
            "<T><D>C:\\BBS\\A&amp;B &lt;new&gt;</D><U>bbs</U><C>\"C:\\Program Files\\Quoxel\\quoxel.exe\"</C>"
            "<W>C:\\BBS\\A&amp;B &lt;new&gt;</W></T>");
}

// The limit is 260 UTF-16 units, and for the program the two quotes count towards it: 258 + 2
// passes, 259 + 2 fails. The malformed bytes are a lead byte with no continuation, a two-byte form
// of "/" (C0 AF) and U+D800 written as three bytes. U+FFFF is well-formed UTF-8 but not a
// character XML 1.0 allows.
TEST(FillTaskTemplate, FieldsTaskSchedulerCannotTakeFail) {
  const std::string long_folder = "C:\\" + std::string(257, 'x');        // 260 units
  const std::string long_program = "C:\\" + std::string(251, 'x') + ".exe";  // 258, 260 quoted
  const std::string clef = "\xF0\x9D\x84\x9E";                               // U+1D11E, two UTF-16 units
  std::string wide_folder = "C:";
  // 129 clefs of four bytes make 518 bytes in all but 260 units, so a limit counted in bytes would
  // refuse this folder. One more clef gives 262.
  for (int i = 0; i < 129; ++i) wide_folder += clef;  // 2 + 258 units
  struct Case {
    const char* name;
    std::string folder;
    std::string account;
    std::string program;
    bool fails;
  } const cases[] = {
      {"folder at the limit", long_folder, "bbs", "C:\\q.exe", false},
      {"folder one past it", long_folder + "x", "bbs", "C:\\q.exe", true},
      {"program at the limit with its quotes", "C:\\BBS", "bbs", long_program, false},
      {"program one past it", "C:\\BBS", "bbs", "C:\\x" + long_program.substr(3), true},
      {"characters beyond the BMP count twice, at the limit", wide_folder, "bbs", "C:\\q.exe", false},
      {"and past it", wide_folder + clef, "bbs", "C:\\q.exe", true},
      {"empty folder", "", "bbs", "C:\\q.exe", true},
      {"empty account", "C:\\BBS", "", "C:\\q.exe", true},
      {"empty program", "C:\\BBS", "bbs", "", true},
      {"a tab", "C:\\BBS\\a\tb", "bbs", "C:\\q.exe", true},
      {"a line end in the account", "C:\\BBS", "bbs\r\n", "C:\\q.exe", true},
      {"a lone UTF-8 lead byte", "C:\\Caf\xC3", "bbs", "C:\\q.exe", true},
      {"an overlong slash", "C:\\\xC0\xAF", "bbs", "C:\\q.exe", true},
      {"a surrogate in UTF-8", "C:\\\xED\xA0\x80", "bbs", "C:\\q.exe", true},
      {"U+FFFF", "C:\\\xEF\xBF\xBF", "bbs", "C:\\q.exe", true},
      {"the system account", "C:\\BBS", "NT AUTHORITY\\SYSTEM", "C:\\q.exe", true},
      {"accented folder and account", "C:\\Caf\xC3\xA9", "Ren\xC3\xA9", "C:\\q.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TaskFields fields{c.folder, c.account, c.program};
    if (c.fails) {
      EXPECT_THROW(fill_task_template(kTemplate, fields), Failure);
    } else {
      EXPECT_NO_THROW(fill_task_template(kTemplate, fields));
    }
  }
}

// Each template lacks one placeholder, in turn the account, the folder and the program. A task
// missing one of them must not be produced silently.
TEST(FillTaskTemplate, ATemplateWithoutAFieldFails) {
  for (const char* broken : {"<W>@BOARD_FOLDER@</W><C>@QUOXEL_EXE@</C>", "<U>@ACCOUNT@</U><C>@QUOXEL_EXE@</C>",
                             "<W>@BOARD_FOLDER@</W><U>@ACCOUNT@</U>"}) {
    SCOPED_TRACE(broken);
    EXPECT_THROW(fill_task_template(broken, plain_fields()), Failure);
  }
}

}  // namespace
}  // namespace quoxel
