// SPDX-License-Identifier: MIT
// The floors of the source tree: a folder includes its own headers and those
// of the floors below it, never those above. The shared ground floor
// includes nothing of the project; the board's reading and the schedule
// stand on it; the screens on the reading; the run and the companions on
// top, where a program may use another's pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quoxel {
namespace {

struct Floor {
  const char* folder;  // under src/
  int level;           // 0 is the ground floor
};

constexpr Floor floors[] = {
    {"base", 0},      // failures, notices, file handles and replacement, code pages, dates, platform paths
    {"input", 1},     // the board's reading: lines, configuration, quote file, draw
    {"schedule", 1},  // the Windows task's definition
    {"screens", 2},   // the screens' content and writers
    {"run", 3},       // quoxel itself
    {"check", 3},     // quoxel-check
    {"import", 3},    // quoxel-import
    {"view", 3},      // quoxel-view
};
constexpr int top_level = 3;

// The floor of a folder under src/, or -1 for one not in the table.
int level_of(const std::string& folder) {
  for (const Floor& floor : floors) {
    if (folder == floor.folder) return floor.level;
  }
  return -1;
}

// One line for each include in sources (a path under src/ and its text)
// that runs up a floor, or across one below the top. Includes without a
// folder (the generated version header) are not the tree's.
std::vector<std::string> upward_includes(const std::map<std::string, std::string>& sources) {
  std::vector<std::string> found;
  for (const auto& [path, text] : sources) {
    const std::string from = path.substr(0, path.find('/'));
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      ++number;
      if (line.rfind("#include \"", 0) != 0) continue;
      const std::string named = line.substr(10, line.find('"', 10) - 10);
      const std::size_t slash = named.find('/');
      if (slash == std::string::npos) continue;
      const std::string to = named.substr(0, slash);
      if (to == from) continue;
      const int from_level = level_of(from);
      const int to_level = level_of(to);
      const bool allowed = from_level >= 0 && to_level >= 0 &&
                           (to_level < from_level || (to_level == top_level && from_level == top_level));
      if (!allowed) found.push_back("src/" + path + ":" + std::to_string(number) + " includes " + named);
    }
  }
  return found;
}

std::map<std::string, std::string> source_tree(const std::filesystem::path& src) {
  std::map<std::string, std::string> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cc" && extension != ".inc" && extension != ".in") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    sources[std::filesystem::relative(entry.path(), src).generic_string()] = text.str();
  }
  return sources;
}

TEST(Floors, EveryFolderOfTheTreeHasAFloor) {
  for (const auto& entry : std::filesystem::directory_iterator(QUOXEL_SOURCE_DIR "/src")) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    EXPECT_GE(level_of(folder), 0) << "src/" << folder << " has no floor in the table";
  }
}

TEST(Floors, NoIncludeRunsUpAFloor) {
  const std::map<std::string, std::string> sources = source_tree(QUOXEL_SOURCE_DIR "/src");
  ASSERT_GT(sources.size(), 50u) << "the tree was not found";
  for (const std::string& include : upward_includes(sources)) ADD_FAILURE() << include;
}

// The check itself, on a small tree: what it must flag and what it must let be.
TEST(Floors, TheCheckFlagsUpwardAndSidewaysIncludesOnly) {
  const struct {
    const char* name;
    const char* path;
    const char* text;
    bool flagged;
  } cases[] = {
      {"the ground floor reads a board", "base/a.cc", "#include \"input/text_file.h\"\n", true},
      {"the reading uses a screen", "input/a.h", "#include \"screens/date_line.h\"\n", true},
      {"the reading uses the console", "input/a.cc", "#include \"run/terminal.h\"\n", true},
      {"a sideways step below the top", "schedule/a.cc", "#include \"input/config.h\"\n", true},
      {"a folder with no floor", "extra/a.cc", "#include \"base/failure.h\"\n", true},
      {"down a floor", "screens/a.cc", "#include \"input/text_file.h\"\n", false},
      {"down to the ground", "input/a.cc", "#include \"base/failure.h\"\n", false},
      {"its own folder", "base/a.cc", "#include \"base/failure.h\"\n", false},
      {"a companion uses the console", "view/a.cc", "#include \"run/terminal.h\"\n", false},
      {"the generated version", "base/a.cc", "#include \"version.h\"\n", false},
      {"a system header", "base/a.cc", "#include <sys/stat.h>\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upward_includes({{c.path, std::string("// SPDX-License-Identifier: MIT\n") + c.text}}).size(),
              c.flagged ? 1u : 0u);
  }
}

}  // namespace
}  // namespace quoxel
