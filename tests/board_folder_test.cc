// SPDX-License-Identifier: MIT
// The built program in a real board's folder: run by a scheduler at the same
// minute every day, shared by the sysop's account and the host's, killed at
// any moment, and fed whatever its files are linked to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "expected_screens.h"
#include "test_support.h"

extern char** environ;

namespace quoxel {
namespace {

using testing::ScratchDir;
using testing::read_file;
using testing::same_bytes;
using testing::write_file;

// Who is who in a shared board folder.
constexpr int sysop = 2001;
constexpr int bbs_group = 2002;
constexpr int host = 2003;
constexpr int caller_reader = 2004;

const std::string old_mono = "yesterday's mono";
const std::string old_ansi = "yesterday's ansi";

std::string mono_now() { return testing::expected_mono_screen(testing::cedar_hollow()); }
std::string ansi_now() { return testing::expected_ansi_screen(testing::cedar_hollow()); }

void cedar_board(const ScratchDir& dir, const std::string& mono_path = "QUOTES.ASC") {
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\n" + mono_path + "\r\nQUOTES.ANS\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
}

struct stat stat_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ADD_FAILURE() << "no " << path;
  return info;
}

std::string attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

bool as_root() { return ::geteuid() == 0; }

bool have_program(const std::string& name) {
  return testing::run_program({"sh", "-c", "command -v \"$0\"", name}, "/", {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"})
             .exit_status == 0;
}

int draw_on(const std::string& dir, const std::string& timestamp) {
  const testing::RunResult run =
      testing::run_program(testing::quoxel_command(), dir, testing::frozen_clock_env(timestamp));
  const std::size_t at = run.out.find("Current Quote # ");
  if (run.exit_status != 0 || at == std::string::npos) {
    ADD_FAILURE() << run.err;
    return -1;
  }
  return std::stoi(run.out.substr(at + 16));
}

// A systemd timer or cron starts the run at the same minute every day.
TEST(BoardFolder, TheSameMinuteOnThirtyDaysDrawsManyQuotes) {
  ScratchDir dir;
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\nQUOTES.ASC\r\nQUOTES.ANS\r\n365\r\n");
  std::string quotes;
  for (int n = 1; n <= 365; ++n) quotes += std::to_string(n) + ":\r\nsaying " + std::to_string(n) + "\r\n-\r\n";
  write_file(dir.file("quoxel.dat"), quotes);
  std::set<int> drawn;
  for (int day = 1; day <= 30; ++day) {
    char timestamp[32];
    std::snprintf(timestamp, sizeof timestamp, "2026-04-%02d 00:01:00", day);
    drawn.insert(draw_on(dir.path, timestamp));
  }
  EXPECT_GE(drawn.size(), 25u);
  // The same instant still gives the same draw.
  EXPECT_EQ(draw_on(dir.path, "2026-04-07 00:01:00.25"), draw_on(dir.path, "2026-04-07 00:01:00.25"));
}

// The sysop's account runs quoxel, the host reads the screens. What the
// host may read must survive the run, whoever runs it.
TEST(BoardFolder, AReplacedScreenKeepsWhoMayReadIt) {
  if (!as_root()) GTEST_SKIP() << "needs root to make the second user's files";
  struct Case {
    const char* name;
    bool by_sysop;      // otherwise root runs it, and the file is replaced
    bool in_place;      // the file keeps its inode
  } const cases[] = {
      {"run by the sysop, who may not give the file away", true, true},
      {"run by root, which replaces it whole", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    cedar_board(dir);
    ::chown(dir.path.c_str(), sysop, bbs_group);
    ::chmod(dir.path.c_str(), 02775);
    for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) {
      const std::string path = dir.file(name);
      write_file(path, old_mono);
      ::chown(path.c_str(), host, bbs_group);
      ::chmod(path.c_str(), 0664);
      const testing::RunResult acl = testing::run_program(
          {"setfacl", "-m", "u:" + std::to_string(caller_reader) + ":r", path}, dir.path, testing::frozen_clock_env());
      ASSERT_EQ(acl.exit_status, 0) << acl.err;
      ASSERT_EQ(::setxattr(path.c_str(), "user.board", "cedar", 5, 0), 0) << "user attributes on this file system";
    }
    const struct stat before[] = {stat_of(dir.file("QUOTES.ASC")), stat_of(dir.file("QUOTES.ANS"))};
    const std::string acl_before = attribute(dir.file("QUOTES.ASC"), "system.posix_acl_access");
    ASSERT_FALSE(acl_before.empty());

    const std::vector<std::string> argv = c.by_sysop ? testing::as_user(sysop, sysop, {bbs_group}, testing::quoxel_command())
                                                      : testing::quoxel_command();
    const testing::RunResult run = testing::run_program(
        argv, dir.path, c.by_sysop ? testing::without_preload(testing::frozen_clock_env()) : testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
    EXPECT_TRUE(same_bytes(ansi_now(), read_file(dir.file("QUOTES.ANS"))));
    for (int i = 0; i < 2; ++i) {
      const std::string name = i == 0 ? "QUOTES.ASC" : "QUOTES.ANS";
      SCOPED_TRACE(name);
      const struct stat after = stat_of(dir.file(name));
      EXPECT_EQ(after.st_uid, static_cast<uid_t>(host));
      EXPECT_EQ(after.st_gid, static_cast<gid_t>(bbs_group));
      EXPECT_EQ(after.st_mode & 07777, before[i].st_mode & 07777);
      EXPECT_EQ(after.st_ino == before[i].st_ino, c.in_place);
      EXPECT_EQ(attribute(dir.file(name), "system.posix_acl_access"), acl_before);
      EXPECT_EQ(attribute(dir.file(name), "user.board"), "cedar");
    }
    // Written in place: one line says so for each screen, and only then.
    const bool noticed = run.err.find("QUOTES.ASC: written in place") != std::string::npos &&
                         run.err.find("QUOTES.ANS: written in place") != std::string::npos;
    EXPECT_EQ(noticed, c.in_place) << run.err;
    EXPECT_EQ(testing::names_in(dir.path),
              (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
  }
}

// Unmounts at scope end what it mounted.
struct BindMount {
  std::string target;
  bool mounted = false;
  BindMount(const std::string& source, const std::string& where) : target(where) {
    mounted = ::mount(source.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted) ::umount2(target.c_str(), MNT_DETACH);
  }
};

// Where a plain open for writing works, so must the run: these once failed
// every day with the old screen kept.
TEST(BoardFolder, ScreensThatAPlainOpenMayWriteAreWritten) {
  const std::string long_name = std::string(246, 'S') + ".ASC";  // 250 bytes
  {
    SCOPED_TRACE("a name of 250 bytes");
    ScratchDir dir;
    cedar_board(dir, long_name);
    write_file(dir.file(long_name), old_mono);
    const testing::RunResult run =
        testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file(long_name))));
    EXPECT_EQ(testing::names_in(dir.path),
              (std::vector<std::string>{"QUOTES.ANS", long_name, "quoxel.cfg", "quoxel.dat"}));
  }
  if (!as_root()) GTEST_SKIP() << "the sticky folder and the bind mount need root";
  {
    SCOPED_TRACE("another user's screen in a sticky folder");
    ScratchDir dir;
    cedar_board(dir);
    ::chmod(dir.path.c_str(), 01777);
    for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) {
      write_file(dir.file(name), old_mono);
      ::chown(dir.file(name).c_str(), host, host);
      ::chmod(dir.file(name).c_str(), 0666);
    }
    const testing::RunResult run =
        testing::run_program(testing::as_user(sysop, sysop, {}, testing::quoxel_command()), dir.path,
                             testing::without_preload(testing::frozen_clock_env()));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
    EXPECT_EQ(stat_of(dir.file("QUOTES.ASC")).st_uid, static_cast<uid_t>(host));
    EXPECT_NE(run.err.find("QUOTES.ASC: written in place"), std::string::npos) << run.err;
    EXPECT_EQ(testing::names_in(dir.path),
              (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
  }
  {
    SCOPED_TRACE("a screen that is a bind mount, as in a container volume");
    ScratchDir dir;
    ScratchDir volume;
    cedar_board(dir);
    write_file(dir.file("QUOTES.ASC"), "");
    write_file(volume.file("mono"), old_mono);
    const BindMount mount(volume.file("mono"), dir.file("QUOTES.ASC"));
    if (!mount.mounted) GTEST_SKIP() << "the kernel refused a bind mount here: " << std::strerror(errno);
    const testing::RunResult run =
        testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(mono_now(), read_file(volume.file("mono"))));
    EXPECT_NE(run.err.find("QUOTES.ASC: written in place"), std::string::npos) << run.err;
    EXPECT_EQ(testing::names_in(dir.path),
              (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
  }
}

// The environment of a run with the fault library preloaded as well, so
// that the file system seems to have no O_TMPFILE (named temporary files)
// or no locks (flock refused).
std::vector<std::string> with_faults(std::vector<std::string> env, const std::vector<std::string>& faults) {
  for (std::string& entry : env) {
    if (entry.starts_with("LD_PRELOAD=")) {
      entry = std::string("LD_PRELOAD=") + QUOXEL_FAULT_SHIM + ":" + entry.substr(11);
    }
  }
  env.insert(env.end(), faults.begin(), faults.end());
  return env;
}

const std::vector<std::string> no_tmpfile = {"QUOXEL_FAULT_NO_TMPFILE=1"};
const std::vector<std::string> no_locks = {"QUOXEL_FAULT=flock:1:EIO"};

// The fixed name the running account gives its first temporary file while
// it holds the folder's lock: ".quoxel-", the account in ten digits, slot 0.
std::string own_fixed_name(unsigned account) {
  char name[32];
  std::snprintf(name, sizeof name, ".quoxel-%010u0", account);
  return name;
}

// quoxel started through sh with umask set first, the preloads given to
// quoxel alone (the fault library never goes to a program of the machine's).
testing::RunResult run_under_umask(const std::string& dir, const char* mask, const std::vector<std::string>& faults) {
  std::string preload;
  for (const std::string& entry : with_faults(testing::frozen_clock_env(), faults)) {
    if (entry.starts_with("LD_PRELOAD=")) preload = entry;
  }
  std::vector<std::string> env = testing::without_preload(testing::frozen_clock_env());
  env.insert(env.end(), faults.begin(), faults.end());
  return testing::run_program(
      {"sh", "-c", std::string("umask ") + mask + "; exec \"$@\"", "sh", "env", preload,
       testing::quoxel_command().front()},
      dir, env);
}

// A screen made new (none was there) gets what a plain open would give it:
// 0666 less the umask, never a narrower mode of the temporary file's own.
TEST(BoardFolder, ANewScreenGetsTheModeAPlainOpenWouldGive) {
  const struct {
    const char* mask;
    mode_t mode;
  } cases[] = {{"022", 0644}, {"027", 0640}, {"002", 0664}, {"077", 0600}};
  for (const bool named : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporary file, umask " + c.mask);
      ScratchDir dir;
      cedar_board(dir);
      const testing::RunResult run = run_under_umask(dir.path, c.mask, named ? no_tmpfile : std::vector<std::string>{});
      ASSERT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
      for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) EXPECT_EQ(stat_of(dir.file(name)).st_mode & 07777, c.mode);
    }
  }
}

// A folder with a default ACL gives every new file entries of its own; the
// replaced screen must have the old screen's ACL instead, or none where the
// old one had none.
TEST(BoardFolder, AReplacedScreenHasTheOldACLNotTheFoldersDefault) {
  if (!have_program("setfacl")) GTEST_SKIP() << "setfacl is not installed";
  const struct {
    const char* name;
    const char* old_acl;  // given to the old screen with setfacl -m, or nullptr
  } cases[] = {
      {"an old screen without an ACL", nullptr},
      {"an old screen with its own ACL", "u:2005:r,m::r"},
  };
  for (const bool named : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary file" : ", unnamed temporary file"));
      ScratchDir dir;
      cedar_board(dir);
      const testing::RunResult folder_acl = testing::run_program(
          {"setfacl", "-d", "-m", "u:" + std::to_string(caller_reader) + ":rw,g::rw,o::r", dir.path}, dir.path,
          testing::frozen_clock_env());
      if (folder_acl.exit_status != 0) GTEST_SKIP() << "no ACLs on this file system: " << folder_acl.err;
      for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) {
        const std::string path = dir.file(name);
        write_file(path, old_mono);
        // The old screens predate the default: none inherited.
        testing::run_program({"setfacl", "-b", path}, dir.path, testing::frozen_clock_env());
        ::chmod(path.c_str(), 0640);
        if (c.old_acl) {
          const testing::RunResult acl =
              testing::run_program({"setfacl", "-m", c.old_acl, path}, dir.path, testing::frozen_clock_env());
          ASSERT_EQ(acl.exit_status, 0) << acl.err;
        }
      }
      const std::string acl_before = attribute(dir.file("QUOTES.ASC"), "system.posix_acl_access");
      const mode_t mode_before = stat_of(dir.file("QUOTES.ASC")).st_mode & 07777;
      ASSERT_EQ(acl_before.empty(), c.old_acl == nullptr);
      const testing::RunResult run = testing::run_program(
          testing::quoxel_command(), dir.path,
          named ? with_faults(testing::frozen_clock_env(), no_tmpfile) : testing::frozen_clock_env());
      ASSERT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(run.err.empty()) << run.err;
      for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(attribute(dir.file(name), "system.posix_acl_access"), acl_before);
        EXPECT_EQ(stat_of(dir.file(name)).st_mode & 07777, mode_before);
      }
      EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
    }
  }
}

