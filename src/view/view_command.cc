// SPDX-License-Identifier: MIT
#include "view/view_command.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/failure.h"
#include "run/terminal.h"
#include "view/ansi_view.h"
#include "view/view_output.h"
#include "version.h"

namespace quoxel {
namespace {

constexpr const char* usage =
    "Usage: quoxel-view FILE\n"
    "Shows a MONO or ANSI screen file as a caller's DOS ANSI driver shows it:\n"
    "code page 437 glyphs, 80 columns, colours and cursor sequences. On a\n"
    "terminal in colour; otherwise as plain UTF-8 text.\n"
    "\n"
    "  --codepage N    the board's DOS code page, for its glyphs (default 437)\n"
    "  -h, --help      show this and exit\n"
    "  -V, --version   show the release and exit\n";

enum class Word { code_page, help, version };

struct OptionName {
  std::string_view name;
  Word word;
  bool takes_value;
};

constexpr OptionName option_names[] = {
    {"--codepage", Word::code_page, true},
    {"-h", Word::help, false},
    {"--help", Word::help, false},
    {"-V", Word::version, false},
    {"--version", Word::version, false},
};

struct Arguments {
  std::string code_page = "437";
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

void say(const std::string& line) { write_view_error("quoxel-view: " + line); }

int usage_error(const std::string& why) {
  say(why);
  say("try quoxel-view --help");
  return 2;
}

void take(const OptionName& option, const std::string& value, Arguments& arguments) {
  switch (option.word) {
    case Word::code_page: arguments.code_page = value; break;
    case Word::help: arguments.help = true; break;
    case Word::version: arguments.version = true; break;
  }
}

// Parses argv into arguments; gives 0, or 2 after saying what is wrong.
// After "--" every word is a file.
int parse(int argc, char** argv, Arguments& arguments) {
  bool files_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (files_only || word == "-" || !word.starts_with('-')) {
      arguments.files.push_back(word);
      continue;
    }
    if (word == "--") {
      files_only = true;
      continue;
    }
    const auto option = std::find_if(std::begin(option_names), std::end(option_names),
                                     [&](const OptionName& o) { return o.name == word; });
    if (option == std::end(option_names)) return usage_error("unknown option " + message_quote(word));
    std::string value;
    if (option->takes_value) {
      if (++i == argc) return usage_error(word + " needs a value");
      value = argv[i];
    }
    take(*option, value, arguments);
  }
  return 0;
}

}  // namespace

int run_view_command(int argc, char** argv) {
  Arguments arguments;
  if (const int status = parse(argc, argv, arguments)) return status;
  try {
    if (arguments.help) {
      write_output(usage);
      return 0;
    }
    if (arguments.version) {
      write_output("quoxel-view " QUOXEL_VERSION "\n");
      return 0;
    }
    if (arguments.files.size() != 1) {
      return usage_error(arguments.files.empty() ? "no file to show" : "one file at a time");
    }
    const std::optional<int> number = code_page_number(arguments.code_page);
    if (!number) return usage_error("--codepage takes a code page's number, not " + message_quote(arguments.code_page));
    const std::array<char32_t, 256> glyphs = code_page_glyphs(board_code_page(*number));
    const std::string& path = arguments.files.front();
    ViewScreen screen;
    const bool cut = feed_file(path, screen);
    show_view(screen, glyphs);
    if (screen.rows_dropped > 0) {
      say(message_quote(path) + ": its first " + std::to_string(screen.rows_dropped) + " rows scrolled beyond the " +
          std::to_string(view_history_rows) + " kept and are not shown");
    }
    if (cut) say(message_quote(path) + ": only its first " + std::to_string(view_input_limit >> 20) + " MiB are shown");
  } catch (const Failure& failure) {
    say(describe(failure));
    return 2;
  }
  return 0;
}

}  // namespace quoxel
