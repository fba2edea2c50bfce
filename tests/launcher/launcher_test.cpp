// The real launcher binary, copied into a fresh folder beside whichever module
// a test puts there, the way the build places it beside the viewer module.

#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct Ended {
    int status;
    std::string out;
    std::string err;
};

class Launcher : public ::testing::Test {
protected:
    TempDir dir;
    std::string launcher = dir.path("tavrel-viewer");

    void SetUp() override { std::filesystem::copy_file(TAVREL_LAUNCHER, launcher); }

    void put_module(const char* built_file)
    {
        std::filesystem::copy_file(built_file, dir.path("libtavrel-viewer-module.so"));
    }

    Ended launch(const QStringList& args)
    {
        QProcess process;
        // Marked as a start after an installation: should a component be
        // missing on this machine, the launcher fails instead of installing.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVREL_BOOTSTRAP_RESTARTED", "1");
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(launcher), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
};

TEST_F(Launcher, RunsTheModuleWithTheArgumentsAndFlagsAndReturnsItsStatus)
{
    put_module(TAVREL_FAKE_MODULE);
    const Ended run = launch({"first", "two words", ""});
    EXPECT_EQ(run.status, 42);
    EXPECT_EQ(run.err, "");
    // Past the check both optional readers load, and the mark is gone.
    EXPECT_EQ(run.out, "argc=4\n"
                       "argv[0]=" + launcher + "\n"
                       "argv[1]=first\n"
                       "argv[2]=two words\n"
                       "argv[3]=\n"
                       "has_docx=1\n"
                       "has_toml=1\n"
                       "mark=(unset)\n");
}

TEST_F(Launcher, ModuleThatCannotRunEndsWithOneClearLine)
{
    struct Case {
        const char* module;  // nullptr: no module beside the launcher
        std::string message;
    };
    const Case cases[] = {
        {nullptr, "tavrel-viewer: cannot load the viewer module: " + dir.root() +
                      "/libtavrel-viewer-module.so: cannot open shared object file: No such "
                      "file or directory\n"},
        {TAVREL_MODULE_WITHOUT_ENTRY,
         "tavrel-viewer: the viewer module has no entry point: " + dir.root() +
             "/libtavrel-viewer-module.so: undefined symbol: tavrel_viewer_main\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.module)
            put_module(c.module);
        const Ended run = launch({});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
}

// Installed, the launcher lies in bin/ and the module in lib/tavrel/.
TEST_F(Launcher, FindsTheModuleInThePrivateLibraryFolderOfAnInstall)
{
    std::filesystem::create_directories(dir.path("usr/bin"));
    std::filesystem::create_directories(dir.path("usr/lib/tavrel"));
    launcher = dir.path("usr/bin/tavrel-viewer");
    std::filesystem::copy_file(TAVREL_LAUNCHER, launcher);
    std::filesystem::copy_file(TAVREL_FAKE_MODULE, dir.path("usr/lib/tavrel/libtavrel-viewer-module.so"));
    const Ended run = launch({"x"});
    EXPECT_EQ(run.status, 42);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("argv[1]=x\n"), std::string::npos) << run.out;
}

// --help and --version are answered before the check and never reach the
// module (none lies beside the launcher here); after "--" they are names.
TEST_F(Launcher, HelpAndVersionAreItsOwnOptions)
{
    const Ended version = launch({"-style", "fusion", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavrel-viewer " TAVREL_VERSION "\n");
    EXPECT_EQ(version.err, "");
    const Ended help = launch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: tavrel-viewer [QT-OPTION...] [--] [FILE...]\n", 0), 0u)
        << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    put_module(TAVREL_FAKE_MODULE);
    const Ended name = launch({"--", "--help"});
    EXPECT_EQ(name.status, 42);
    EXPECT_NE(name.out.find("argv[2]=--help\n"), std::string::npos) << name.out;
}

TEST_F(Launcher, LinksNoneOfTheComponents)
{
    QProcess ldd;
    ldd.start("ldd", {QString::fromStdString(launcher)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const std::string libraries = ldd.readAllStandardOutput().toStdString();
    ASSERT_NE(libraries.find("libc.so.6"), std::string::npos) << libraries;
    for (const char* component :
         {"Qt6", "exiv2", "mediainfo", "poppler", "libzip", "pugixml", "tomlplusplus"})
        EXPECT_EQ(libraries.find(component), std::string::npos) << libraries;
}

}  // namespace
