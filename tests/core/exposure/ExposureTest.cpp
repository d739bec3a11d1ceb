#include <sys/stat.h>

#include <gtest/gtest.h>

#include "exposure/Exposure.h"

namespace tabulo {
namespace {

std::string secretOf(std::string_view name, std::string_view parent = "") {
    auto rule = SecretByName(name, parent);
    return rule ? rule->what : "";
}

TEST(ExposureTest, SecretsByTheirNames) {
    // Named so by the tools that make them, whatever the case the copy got.
    for (const char* name : {"id_rsa", "ID_RSA", "id_ed25519", ".env", ".env.production", ".htpasswd",
                             "backup.sql", "site.SQL.gz", "data.sqlite", "app.sqlite3", "vault.kdbx",
                             "cert.p12", "key.ppk", "prod.tfstate", ".git-credentials", ".pgpass"})
        EXPECT_FALSE(secretOf(name).empty()) << name;
    // Public halves, templates without values, and names that only look alike.
    for (const char* name : {"id_rsa.pub", ".env.example", ".env.sample", ".environment", "sql",
                             ".sql", "my.sql.txt", "kdbx.txt", "README", "index.html", "Thumbs.db",
                             "credentials", "config"})
        EXPECT_EQ(secretOf(name), "") << name;
    // A cloud tool's files by the folder they are in.
    EXPECT_EQ(secretOf("credentials", ".aws"), "cloud credentials");
    EXPECT_EQ(secretOf("config.json", ".docker"), "registry credentials");
    EXPECT_EQ(secretOf("config.json", "docs"), "");
}

TEST(ExposureTest, KeysByTheirFirstBytes) {
    for (const char* head : {"-----BEGIN RSA PRIVATE KEY-----\nMIIE",
                             "-----BEGIN PRIVATE KEY-----\r\n",
                             "-----BEGIN ENCRYPTED PRIVATE KEY-----\n",
                             "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn",
                             "-----BEGIN EC PRIVATE KEY-----",
                             "-----BEGIN PGP PRIVATE KEY BLOCK-----\n",
                             "\xEF\xBB\xBF\n\n-----BEGIN PRIVATE KEY-----\n",
                             "PuTTY-User-Key-File-3: ssh-ed25519\n",
                             // a bundle: the certificate, then its key
                             "-----BEGIN CERTIFICATE-----\nMIID\n-----END CERTIFICATE-----\n"
                             "-----BEGIN RSA PRIVATE KEY-----\n"})
        EXPECT_TRUE(LooksLikePrivateKey(head)) << head;
    for (const char* head : {"-----BEGIN CERTIFICATE-----\nMIID", "-----BEGIN PUBLIC KEY-----\n",
                             "-----BEGIN PGP PUBLIC KEY BLOCK-----\n", "ssh-rsa AAAAB3Nza",
                             "x -----BEGIN PRIVATE KEY-----",
                             "-----BEGIN CERTIFICATE-----\nsee PRIVATE KEY docs\n", ""})
        EXPECT_FALSE(LooksLikePrivateKey(head)) << head;
    // Only names keys are kept under are opened: a run reads few files for this.
    for (const char* name : {"server.pem", "tls.KEY", "deploy.priv", "signing.asc", "id_deploy"})
        EXPECT_TRUE(MayHoldKey(name)) << name;
    for (const char* name : {"notes.txt", "photo.jpg", "pem", "key", "monkey"})
        EXPECT_FALSE(MayHoldKey(name)) << name;
}

TEST(ExposureTest, RepositoriesLeftoversAndRunnableUploads) {
    for (const char* name : {".git", ".GIT", ".svn", ".hg", ".bzr", "CVS", "_darcs"})
        EXPECT_TRUE(VersionControlFolder(name)) << name;
    // "cvs" is also a word people name folders with.
    for (const char* name : {"cvs", "git", ".github", ".gitlab"})
        EXPECT_FALSE(VersionControlFolder(name)) << name;

    for (const char* name : {"notes.txt~", ".config.php.swp", "db.php.bak", "a.orig", "#draft#", ".DS_Store"})
        EXPECT_TRUE(Leftover(name)) << name;
    for (const char* name : {"~", ".bak", "#", "##", "backup", "swp.txt"})
        EXPECT_FALSE(Leftover(name)) << name;

    EXPECT_TRUE(RunnableUpload("shell.php", 0644));
    EXPECT_TRUE(RunnableUpload("shell.PHTML", 0644));
    EXPECT_TRUE(RunnableUpload(".htaccess", 0644));
    EXPECT_TRUE(RunnableUpload("photo.jpg", 0755));  // an execute bit is enough
    EXPECT_FALSE(RunnableUpload("photo.jpg", 0644));
    EXPECT_FALSE(RunnableUpload("php", 0644));

    EXPECT_TRUE(IsSerious(Exposure::Secret));
    EXPECT_TRUE(IsSerious(Exposure::VersionControl));
    EXPECT_FALSE(IsSerious(Exposure::Leftover));
    EXPECT_FALSE(IsSerious(Exposure::LinkOut));
}

}  // namespace
}  // namespace tabulo