// The sysop's account may write the screens but not their folder: each is
// written in place, one notice for each says so with the name quoted (a
// name's escape or line feed must neither reach the terminal nor split the
// line), and the run exits 0.
TEST(BoardFolder, AFolderThatTakesNoNewFileIsWrittenInPlaceWithANotice) {
  if (!as_root()) GTEST_SKIP() << "needs root to run as a user who may not write the folder";
  ScratchDir dir;
  const std::string mono_name = "Q\x1b]0;owned\x07.ASC";
  const std::string ansi_name = "Q\nS.ANS";
  write_file(dir.file("quoxel.cfg"), "Cedar Hollow Exchange\r\n\r\n" + mono_name + "\r\n" + ansi_name + "\r\n1\r\n");
  write_file(dir.file("quoxel.dat"), "1:\r\nSlow water\r\nstill fills the well.\r\n");
  ::chmod(dir.path.c_str(), 0755);
  for (const std::string& name : {mono_name, ansi_name}) {
    write_file(dir.file(name), old_mono + std::string(3000, '.'));
    ::chmod(dir.file(name).c_str(), 0666);
  }
  const ino_t inode = stat_of(dir.file(mono_name)).st_ino;
  const testing::RunResult run = testing::run_program(testing::as_user(65534, 65534, {}, testing::quoxel_command()),
                                                      dir.path, testing::without_preload(testing::frozen_clock_env()));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file(mono_name))));
  EXPECT_TRUE(same_bytes(ansi_now(), read_file(dir.file(ansi_name))));
  EXPECT_EQ(stat_of(dir.file(mono_name)).st_ino, inode);
  EXPECT_EQ(run.err,
            "quoxel: 'Q\\x1B]0;owned\\x07.ASC': written in place, as its folder takes no new file (Permission denied)\n"
            "quoxel: 'Q\\x0AS.ANS': written in place, as its folder takes no new file (Permission denied)\n");
}

