// SPDX-License-Identifier: MIT
// The shipped Task Scheduler template, filled in for awkward boards and read
// back by an independent XML parser (xmllint): valid against the task
// schema's rules, and every field given back exactly as it went in.
#include <gtest/gtest.h>

#include <string>

#include "schedule/task_definition.h"
#include "test_support.h"

namespace quoxel {
namespace {

using testing::read_file;
using testing::run_program;
using testing::ScratchDir;
using testing::write_file;

// What the XPath expression gives for the file, as xmllint reads it (it
// ends the string with a line end of its own).
std::string xpath_string(const std::string& xml_path, const std::string& expression) {
  testing::RunResult result = run_program({"xmllint", "--xpath", "string(" + expression + ")", xml_path}, "/", {});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result.out;
}

// The text of the one element named local_name.
std::string element_text(const std::string& xml_path, const std::string& local_name) {
  return xpath_string(xml_path, "//*[local-name()='" + local_name + "']");
}

TEST(TaskTemplate, FilledInForAwkwardBoardsItIsValidAndReadsBackExactly) {
  struct Case {
    const char* name;
    TaskFields fields;
  } const cases[] = {
      {"spaces", {"C:\\BBS\\Cedar Hollow", "bbs", "C:\\Program Files\\Quoxel\\quoxel.exe"}},
      {"ampersand and apostrophe", {"C:\\BBS\\Tom & Jerry's", "CEDAR\\bbs & co", "C:\\Quoxel\\quoxel.exe"}},
      {"markup characters", {"C:\\BBS\\<b>]]>&amp;", "b<s>", "C:\\Q&A\\quoxel.exe"}},
      {"accents and beyond the BMP",
       {"C:\\BBS\\Caf\xC3\xA9 \xF0\x9D\x84\x9E", "Ren\xC3\xA9", "C:\\Quoxel\\quoxel.exe"}},
      {"UNC path", {"\\\\fileserver\\bbs share\\cedar", "bbs", "\\\\fileserver\\tools\\quoxel.exe"}},
      {"drive root", {"D:\\", "bbs", "D:\\quoxel.exe"}},
  };
  const std::string template_text = read_file(QUOXEL_TASK_TEMPLATE);
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("task.xml");
    write_file(path, fill_task_template(template_text, c.fields));
    const testing::RunResult valid =
        run_program({"xmllint", "--noout", "--schema", QUOXEL_TASK_SCHEMA, path}, "/", {});
    EXPECT_EQ(valid.exit_status, 0) << valid.err;
    EXPECT_EQ(element_text(path, "WorkingDirectory"), c.fields.board_folder);
    EXPECT_EQ(element_text(path, "UserId"), c.fields.account);
    EXPECT_EQ(element_text(path, "Command"), "\"" + c.fields.program + "\"");
    EXPECT_NE(element_text(path, "Description").find(c.fields.board_folder), std::string::npos);
  }
}

TEST(TaskTemplate, RunsDailyAtOneMinutePastMidnightForAtMostFiveMinutes) {
  ScratchDir dir;
  const std::string path = dir.file("task.xml");
  write_file(path, fill_task_template(read_file(QUOXEL_TASK_TEMPLATE),
                                      {"C:\\BBS", "bbs", "C:\\Quoxel\\quoxel.exe"}));
  const std::string start = element_text(path, "StartBoundary");
  // Local time (no zone), so that 00:01 stays 00:01 across summer time.
  EXPECT_EQ(start.substr(10), "T00:01:00");
  EXPECT_EQ(element_text(path, "DaysInterval"), "1");
  // The settings' limit, not a trigger's: Settings/ExecutionTimeLimit.
  EXPECT_EQ(xpath_string(path, "//*[local-name()='Settings']/*[local-name()='ExecutionTimeLimit']"), "PT5M");
  EXPECT_EQ(element_text(path, "LogonType"), "Password");
  EXPECT_EQ(element_text(path, "RunLevel"), "LeastPrivilege");
}

}  // namespace
}  // namespace quoxel
