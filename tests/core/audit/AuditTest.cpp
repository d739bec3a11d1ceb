#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "audit/Audit.h"
#include "common/Text.h"
#include "state/PageState.h"
#include "support/Fixture.h"

namespace fs = std::filesystem;

namespace tabulo::test {
namespace {

int shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every name below `folder` with its kind, size and time: what "writes nothing" is checked
// against.
std::map<std::string, std::tuple<int, std::uintmax_t, std::int64_t>> snapshot(const std::string& folder) {
    std::map<std::string, std::tuple<int, std::uintmax_t, std::int64_t>> seen;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        seen[it->path().string()] = {static_cast<int>(st.st_mode), S_ISREG(st.st_mode) ? st.st_size : 0,
                                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return seen;
}

std::string shownWord(AuditFinding::Shown shown) {
    return shown == AuditFinding::Shown::Listed ? "listed"
           : shown == AuditFinding::Shown::Hidden ? "hidden"
                                                  : "left out";
}

// "secret db/dump.sql left out": a finding in one line, for comparing whole lists.
std::vector<std::string> lines(const AuditReport& report) {
    std::vector<std::string> out;
    for (const AuditFinding& f : report.findings)
        out.push_back(std::string(ExposureWord(f.kind)) + " " + f.path + " " + shownWord(f.shown));
    return out;
}

class AuditTest : public EngineTest {
  protected:
    // A site with one of each kind of finding, real keys and a real repository among them, and
    // things that only look alike.
    void makeExposedSite() {
        writeFile("index-of-things.txt", "fine");
        writeFile("img/photo.jpg", std::string(5000, 'x'));
        makeFolder("keys");
        makeFolder("tls");
        ASSERT_EQ(shell("ssh-keygen -q -t ed25519 -N '' -C test -f '" + path("keys/id_ed25519") + "'"), 0);
        ASSERT_EQ(shell("openssl req -x509 -newkey ed25519 -nodes -subj /CN=test -days 1 -keyout '" +
                        path("tls/server.key") + "' -out '" + path("tls/cert.pem") + "' 2>/dev/null"),
                  0);
        ASSERT_EQ(shell("cat '" + path("tls/cert.pem") + "' '" + path("tls/server.key") + "' > '" +
                        path("tls/bundle.pem") + "'"),
                  0);
        makeFolder("project");
        ASSERT_EQ(shell("git init -q '" + path("project") + "'"), 0);
        writeFile("project/main.c", "int main;\n");
        writeFile(".env", "DB_PASSWORD=hunter2\n");
        writeFile("config/.env.example", "DB_PASSWORD=\n");
        writeFile("db/dump.sql", "INSERT INTO users VALUES ('admin', 'x');\n");
        writeFile("notes.txt~", "old notes\n");
        writeFile("upload/shell.php", "<?php system($_GET['c']);\n");
        writeFile("upload/run.sh", "#!/bin/sh\n");
        fs::permissions(path("upload/run.sh"), fs::perms(0755));
        writeFile("upload/photo.jpg", "jpeg");
        makeFolder("open");
        fs::permissions(path("open"), fs::perms(0777));
        // Links: one out of the tree (to a folder beside it, in this test's own folder), one
        // inside it, one to nothing.
        outside = fs::path(root).parent_path().string() + "/outside";
        fs::create_directories(outside);
        fs::create_directory_symlink(outside, path("elsewhere"));
        fs::create_directory_symlink("db", path("data"));
        fs::create_symlink("gone.txt", path("broken.txt"));
    }
    std::string outside;
};

TEST_F(AuditTest, FindsEachKindAndWritesNothing) {
    makeExposedSite();
    const auto before = snapshot(root);
    auto report = engine.Audit(root);
    ASSERT_TRUE(report);
    // Worst first; secrets the pages would list are left out of them by the shipped option,
    // and a hidden name is still served by the web server.
    const std::vector<std::string> expected = {
        "secret .env hidden",
        "secret db/dump.sql left out",
        "secret keys/id_ed25519 left out",
        "secret tls/bundle.pem left out",
        "secret tls/server.key left out",
        "version control project/.git/ hidden",
        "runnable upload upload/run.sh listed",
        "runnable upload upload/shell.php listed",
        "link out of the tree elsewhere listed",
        "world-writable folder open/ listed",
        "leftover copy notes.txt~ listed",
    };
    EXPECT_EQ(lines(*report), expected);
    EXPECT_EQ(report->serious(), 6u);
    EXPECT_EQ(AuditExitStatus(*report), 3);
    for (const AuditFinding& f : report->findings) {
        if (f.kind == Exposure::LinkOut) {
            EXPECT_EQ(f.target, fs::canonical(outside).string());
        } else if (f.path == "keys/id_ed25519") {
            EXPECT_EQ(f.what, "private SSH key");
        } else if (f.path == "tls/server.key") {
            EXPECT_EQ(f.what, "private key");
        }
    }
    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(host.questions.empty());

    // Files of the repository are not counted; every other file is public.
    EXPECT_EQ(report->largest.front(), (std::pair<std::string, double>{"img/photo.jpg", 5000}));
    EXPECT_GT(report->files, report->listedFiles);
    const std::string text = AuditText(*report);
    EXPECT_TRUE(contains(text, "Serious: 6 findings\n  secret (5)\n    .env: environment file")) << text;
    EXPECT_TRUE(contains(text, "6 serious findings: move them out of the tree")) << text;
    const std::string json = AuditJson(*report);
    EXPECT_TRUE(contains(json, "\"groups\":{\"secret\":5,\"version control\":1,")) << json;

    // With the option off the pages would list the secrets.
    set("chkLeaveOutSecrets", "0");
    report = engine.Audit(root);
    ASSERT_TRUE(report);
    EXPECT_EQ(lines(*report)[1], "secret db/dump.sql listed");
}

TEST_F(AuditTest, ACleanTreeAndOneThatCannotBeRead) {
    writeFile("a.txt", "a");
    writeFile("docs/cert.pem", "-----BEGIN CERTIFICATE-----\nMIID\n-----END CERTIFICATE-----\n");
    writeFile("docs/id_rsa.pub", "ssh-ed25519 AAAA test\n");
    auto report = engine.Audit(root);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->findings.empty()) << AuditText(*report);
    EXPECT_EQ(AuditExitStatus(*report), 0);
    EXPECT_EQ(report->files, 3u);
    EXPECT_EQ(report->folders, 2u);
    EXPECT_TRUE(contains(AuditText(*report), "Nothing found that should not be public.")) << AuditText(*report);

    EXPECT_FALSE(engine.Audit(path("a.txt/below")));
    EXPECT_TRUE(host.sawError());
}

TEST_F(AuditTest, RunsLeaveSecretsOutOfThePagesAndSaySo) {
    writeFile("a.txt", "a");
    writeFile("db/dump.sql", "x");
    writeFile("db/readme.txt", "x");
    writeFile("tls/server.pem", "-----BEGIN PRIVATE KEY-----\nMC4C\n-----END PRIVATE KEY-----\n");
    set("chkColuHash", "1");
    go();
    for (const char* page : {"db/index.html", "tls/index.html"}) {
        const std::string html = readFile(path(page));
        EXPECT_FALSE(contains(html, "dump.sql")) << html;
        EXPECT_FALSE(contains(html, "server.pem")) << html;
    }
    EXPECT_FALSE(contains(readFile(path("db/MD5SUMS")), "dump.sql"));
    EXPECT_TRUE(contains(readFile(path("db/index.html")), "readme.txt"));
    bool said = false;
    for (const std::string& line : host.statusLines)
        said |= line == "Leaving `" + path("db/dump.sql") + "` out of the page (database dump).";
    EXPECT_TRUE(said);

    set("chkLeaveOutSecrets", "0");
    host.answers = {Answer::YesToAll};
    go();
    EXPECT_TRUE(contains(readFile(path("db/index.html")), "dump.sql"));
    EXPECT_TRUE(contains(readFile(path("tls/index.html")), "server.pem"));
}

TEST_F(AuditTest, TheWindowAsksBeforeTheFirstRunOnATree) {
    engine.auditBeforeFirstRun = true;
    writeFile("a.txt", "a");
    writeFile(".env", "SECRET=1\n");
    host.answers = {Answer::Cancel};
    go();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_TRUE(contains(host.questions[0], "Before publishing: 1 thing in this folder should not be on the web"))
        << host.questions[0];
    EXPECT_TRUE(contains(host.questions[0], ".env: environment file")) << host.questions[0];
    EXPECT_FALSE(fs::exists(path("index.html")));
    EXPECT_EQ(engine.statusLine(), "Cancelled");

    host.answers = {Answer::Yes};
    go();
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_TRUE(fs::exists(path("index.html")));
    // Asked once: the tree has been indexed since.
    go();
    EXPECT_EQ(host.questions.size(), 2u);

    // A tree indexed before (it has a state) is not asked about, nor one with nothing to say,
    // by a window opened anew.
    auto newWindowRuns = [&] {
        Engine fresh(host);
        fresh.auditBeforeFirstRun = true;
        fresh.today = engine.today;
        fresh.setCurrentFolder(root);
        fresh.cmdGo_Click();
    };
    newWindowRuns();
    EXPECT_EQ(host.questions.size(), 2u);
    fs::remove(PageStateFile(fs::canonical(root).string()));
    fs::remove(path(".env"));
    newWindowRuns();
    EXPECT_EQ(host.questions.size(), 2u);
}

}  // namespace
}  // namespace tabulo::test