// Opens the folders of relative, a path inside root, one at a time, as a
// path this long cannot be opened whole from outside it; creates them with
// make. The last folder's handle, or -1.
int open_deep(const std::string& root, const std::string& relative, bool make) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t at = 0; fd >= 0;) {
    const std::size_t slash = relative.find('/', at);
    if (slash == std::string::npos) break;
    const std::string part = relative.substr(at, slash - at);
    if (make) ::mkdirat(fd, part.c_str(), 0755);
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    at = slash + 1;
  }
  return fd;
}

// A path of size bytes that ends in name, through folders of up to 200
// bytes each.
std::string deep_path(std::size_t size, const std::string& name) {
  std::string path;
  while (path.size() + name.size() < size) {
    const std::size_t room = size - name.size() - path.size() - 1;  // less this folder's slash
    const std::size_t part = room > 200 ? (room - 200 > 1 ? 200 : 198) : room;
    path += std::string(part, 'd') + "/";
  }
  return path + name;
}

std::string read_deep(const std::string& root, const std::string& relative) {
  const int folder = open_deep(root, relative, false);
  const int fd = folder < 0 ? -1 : ::openat(folder, relative.substr(relative.rfind('/') + 1).c_str(), O_RDONLY);
  std::string bytes;
  char chunk[4096];
  for (ssize_t got; fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  if (fd >= 0) ::close(fd);
  if (folder >= 0) ::close(folder);
  return bytes;
}

// Every path up to PATH_MAX less its NUL that a plain open may write: the
// temporary file's name is made in the folder, never as a longer path.
TEST(BoardFolder, ScreenPathsUpToTheLongestAPlainOpenTakesAreWritten) {
  for (const std::size_t size : {4079, 4085, 4095}) {
    for (const bool exists : {true, false}) {
      SCOPED_TRACE(std::to_string(size) + (exists ? " bytes, replacing a screen" : " bytes, a new screen"));
      ScratchDir dir;
      const std::string mono = deep_path(size, "QUOTES.ASC");
      ASSERT_EQ(mono.size(), size);
      cedar_board(dir, mono);
      const int folder = open_deep(dir.path, mono, true);
      ASSERT_GE(folder, 0);
      if (exists) {
        const int fd = ::openat(folder, "QUOTES.ASC", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, old_mono.data(), old_mono.size()), static_cast<ssize_t>(old_mono.size()));
        ::close(fd);
      }
      ::close(folder);
      const testing::RunResult run =
          testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
      EXPECT_EQ(run.exit_status, 0) << run.err;
      EXPECT_TRUE(same_bytes(mono_now(), read_deep(dir.path, mono)));
      EXPECT_TRUE(same_bytes(ansi_now(), read_file(dir.file("QUOTES.ANS"))));
    }
  }
}

