#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <thread>

#include "common/Text.h"
#include "support/Fixture.h"
#include "support/LocalServers.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tabulo::test {
namespace {

struct Result {
    int exitCode = -1;
    std::string err;
};

// Starts the real tabulo-cli with stdin from /dev/null (so no terminal), stdout and stderr
// into files beside `workdir`; `locale` (for LC_ALL) replaces the test's own. -1 on failure.
pid_t spawnCli(const std::vector<std::string>& args, const std::string& workdir,
               const std::string& locale = "") {
    std::string errFile = workdir + "/../stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string outFile = workdir + "/../stdout.txt";
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> all{TABULO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (locale.empty() || !std::string_view(*e).starts_with("LC_ALL=")) env.push_back(*e);
    }
    if (!locale.empty()) env.push_back("LC_ALL=" + locale);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cwd = fs::current_path();
    fs::current_path(workdir);
    pid_t pid;
    int rc = posix_spawn(&pid, TABULO_CLI, &actions, nullptr, argv.data(), envp.data());
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

Result runCli(const std::vector<std::string>& args, const std::string& workdir,
              const std::string& locale = "") {
    Result r;
    pid_t pid = spawnCli(args, workdir, locale);
    if (pid < 0) return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(workdir + "/../stderr.txt");
    return r;
}

// Whether `done` comes true within `seconds`, asked every 50 ms.
template <typename Done>
bool within(double seconds, Done done) {
    for (int i = 0; i < seconds * 20; ++i, ::usleep(50000)) {
        if (done()) return true;
    }
    return done();
}

class CliTest : public EngineTest {
  protected:
    Result run(std::vector<std::string> args, const std::string& locale = "") {
        return runCli(args, root, locale);
    }
    std::string standardOutput() const {
        return readFile(fs::path(root).parent_path().string() + "/stdout.txt");
    }
    std::string themePath(const std::string& name) const {
        return fs::path(root).parent_path().string() + "/home/" + name + ".color";
    }
};

TEST_F(CliTest, IndexesTheTreeAndEnds) {
    writeFile("a/x.txt", "x");
    Result r = run({root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(fs::exists(path("index.html")));
    EXPECT_TRUE(fs::exists(path("a/index.html")));
    // The icons come from the shipped set after the pages.
    EXPECT_TRUE(contains(r.err, "Done generating index for : `" + root + "`\nCopied icon : `dir`\n"))
        << r.err;
    // The classic lines, then one that sums them up.
    EXPECT_TRUE(contains(r.err, "\nDone\nSummary: 2 pages written, 0 unchanged, 0 kept, 0 folders "
                                "skipped, 0 errors in "))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(" s.\n")) << r.err;
    EXPECT_TRUE(r.err.starts_with("Generating index for : `" + path("a") + "`\n")) << r.err;
}

TEST_F(CliTest, ExitStatusComesFromWhatFailedNotFromWords) {
    writeFile("Error logs/x.txt");
    Result r = run({"--jobs", "2", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Generating index for : `" + path("Error logs") + "`"));
}

TEST_F(CliTest, RelativeFolderAndGluedSwitches) {
    writeFile("sub/x.txt");
    // The context-menu shape: a quoted path followed directly by -view.
    Result r = run({"\"sub\"-view"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("sub/index.html")));
    Result noquit = run({"\"sub\"-noquit-view"});
    EXPECT_EQ(noquit.exitCode, 0) << noquit.err;
}

TEST_F(CliTest, BlankBeforeASwitchStaysInTheFolderText) {
    makeFolder("sub");
    // "sub -view" minus the switch is "sub " with its blank; like the desktop system the
    // line comes from, the existence test ignores trailing blanks.
    Result r = run({"sub", "-view"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("sub/index.html")));
    // A folder whose name really ends in a blank wins.
    writeFile("sub /x.txt");
    r = run({"sub", "-noquit"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("sub /index.html")));
}

TEST_F(CliTest, AFolderThatIsNotThereOrIsAFileIsSaidSo) {
    Result missing = run({path("nowhere")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "Error: The folder `" + path("nowhere") + "` does not exist.\n");
    writeFile("plain.txt");
    Result file = run({path("plain.txt"), "-view"});
    EXPECT_EQ(file.exitCode, 2);
    EXPECT_EQ(file.err, "Error: `" + path("plain.txt") + "` is a file, not a folder.\n");
    Result watched = run({"--watch", path("plain.txt")});
    EXPECT_EQ(watched.exitCode, 2);
    EXPECT_EQ(watched.err, file.err);
    // An empty folder is a folder.
    makeFolder("empty");
    EXPECT_EQ(run({path("empty")}).exitCode, 0);
    EXPECT_TRUE(fs::exists(path("empty/index.html")));
}

TEST_F(CliTest, ExistingPagesAreKeptUnlessTheAnswerIsYes) {
    writeFile("a/x.txt");
    writeFile("b/index.html", "mine b");
    writeFile("c/x.txt");
    writeFile("index.html", "mine");
    // Cancel ends the replacing at the first page that is there: nothing after it is written.
    // A cancelled run, ending "Cancelled", did not do what it was asked to: status 1, with the
    // summary.
    Result r = run({"--answer=cancel", root});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "\nCancelled\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "\nSummary: 1 page written, 0 unchanged, 1 kept, ")) << r.err;
    EXPECT_TRUE(fs::exists(path("a/index.html")));
    EXPECT_EQ(readFile(path("b/index.html")), "mine b");
    EXPECT_FALSE(fs::exists(path("c/index.html")));
    EXPECT_EQ(readFile(path("index.html")), "mine");
    r = run({root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(path("b/index.html")), "mine b");
    EXPECT_TRUE(fs::exists(path("c/index.html")));  // "no" goes on with the next folder
    EXPECT_EQ(readFile(path("index.html")), "mine");
    r = run({"--answer=yes", root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(readFile(path("b/index.html")), "mine b");
    EXPECT_NE(readFile(path("index.html")), "mine");
}

TEST_F(CliTest, UnwritablePageGivesExitOne) {
    writeFile("a/x.txt");
    makeFolder("a/index.html");
    Result r = run({"--answer=yes", root});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "Error writing index for `" + path("a") + "`")) << r.err;
    EXPECT_TRUE(contains(r.err, "\nDone\nSummary: 2 pages written, 0 unchanged, 0 kept, 0 folders "
                                "skipped, 1 error in "))
        << r.err;
}

TEST_F(CliTest, ThemesByName) {
    writeFile("a/x.txt");
    std::ofstream(themePath("blue"), std::ios::binary) << "chkTable.Value=0\r\n";
    Result r = run({"\"" + root + "\"", "-sheme", "blue"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with("Loading : `blue.color`\nDone loading : `blue.color`\n"))
        << r.err;
    EXPECT_FALSE(contains(readFile(path("index.html")), "<table"));

    fs::remove(path("index.html"));
    // One error, and the themes there are.
    r = run({root, "-sheme", "green"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Error: Sheme : `green` not found.\nThe themes there are: blue, modern, server.\n");
    EXPECT_FALSE(fs::exists(path("index.html")));
    r = run({"-sheme", "modren", root});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Error: Sheme : `modren` not found.\nDid you mean `modern`? The themes there "
                     "are: blue, modern, server.\n");

    r = run({"--themes"});
    std::string listed = readFile(fs::path(root).parent_path().string() + "/stdout.txt");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(listed, "default\nrandom\nblue\nmodern\nserver\n");  // the shipped one is there once
    EXPECT_EQ(run({"--answer=yes", root, "-sheme", "modern"}).exitCode, 0);
    EXPECT_TRUE(readFile(path("index.html")).starts_with("<!DOCTYPE html>\r\n"));
    fs::remove(themePath("modern"));
    run({"--themes"});
    EXPECT_EQ(readFile(fs::path(root).parent_path().string() + "/stdout.txt"),
              "default\nrandom\nblue\nserver\n");  // and stays deleted
}

TEST_F(CliTest, SaveThemeStartsFromTheDefaultOrANamedTheme) {
    std::ofstream(themePath("default"), std::ios::binary) << "txtAboutNick.Text=Me\r\n";
    std::ofstream(themePath("blue"), std::ios::binary) << "chkTable.Value=0\r\n";
    EXPECT_EQ(run({"--save-theme", "mine"}).exitCode, 0);
    std::string mine = readFile(themePath("mine"));
    EXPECT_TRUE(mine.starts_with("[mine sheme settings]\r\n"));
    EXPECT_TRUE(contains(mine, "\r\ntxtAboutNick.Text=Me\r\n"));
    EXPECT_TRUE(contains(mine, "\r\nchkView.Value=1\r\n"));
    EXPECT_EQ(run({"--save-theme", "mine", "-sheme", "blue"}).exitCode, 0);
    EXPECT_TRUE(contains(readFile(themePath("mine")), "\r\nchkTable.Value=0\r\n"));
    EXPECT_EQ(run({"--save-theme", "../escape"}).exitCode, 1);
    EXPECT_EQ(run({"--save-theme", "x", "-sheme", "nope"}).exitCode, 2);
    EXPECT_FALSE(fs::exists(themePath("x")));
}

TEST_F(CliTest, ScriptsForAFolderBelowTheWwwRoot) {
    makeFolder("a/b");
    std::ofstream(themePath("default"), std::ios::binary) << "txtWWWroot.Text=" << root << "\r\n";
    Result r = run({"--scripts", path("a/b")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(readFile(path("a/b/index.cgi")), "href=\\\"../index.css\\\""));
    EXPECT_TRUE(fs::exists(path("a/b/upload.cgi")));
    EXPECT_EQ(run({"--scripts", path("nowhere")}).exitCode, 2);
}

TEST_F(CliTest, NumbersReadTheSameUnderACommaLocale) {
    locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(german, nullptr)
        << "the de_DE.UTF-8 locale is missing: run scripts/install-deps.sh test";
    ::freelocale(german);
    writeFile("a.txt");
    std::ofstream(themePath("default"), std::ios::binary)
        << "chkIcons32.Value=1\r\ntxtIcons32.Text=12.5x12.5\r\ntxtLenght.Text=2.5e1\r\n";
    Result r = run({root}, "de_DE.UTF-8");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string page = readFile(path("index.html"));
    EXPECT_TRUE(contains(page, "<img width=\"12.5\" height=\"12.5\" border=\"0\" ")) << page;
}

TEST_F(CliTest, FailedIconDownloadsLeaveTheRunASuccess) {
    writeFile("a.txt");
    std::ofstream(themePath("default"), std::ios::binary)
        << "optIconsLocal.Value=True\r\nlblWWWroot.Caption=" << root
        << "\r\ntxtIcohrefDl.Text=http://127.0.0.1:" << freeLoopbackPort() << "/#.gif\r\n";
    ::setenv("TABULO_DATA", path("no-shipped-icons").c_str(), 1);  // every icon is fetched
    Result r = run({root});
    ::unsetenv("TABULO_DATA");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Error Winsock : ")) << r.err;
    // The fetches end before the run does.
    EXPECT_TRUE(contains(r.err, "Tabulo couldn't contact the website :(\nDone\n")) << r.err;
    EXPECT_FALSE(fs::exists(path("pics")));  // no folder is made for icons that never came
}

TEST_F(CliTest, WatchKeepsPagesCurrentAndEndsOnSigterm) {
    writeFile("a/old.txt");
    writeFile("gone/x.txt");
    writeFile("b/before.txt");
    const std::string err = fs::path(root).parent_path().string() + "/stderr.txt";
    pid_t pid = spawnCli({"--watch", root}, root);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(within(20, [&] { return contains(readFile(err), "Watching `" + root + "`"); }))
        << readFile(err);
    // Changes show within three seconds (one of them the quiet second that gathers a batch).
    const double limit = TABULO_SANITIZED ? 10 : 3;
    auto page = [&](const std::string& folder) { return readFile(path(folder + "index.html")); };
    writeFile("a/new.txt");
    EXPECT_TRUE(within(limit, [&] { return contains(page("a/"), "new.txt"); }));
    fs::remove_all(path("gone"));
    EXPECT_TRUE(within(limit, [&] { return !contains(page(""), "\"gone/index.html\""); }));
    fs::rename(path("b/before.txt"), path("b/after.txt"));
    EXPECT_TRUE(within(limit, [&] {
        return contains(page("b/"), "after.txt") && !contains(page("b/"), "before.txt");
    }));
    makeFolder("c/d");
    writeFile("c/d/deep.txt");
    EXPECT_TRUE(within(limit, [&] { return contains(page("c/d/"), "deep.txt"); }));
    EXPECT_TRUE(within(limit, [&] { return contains(page(""), "\"c/index.html\""); }));

    ::kill(pid, SIGTERM);
    int status = -1;
    EXPECT_TRUE(within(10, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(err);
    EXPECT_TRUE(readFile(err).ends_with("Stopped watching `" + root + "`\n")) << readFile(err);
}

TEST_F(CliTest, AHugeReadmeNeitherEndsTheRunNorFillsTheMemory) {
    writeFile("sub/x.txt");
    std::ofstream(path("sub/README.md"));
    ASSERT_EQ(::truncate(path("sub/README.md").c_str(), 1LL << 40), 0);  // sparse: 1 TB
    Result r = run({root, "-sheme", "modern"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Skipping `" + path("sub/README.md") +
                                    "`: it is larger than 1 MiB.\n"))
        << r.err;
    EXPECT_TRUE(contains(readFile(path("sub/index.html")), "x.txt"));
}

TEST_F(CliTest, ADiskThatLosesWritesFailsTheRun) {
    writeFile("a/x.txt");
    ::setenv("TABULO_FAULTS", "syncfs:1", 1);
    Result r = run({root});
    ::unsetenv("TABULO_FAULTS");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Error putting the pages of `")) << r.err;
}

// Every "Generating index for" line of a stretch of output, counted per folder.
std::map<std::string, int> pagesMade(const std::string& output) {
    std::map<std::string, int> count;
    const std::string start = "Generating index for : `";
    for (const std::string& line : split(output, '\n')) {
        if (line.starts_with(start)) ++count[line.substr(start.size(), line.size() - start.size() - 1)];
    }
    return count;
}

TEST_F(CliTest, AWatchBatchIsOneRunWithEachFolderOnceAndSettles) {
    // Pages three levels deep: the first run writes parents before their subfolders.
    for (int i = 0; i < 8; ++i) {
        std::string d = "d" + std::to_string(i);
        writeFile(d + "/e/f/x.txt");
        // Old times, so that a page written into a folder shows in its parent's row at once.
        for (const std::string& folder : {d + "/e/f", d + "/e", d}) setTime(folder, 1000000000);
    }
    const std::string err = fs::path(root).parent_path().string() + "/stderr.txt";
    pid_t pid = spawnCli({"--watch", root}, root);
    ASSERT_GT(pid, 0);
    const std::string watching = "Watching `" + root + "` for changes\n";
    ASSERT_TRUE(within(20, [&] { return contains(readFile(err), watching); })) << readFile(err);
    // The icons the first run copied make a batch of their own: it ends first.
    for (std::size_t seen = 0; seen != readFile(err).size();) {
        seen = readFile(err).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    // Settled: a plain run afterwards finds every page as it would write it.
    std::map<std::string, fs::file_time_type> times;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().filename() == "index.html") times[e.path()] = e.last_write_time();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new second for new times
    const std::string aside = fs::path(root).parent_path().string() + "/aside/work";
    fs::create_directories(aside);  // its output goes beside the watcher's
    Result plain = runCli({"--answer=yes", root}, aside);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    for (const auto& [page, time] : times) EXPECT_EQ(fs::last_write_time(page), time) << page;

    std::size_t mark = readFile(err).size();
    writeFile("d5/new.txt");
    makeFolder("d6/fresh/deeper");
    writeFile("d6/fresh/deeper/y.txt");
    ASSERT_TRUE(within(TABULO_SANITIZED ? 20 : 10, [&] {
        std::string after = readFile(err).substr(mark);
        return contains(after, watching) && contains(readFile(path("d6/fresh/deeper/index.html")), "y.txt");
    })) << readFile(err).substr(mark);
    std::string batch = readFile(err).substr(mark);
    auto made = pagesMade(batch);
    for (const auto& [folder, times] : made) EXPECT_EQ(times, 1) << folder << "\n" << batch;
    for (const char* folder : {"d5", "d6/fresh/deeper", "d6/fresh", "d6"})
        EXPECT_EQ(made[path(folder)], 1) << folder;
    EXPECT_EQ(made[root], 1);
    EXPECT_EQ(made.size(), 5u) << batch;
    std::size_t runs = 0;
    for (std::size_t at = 0; (at = batch.find("\nDone\n", at)) != std::string::npos; ++at) ++runs;
    EXPECT_EQ(runs, 1u) << batch;
    ::kill(pid, SIGTERM);
    int status = -1;
    EXPECT_TRUE(within(10, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
}

// Copies tabulo-cli and the libraries it loads into `dir`, for a run whose "/" is `dir`.
bool makeChroot(const std::string& dir) {
    fs::create_directories(dir + "/home");
    fs::copy_file(TABULO_CLI, dir + "/tabulo-cli");
    std::FILE* ldd = ::popen(("ldd " + std::string(TABULO_CLI)).c_str(), "r");
    if (!ldd) return false;
    char line[512];
    while (std::fgets(line, sizeof line, ldd)) {
        std::string text = line;
        auto at = text.find('/');
        if (at == std::string::npos) continue;
        std::string lib = text.substr(at, text.find(' ', at) - at);
        fs::create_directories(dir + fs::path(lib).parent_path().string());
        fs::copy_file(lib, dir + lib, fs::copy_options::skip_existing);
    }
    return ::pclose(ldd) == 0;
}

Result runInChroot(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all{"/tabulo-cli"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string errFile = dir + "/../chroot-stderr.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (::chroot(dir.c_str()) != 0 || ::chdir("/") != 0) ::_exit(126);
        char env[] = "TABULO_HOME=/home";
        char* envp[] = {env, nullptr};
        ::execve("/tabulo-cli", argv.data(), envp);
        ::_exit(127);
    }
    Result r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(errFile);
    return r;
}

TEST_F(CliTest, ALineWithoutAFolderIsAUsageError) {
    if (TABULO_SANITIZED || ::geteuid() != 0) GTEST_SKIP() << "needs a plain build and root";
    // Should the folder text ever become "/" again, the run stays inside this throw-away root.
    const std::string jail = path("jail");
    ASSERT_TRUE(makeChroot(jail));
    std::ofstream(jail + "/home/blue.color") << "chkTable.Value=0\r\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"-view"},
                                          {"", "-view"},
                                          {"\"\""},
                                          {"", "-sheme", "blue"},
                                          {"-noquit"}}) {
        Result r = runInChroot(jail, args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << r.err;
        EXPECT_TRUE(contains(r.err, "usage: tabulo-cli")) << r.err;
        EXPECT_FALSE(fs::exists(jail + "/index.html"));
        EXPECT_FALSE(fs::exists(jail + "/home/index.html"));
    }
    // A folder whose name holds a switch as part of a word keeps it.
    makeFolder("jail/my-viewer");
    Result r = runInChroot(jail, {"/my-viewer"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(jail + "/my-viewer/index.html"));
    EXPECT_FALSE(fs::exists(jail + "/index.html"));
}

TEST_F(CliTest, AClosedPipeDoesNotEndTheRun) {
    // Far more status text than a pipe holds, so writes after the reader left must fail.
    for (int i = 0; i < 600; ++i) makeFolder("f" + std::to_string(i));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string cli = TABULO_CLI;
    char* argv[] = {cli.data(), root.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, TABULO_CLI, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char first[16];
    ASSERT_GT(::read(fds[0], first, sizeof first), 0);
    ::close(fds[0]);  // like "| head -1"
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(path("f599/index.html")));
    EXPECT_TRUE(fs::exists(path("index.html")));
}

TEST_F(CliTest, AKilledRunNeverLeavesAnIncompletePage) {
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j)
            writeFile("f" + std::to_string(i) + "/file" + std::to_string(j) + ".txt");
    }
    auto everyPageComplete = [&] {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            std::string name = e.path().filename().string();
            if (name == "index.html" && !readFile(e.path()).ends_with("</BODY></HTML>\r\n")) {
                ADD_FAILURE() << e.path() << " is cut short";
                return;
            }
        }
    };
    std::string cli = TABULO_CLI, yes = "--answer=yes";
    for (int delayMs : {2, 4, 7, 10, 14, 18, 24, 30, 40}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {cli.data(), yes.data(), root.data(), nullptr};
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, TABULO_CLI, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        everyPageComplete();
    }
    // The next run sweeps what the killed ones left behind.
    EXPECT_EQ(run({"--answer=yes", root}).exitCode, 0);
    everyPageComplete();
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_FALSE(e.path().filename().string().starts_with(".tabulo-")) << e.path();
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
    for (const char* flag : {"-h", "--help"}) {
        Result r = run({flag});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(standardOutput().starts_with("usage: tabulo-cli ")) << standardOutput();
        EXPECT_TRUE(contains(standardOutput(), "\n  -sheme THEME ")) << standardOutput();
    }
    EXPECT_EQ(run({"--version"}).exitCode, 0);
    EXPECT_TRUE(standardOutput().starts_with("tabulo-cli ")) << standardOutput();
    EXPECT_FALSE(fs::exists(path("index.html")));
}

TEST_F(CliTest, SwitchesAreNeverGluedIntoTheFolder) {
    writeFile("a/x.txt");
    Result r = run({root, "-v"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("index.html")));
    fs::remove(path("index.html"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{root, "-scheme", "modern"},
                                                 {root, "--sheme", "modern"},
                                                 {"-sheme", "modern", root, "-x"}}) {
        Result wrong = run(args);
        EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
        EXPECT_TRUE(wrong.err.starts_with("tabulo-cli: unknown option `")) << wrong.err;
        EXPECT_FALSE(contains(wrong.err, "directory")) << wrong.err;
        EXPECT_FALSE(fs::exists(path("index.html")));
    }
    EXPECT_TRUE(run({root, "-scheme", "modern"})
                    .err.starts_with("tabulo-cli: unknown option `-scheme`; did you mean `-sheme`?\n"));
    // The theme may come before the folder; a folder may start with a dash.
    r = run({"-sheme", "modern", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readFile(path("index.html")).starts_with("<!DOCTYPE html>\r\n"));
    writeFile("-dash/x.txt");
    EXPECT_EQ(run({"--", "-dash"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(path("-dash/index.html")));
    fs::remove(path("-dash/index.html"));
    EXPECT_EQ(run({"./-dash"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(path("-dash/index.html")));
}

TEST_F(CliTest, OptionsTakeTheirArgumentEitherWayAndMissingOnesAreNamed) {
    writeFile("index.html", "mine");
    EXPECT_EQ(run({"--answer", "yes", root}).exitCode, 0);
    EXPECT_NE(readFile(path("index.html")), "mine");
    writeFile("index.html", "mine");
    EXPECT_EQ(run({root, "--answer=yes", "--jobs", "2"}).exitCode, 0);
    EXPECT_NE(readFile(path("index.html")), "mine");
    for (const std::string option : {"--answer", "--watch", "--save-theme", "--scripts", "--jobs"}) {
        Result r = run({option});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.starts_with("tabulo-cli: `" + option + "` needs an argument: " + option +
                                      " "))
            << r.err;
    }
}

TEST_F(CliTest, ThemeSectionsAreShownOnlyWhenVerbose) {
    auto sections = [](const std::string& text) {
        std::size_t n = 0;
        for (const std::string& line : split(text, '\n')) n += line.starts_with("Loading Section : ");
        return n;
    };
    Result r = run({root, "-sheme", "modern"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sections(r.err), 0u) << r.err;
    EXPECT_TRUE(r.err.starts_with("Loading : `modern.color`\nDone loading : `modern.color`\n"));
    r = run({"-v", root, "-sheme", "modern"});
    std::size_t heads = 0;
    for (const std::string& line : split(readFile(themePath("modern")), '\n')) heads += contains(line, "[");
    EXPECT_GT(heads, 3u);
    EXPECT_EQ(sections(r.err), heads) << r.err;
}

TEST_F(CliTest, QuietSaysOnlyErrorsAndTheSummary) {
    writeFile("a/x.txt");
    Result r = run({"-q", root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.starts_with("Summary: 2 pages written, 0 unchanged, ")) << r.err;
    EXPECT_EQ(split(r.err, '\n').size(), 2u) << r.err;  // one line
    makeFolder("b/index.html");
    r = run({"--quiet", root});
    EXPECT_EQ(r.exitCode, 1);
    auto lines = split(r.err, '\n');
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_TRUE(lines[0].starts_with("Error writing index for `" + path("b") + "`")) << r.err;
    EXPECT_TRUE(lines[1].starts_with("Summary: ")) << r.err;
    EXPECT_TRUE(contains(lines[1], ", 1 error in ")) << r.err;
}

TEST_F(CliTest, TheSummaryCountsWhatEachRunDid) {
    std::ofstream(themePath("default"), std::ios::binary) << "chkIcons.Value=0\r\n";
    writeFile("a/x.txt");
    writeFile("b/y.txt");
    fs::create_directory_symlink(fs::path(root).parent_path() / "home", path("out"));  // skipped
    setTime("a", 1000000000);
    const std::string tail = " kept, 1 folder skipped, 0 errors in ";
    Result r = run({root});
    EXPECT_TRUE(contains(r.err, "\nSummary: 3 pages written, 0 unchanged, 0" + tail)) << r.err;
    r = run({root});
    EXPECT_TRUE(contains(r.err, "\nSummary: 0 pages written, 3 unchanged, 0" + tail)) << r.err;
    writeFile("a/z.txt");
    setTime("a", 1000000000);
    r = run({root});  // a's page changed and is kept; the top one shows a's row as it was
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.err, "\nSummary: 0 pages written, 2 unchanged, 1" + tail)) << r.err;
}

// A started tabulo-cli, killed when the test ends however it ends.
struct RunningCli {
    pid_t pid;
    bool ended = false;
    bool running() {
        if (!ended && ::waitpid(pid, nullptr, WNOHANG) == pid) ended = true;
        return !ended;
    }
    void kill() {
        if (ended) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ended = true;
    }
    ~RunningCli() { kill(); }
};

// Reads `fd` until the text holds `wanted`, the writer closes it or `seconds` pass.
std::string readUntil(int fd, const std::string& wanted, int seconds) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!contains(text, wanted)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

class LongRunTest : public CliTest {
  protected:
    // A run that goes on until it is killed: folder a is quick, folder b holds a terabyte of
    // (sparse) zeros to read for its checksums.
    void SetUp() override {
        CliTest::SetUp();
        writeFile("a/x.txt");
        writeFile("b/huge");
        ASSERT_EQ(::truncate(path("b/huge").c_str(), 1LL << 40), 0);
        std::ofstream(themePath("default"), std::ios::binary)
            << "chkColuHash.Value=1\r\nchkIcons.Value=0\r\n";
    }
    std::string aDone() const { return "Done generating index for : `" + path("a") + "`\n"; }
};

TEST_F(LongRunTest, LinesReachAPipeWhileTheRunGoesOn) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::string program = TABULO_CLI;
    char* argv[] = {program.data(), root.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, TABULO_CLI, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    RunningCli cli{pid};
    ::close(fds[1]);
    // Each folder's lines as it is done, then how far the one big file is.
    std::string seen = readUntil(fds[0], "\nHashed ", 120);
    EXPECT_TRUE(cli.running());
    ::close(fds[0]);
    EXPECT_TRUE(contains(seen, aDone())) << seen;
    EXPECT_TRUE(contains(seen, aDone() + "Hashed ")) << seen;
    EXPECT_TRUE(contains(seen, " MB so far")) << seen;
}

TEST_F(LongRunTest, AKilledRunLeavesItsLinesInTheLog) {
    pid_t pid = spawnCli({root}, root);
    ASSERT_GT(pid, 0);
    RunningCli cli{pid};
    const std::string log = fs::path(root).parent_path().string() + "/stderr.txt";
    ASSERT_TRUE(within(120, [&] { return contains(readFile(log), aDone()); })) << readFile(log);
    EXPECT_TRUE(cli.running());
    cli.kill();
    std::string kept = readFile(log);
    EXPECT_TRUE(kept.starts_with("Loading : `default.color`\n")) << kept;
    EXPECT_TRUE(contains(kept, "Generating index for : `" + path("a") + "`\n" + aDone())) << kept;
}

TEST_F(CliTest, AuditReportsAndExitsByWhatItFound) {
    // The example site: a backup copy is worth a word, nothing is serious.
    fs::copy(TABULO_EXAMPLES "/site", root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Result r = run({"--audit", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = standardOutput();
    EXPECT_TRUE(contains(out, "Warnings: 1 finding\n  leftover copy (1)\n    notes.bak: backup copy")) << out;
    EXPECT_FALSE(contains(out, "Serious")) << out;
    EXPECT_FALSE(fs::exists(path("index.html")));

    // A repository and a key: serious, status 3; the JSON form parses.
    fs::create_directories(path(".git/objects"));
    writeFile("keys/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    r = run({"--audit", root, "--json"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::string json = fs::path(root).parent_path().string() + "/audit.json";
    fs::copy_file(fs::path(root).parent_path() / "stdout.txt", json);
    const std::string check =
        "import json,sys; r=json.load(open(sys.argv[1])); "
        "assert r['serious']==2, r; "
        "assert [f['path'] for f in r['findings'] if f['serious']]==['keys/id_rsa','.git/'], r; "
        "assert r['groups']=={'secret':1,'version control':1,'leftover copy':1}, r";
    EXPECT_EQ(std::system(("python3 -c \"" + check + "\" '" + json + "'").c_str()), 0) << readFile(json);
    EXPECT_FALSE(fs::exists(path("index.html")));

    // Mistakes of the caller: status 2, and a line that says what is wrong.
    r = run({"--audit", path("missing")});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    r = run({"--json", root});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "`--json` goes with `--audit` only")) << r.err;
}

}  // namespace
}  // namespace tabulo::test