pid_t start_quiet(std::vector<std::string> argv, const std::string& dir, std::vector<std::string> env) {
  testing::prepare_launch(argv, env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args = testing::exec_words(argv);
  std::vector<char*> envp = testing::exec_words(env);
  pid_t child = 0;
  if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data()) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

void set_age(const std::string& path, long seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// SIGKILL cannot be caught: whatever it leaves, the next run removes at
// once, with and without O_TMPFILE (where the temporary file has a name for
// the whole write).
TEST(BoardFolder, KilledRunsLeaveNoTemporaryFileBehind) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  const std::vector<std::string> expected = {"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"};
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary files" : "unnamed temporary files");
    ScratchDir dir;
    cedar_board(dir);
    write_file(dir.file("QUOTES.ASC"), old_mono);
    write_file(dir.file("QUOTES.ANS"), old_ansi);
    const std::vector<std::string> env =
        named ? with_faults(testing::frozen_clock_env(), no_tmpfile) : testing::frozen_clock_env();
    int left = 0;
    for (int run = 0; run < 40; ++run) {
      const pid_t child = start_quiet(testing::quoxel_command(), dir.path, env);
      ASSERT_GT(child, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      testing::forget_clock_memory(child);
      for (const char* name : {"QUOTES.ASC", "QUOTES.ANS"}) {
        const std::string now = read_file(dir.file(name));
        ASSERT_TRUE(now == old_mono || now == old_ansi || now == mono_now() || now == ansi_now())
            << name << " is neither whole old nor whole new after a kill";
      }
      for (const std::string& name : testing::names_in(dir.path)) {
        if (name.starts_with(".")) {
          ++left;
          EXPECT_EQ(name, own_fixed_name(::geteuid())) << "a killed run's temporary under another name";
        }
      }
      // Whatever the kill left, the next run removes it: no run is under
      // way, and the folder's lock tells so.
      if (run % 4 == 3) {
        const testing::RunResult next = testing::run_program(testing::quoxel_command(), dir.path, env);
        EXPECT_EQ(next.exit_status, 0) << next.err;
        EXPECT_EQ(testing::names_in(dir.path), expected);
      }
    }
    RecordProperty(named ? "leftovers after kills, named" : "leftovers after kills, unnamed", left);

    // The signals that ask a run to end leave nothing at all, at any moment.
    const int endings[] = {SIGINT, SIGTERM, SIGHUP};
    for (int run = 0; run < 30; ++run) {
      const pid_t child = start_quiet(testing::quoxel_command(), dir.path, env);
      ASSERT_GT(child, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
      ::kill(child, endings[run % 3]);
      int status = 0;
      ::waitpid(child, &status, 0);
      testing::forget_clock_memory(child);
      EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == endings[run % 3]);
      EXPECT_EQ(testing::names_in(dir.path), expected);
    }
  }
}

// Which leftovers a run removes: with the folder's lock, this account's
// file under its fixed name at once (its writer is gone), and then any of
// its own an hour old; without the lock, only its own an hour old, since a
// younger one may belong to a run under way. Never another account's file,
// nor one with a second name, nor a name that only looks alike.
TEST(BoardFolder, ARunRemovesOnlyItsOwnAccountsStaleLeftovers) {
  struct Leftover {
    std::string name;
    int owner;  // -1: the running account
    long age_seconds;
    bool removed_with_lock;
    bool removed_without_lock;
  };
  const unsigned me = ::geteuid();
  std::vector<Leftover> leftovers = {
      // Without the lock a fixed name may be a stopped lock holder's, however old.
      {own_fixed_name(me), -1, 2 * 3600, true, false},
      {".quoxel-0123456789", -1, 2 * 3600, true, true},
      {".quoxel-0000000042", -1, 1800, false, false},
      {".QUOTES.ASC.quoxel-48213", -1, 2 * 24 * 3600, true, true},
      {".quoxel-notes", -1, 2 * 24 * 3600, false, false},
      {"keep.quoxel-1", -1, 2 * 24 * 3600, false, false},
  };
  if (as_root()) {
    leftovers.push_back({".QUOTES.ASC.quoxel-77", host, 2 * 24 * 3600, false, false});
    leftovers.push_back({own_fixed_name(host), host, 2 * 24 * 3600, false, false});
    leftovers.push_back({".quoxel-7777777777", host, 2 * 24 * 3600, false, false});
  }
  const struct {
    const char* name;
    std::vector<std::string> faults;
    bool locked;
  } cases[] = {
      {"unnamed temporary files, the folder locked", {}, true},
      {"named temporary files, the folder locked", no_tmpfile, true},
      {"no locks on this file system", no_locks, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    cedar_board(dir);
    std::set<std::string> expected = {"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat", "second name"};
    for (const Leftover& leftover : leftovers) {
      write_file(dir.file(leftover.name), "half a screen");
      if (leftover.owner >= 0) ::chown(dir.file(leftover.name).c_str(), leftover.owner, leftover.owner);
      set_age(dir.file(leftover.name), leftover.age_seconds);
      if (!(c.locked ? leftover.removed_with_lock : leftover.removed_without_lock)) expected.insert(leftover.name);
    }
    // One of ours with a second name is no leftover of a replacement.
    write_file(dir.file(".quoxel-0000000099"), "linked");
    std::filesystem::create_hard_link(dir.file(".quoxel-0000000099"), dir.file("second name"));
    set_age(dir.file(".quoxel-0000000099"), 2 * 24 * 3600);
    expected.insert(".quoxel-0000000099");

    const testing::RunResult run = testing::run_program(testing::quoxel_command(), dir.path,
                                                        with_faults(testing::frozen_clock_env(), c.faults));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
    const std::vector<std::string> names = testing::names_in(dir.path);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  }
}

// Two runs writing in one folder never overlap: a run waits while another
// holds the folder's lock, and a run that holds on for good holds up the
// next for a few seconds only.
TEST(BoardFolder, ARunWaitsForTheFoldersLockButNotForGood) {
  for (const bool let_go : {true, false}) {
    SCOPED_TRACE(let_go ? "the holder lets go" : "the holder never lets go");
    ScratchDir dir;
    cedar_board(dir);
    write_file(dir.file("QUOTES.ASC"), old_mono);
    write_file(dir.file("QUOTES.ANS"), old_ansi);
    const int folder = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    const pid_t child = start_quiet(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Still the old screens: the run has not written while the lock was held.
    EXPECT_EQ(read_file(dir.file("QUOTES.ASC")), old_mono);
    EXPECT_EQ(read_file(dir.file("QUOTES.ANS")), old_ansi);
    if (let_go) ::close(folder);
    int status = 0;
    ::waitpid(child, &status, 0);
    testing::forget_clock_memory(child);
    if (!let_go) ::close(folder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
    EXPECT_TRUE(same_bytes(ansi_now(), read_file(dir.file("QUOTES.ANS"))));
    EXPECT_EQ(testing::names_in(dir.path),
              (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
  }
}

// A user who may write the screens but not their folder writes them in
// place; killed at any moment, it must leave each screen old or new, never
// empty or cut.
TEST(BoardFolder, KilledWhileWritingInPlaceLeavesNoEmptyScreen) {
  if (!as_root()) GTEST_SKIP() << "needs root to run as a user who may not write the folder";
  ScratchDir dir;
  cedar_board(dir);
  ::chmod(dir.path.c_str(), 0755);
  testing::ScreenInputs yesterday = testing::cedar_hollow();
  yesterday.date_line = "March 04, 1995";  // the same length as today's
  const std::string old_screens[] = {testing::expected_mono_screen(yesterday), testing::expected_ansi_screen(yesterday)};
  const std::string new_screens[] = {mono_now(), ansi_now()};
  const char* const names[] = {"QUOTES.ASC", "QUOTES.ANS"};
  std::mt19937 random(4371995);
  std::uniform_int_distribution<int> delay_us(0, 6000);
  int in_place = 0;
  for (int run = 0; run < 60; ++run) {
    for (int i = 0; i < 2; ++i) {
      write_file(dir.file(names[i]), old_screens[i]);
      ::chmod(dir.file(names[i]).c_str(), 0666);
    }
    const pid_t child = start_quiet(testing::as_user(65534, 65534, {}, testing::quoxel_command()), dir.path,
                                    testing::without_preload(testing::frozen_clock_env()));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    testing::forget_clock_memory(child);
    for (int i = 0; i < 2; ++i) {
      const std::string now = read_file(dir.file(names[i]));
      ASSERT_TRUE(now == old_screens[i] || now == new_screens[i])
          << names[i] << " after a kill: " << now.size() << " bytes, neither yesterday's nor today's";
      in_place += now == new_screens[i];
    }
  }
  EXPECT_EQ(testing::names_in(dir.path),
            (std::vector<std::string>{"QUOTES.ANS", "QUOTES.ASC", "quoxel.cfg", "quoxel.dat"}));
  RecordProperty("screens written before the kill", in_place);
}

// A rename reaches the disk only once its folder is synced.
TEST(BoardFolder, EachRenameIsFollowedByASyncOfItsFolder) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  cedar_board(dir, "screens/QUOTES.ASC");
  std::filesystem::create_directory(dir.file("screens"));
  const std::string log = dir.file("trace");
  // rename on most machines; renameat(2) where there is no rename call
  // (arm64), as under an emulator.
  std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", log, "-e",
                                   "trace=openat,fsync,rename,renameat,renameat2,close"};
  argv.push_back(testing::quoxel_command().front());
  // LeakSanitizer cannot run under ptrace; the leak check has its own runs.
  // The clock library goes to the traced program alone (-E): loaded into
  // strace as well, the two would clash over its shared memory.
  std::vector<std::string> env = testing::frozen_clock_env();
  for (std::string& entry : env) {
    if (entry.starts_with("ASAN_OPTIONS=")) entry += ":detect_leaks=0";
  }
  argv.insert(argv.begin() + 1, std::string("-ELD_PRELOAD=") + QUOXEL_FAKETIME_LIB);
  env = testing::without_preload(env);
  const testing::RunResult run = testing::run_program(argv, dir.path, env);
  if (run.exit_status != 0 && run.err.find("ptrace") != std::string::npos) {
    GTEST_SKIP() << "the kernel refused ptrace here: " << run.err;
  }
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string calls = read_file(log);
  // Every step works in an open handle of the folder: the rename names the
  // screen in it, and the sync after the rename is of that handle.
  for (const auto& [screen, folder] : {std::pair{"QUOTES.ASC", "screens"}, std::pair{"QUOTES.ANS", "."}}) {
    SCOPED_TRACE(screen);
    // The open of the folder whose handle the rename names (a look at the
    // folder before, for a journal, opens it too).
    const std::regex open_of_folder(std::string("openat\\(AT_FDCWD, \"") + folder +
                                    "\", [^)]*O_DIRECTORY[^)]*\\) = ([0-9]+)");
    const auto rename_in = [&](const std::string& fd) {
      return std::regex("renameat2?\\(" + fd + ", \"[^\"]*\", " + fd + ", \"" + screen + "\"(, 0)?\\) += 0");
    };
    std::string fd;
    std::string after_open;
    for (auto opened = std::sregex_iterator(calls.begin(), calls.end(), open_of_folder);
         opened != std::sregex_iterator() && fd.empty(); ++opened) {
      const std::string candidate = (*opened)[1].str();
      const std::string rest = calls.substr(static_cast<std::size_t>(opened->position(0)));
      if (std::regex_search(rest, rename_in(candidate))) {
        fd = candidate;
        after_open = rest;
      }
    }
    ASSERT_FALSE(fd.empty()) << calls;
    std::smatch renamed;
    std::regex_search(after_open, renamed, rename_in(fd));
    const std::string after = after_open.substr(static_cast<std::size_t>(renamed.position(0)));
    std::smatch synced;
    ASSERT_TRUE(std::regex_search(after, synced, std::regex("fsync\\(" + fd + "\\) += 0"))) << after;
    EXPECT_FALSE(std::regex_search(after.substr(0, static_cast<std::size_t>(synced.position(0))),
                                   std::regex("close\\(" + fd + "\\)")))
        << "the folder's handle was closed before its sync";
  }
}

// Files linked where reading never ends, and control bytes that must never
// reach the operator's terminal through a message.
TEST(BoardFolder, HostileFilesEndInTheTrapWithAPlainReason) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir& dir);
    const char* reason;
  } const cases[] = {
      {"quote file linked to /dev/zero",
       [](const ScratchDir& dir) {
         cedar_board(dir);
         std::filesystem::remove(dir.file("quoxel.dat"));
         std::filesystem::create_symlink("/dev/zero", dir.file("quoxel.dat"));
       },
       "cannot read line 1 of quoxel.dat: line longer than 1048576 bytes, NUL bytes included"},
      {"configuration linked to /dev/zero",
       [](const ScratchDir& dir) { std::filesystem::create_symlink("/dev/zero", dir.file("quoxel.cfg")); },
       "cannot read line 1 of quoxel.cfg: line longer than 1048576 bytes"},
      {"a screen path full of control bytes",
       [](const ScratchDir& dir) {
         cedar_board(dir, "\x1b]0;owned\x07/no\nsuch\x7f\x9b/\x1b[2JQUOTES.ASC");
       },
       "cannot open '\\x1B]0;owned\\x07/no\\x0Asuch\\x7F\\x9B/\\x1B[2JQUOTES.ASC' for writing"},
      {"a count full of control bytes",
       [](const ScratchDir& dir) {
         write_file(dir.file("quoxel.cfg"), "Board\r\n\r\nA\r\nB\r\n99999\x1b]2;x\x07\x0a\x7f\r\n");
       },
       "number '99999\\x1B]2;x\\x07\\x0A\\x7F' outside -32768 to 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.prepare(dir);
    const testing::RunResult run =
        testing::run_program(testing::quoxel_command(), dir.path, testing::frozen_clock_env());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << testing::visible(run.err);
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n');
    for (std::size_t i = 0; i + 1 < run.err.size(); ++i) {
      const auto b = static_cast<unsigned char>(run.err[i]);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int(b) << " at " << i << ": " << testing::visible(run.err);
    }
  }
}

// quoxel | head, or a log reader that went away: console output has no
// failure of its own, so the screens are still written and the run is good.
TEST(BoardFolder, AClosedPipeOnStandardOutputEndsNothing) {
  ScratchDir dir;
  cedar_board(dir);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  // SIGPIPE at its default, as a shell's child has it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> command = testing::quoxel_command();
  std::vector<std::string> env = testing::frozen_clock_env();
  testing::prepare_launch(command, env);
  std::vector<char*> envp = testing::exec_words(env);
  std::vector<char*> argv = testing::exec_words(command);
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_ends[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  testing::forget_clock_memory(child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_bytes(mono_now(), read_file(dir.file("QUOTES.ASC"))));
  EXPECT_TRUE(same_bytes(ansi_now(), read_file(dir.file("QUOTES.ANS"))));
}

}  // namespace
}  // namespace quoxel
