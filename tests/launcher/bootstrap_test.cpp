/*
 * Drives the start-up component check with injected probes, installer, restart and exit, so its
 * tests install nothing and do not end the test process. The fixture's run() builds the
 * environment, calls _bootstrap and turns the way it ended into an End value, while the lambdas
 * record what they were handed for the test to compare. The restart mark is a process-wide
 * environment variable, so it is cleared around each of those tests. The remaining tests call the
 * helpers directly, with real child processes, a real restart in a forked child and real library
 * loading.
 */
#include "app/launcher/bootstrap.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using tavrel::RESTART_MARK;

namespace {

using Strings = std::vector<std::string>;

// The injected exit and restart do not return in the real program; here
// they unwind out of _bootstrap instead.
struct Exited {
    int status;
};
struct Restarted {
    Strings args;
};

// Remembers what had been flushed, so a test can see what the console showed
// at the moment the installer started.
class FlushRecordingBuf : public std::stringbuf {
public:
    // The whole text as of the latest flush; anything written after it is missing here although
    // str() has it.
    std::string flushed;

protected:
    // Flushing the stream ends up here. The result 0 means success; -1 would set badbit on the
    // stream.
    int sync() override
    {
        flushed = str();
        return 0;
    }
};

class Bootstrap : public ::testing::Test {
protected:
    // A mark left in the environment would make the next test look like a start after an
    // installation.
    void SetUp() override { ::unsetenv(RESTART_MARK); }
    void TearDown() override { ::unsetenv(RESTART_MARK); }

    enum class End { Returned, Exited, Restarted };

    // Runs the check over the real component table with the injected parts.
    End run()
    {
        // Built anew on each run, so a test may change the fixture's fields between two calls.
        const tavrel::BootstrapEnv env{
            .components = tavrel::component_table(),
            .library_loads =
                [this](const std::string& soname) {
                    // Recorded before the answer, so absent libraries appear in the sequence too.
                    probed.push_back(soname);
                    return !absent.contains(soname);
                },
            .as_root = as_root,
            .run_installer =
                [this](const Strings& command) {
                    installer_calls.push_back(command);
                    // Taken before the installer is called, since an injected installer may throw.
                    // It reads the flushed copy, not str(), so a line still waiting in the buffer
                    // would show up as missing.
                    shown_at_install = out_buf.flushed;
                    return installer(command);
                },
            .args = args,
            .restart =
                [this](const Strings& restart_args) -> std::string {
                    // Read at the moment of the call, because a failed restart is expected to
                    // leave the mark unset by the time run() returns.
                    const char* mark = std::getenv(RESTART_MARK);
                    marked_at_restart = mark && std::string(mark) == "1";
                    // A returned text means the restart failed. Success has no return value to
                    // give, so it is played by the throw.
                    if (!restart_error.empty())
                        return restart_error;
                    throw Restarted{restart_args};
                },
            .exit = [](int status) { throw Exited{status}; },
            .out = out,
            .err = err,
        };
        // Neither thrown type derives from std::exception, so a handler for that class inside the
        // check would let them pass through to here.
        try {
            tavrel::_bootstrap(env);
        } catch (const Exited& e) {
            exit_status = e.status;
            return End::Exited;
        } catch (const Restarted& r) {
            restarted_with = r.args;
            return End::Restarted;
        }
        return End::Returned;
    }

    // The sonames of all components joined in table order, which is the sequence the probes are
    // expected to follow.
    static Strings all_sonames()
    {
        Strings sonames;
        for (const tavrel::Component& c : tavrel::component_table())
            sonames.insert(sonames.end(), c.sonames.begin(), c.sonames.end());
        return sonames;
    }

    // Injected parts and what they saw.
    std::set<std::string> absent;
    bool as_root = true;
    std::function<int(const Strings&)> installer = [](const Strings&) { return 0; };
    // Empty lets the restart succeed; other text is handed back as its error.
    std::string restart_error;
    // The argument with a space and the empty one would reveal any splitting, joining or dropping
    // on the way to the restart.
    Strings args{"/opt/tavrel/tavrel-viewer", "-style", "fusion", "two words", ""};

    // Grows over successive runs, so a test that calls run() in a loop has to clear it first.
    Strings probed;
    std::vector<Strings> installer_calls;
    std::string shown_at_install;
    bool marked_at_restart = false;
    Strings restarted_with;
    // Stays -1 unless the injected exit was called.
    int exit_status = -1;

    // Declared before the stream that points to it: members are destroyed in reverse order, so the
    // buffer outlives the stream.
    FlushRecordingBuf out_buf;
    std::ostream out{&out_buf};
    std::ostringstream err;
};

TEST_F(Bootstrap, AllPresentPrintsNothingStartsNoChildAndDropsTheMark)
{
    for (const bool after_restart : {false, true}) {
        SCOPED_TRACE(after_restart);
        probed.clear();
        if (after_restart)
            ::setenv(RESTART_MARK, "1", 1);
        EXPECT_EQ(run(), End::Returned);
        EXPECT_EQ(out_buf.str(), "");
        EXPECT_EQ(err.str(), "");
        EXPECT_TRUE(installer_calls.empty());
        EXPECT_EQ(probed, all_sonames());
        // Holds in both passes, so what the program starts later does not inherit the mark.
        EXPECT_EQ(std::getenv(RESTART_MARK), nullptr);
    }
}

TEST_F(Bootstrap, MissingComponentsAreInstalledInProbeOrderThenTheProgramStartsAgain)
{
    struct Case {
        std::set<std::string> absent;
        Strings packages;
        std::string line;
    };
    const Strings sonames = all_sonames();
    const std::set<std::string> every_soname(sonames.begin(), sonames.end());
    const Case cases[] = {
        {{"libzip.so.4"}, {"libzip4"}, "[Bootstrap] Installing: ['libzip4']\n"},
        // The set is unordered on purpose: the line follows the probe order.
        {{"libtomlplusplus.so.3", "libexiv2.so.27", "libQt6MultimediaWidgets.so.6"},
         {"libqt6multimediawidgets6", "libexiv2-27", "libtomlplusplus3"},
         "[Bootstrap] Installing: ['libqt6multimediawidgets6', 'libexiv2-27', "
         "'libtomlplusplus3']\n"},
        // Two of Qt's three libraries gone still name the one package once.
        {{"libQt6Widgets.so.6", "libQt6Multimedia.so.6", "libpugixml.so.1"},
         {"libqt6multimediawidgets6", "libpugixml1v5"},
         "[Bootstrap] Installing: ['libqt6multimediawidgets6', 'libpugixml1v5']\n"},
        {every_soname,
         {"libqt6multimediawidgets6", "libexiv2-27", "libmediainfo0v5", "libpoppler126",
          "libzip4", "libpugixml1v5", "libtomlplusplus3"},
         "[Bootstrap] Installing: ['libqt6multimediawidgets6', 'libexiv2-27', "
         "'libmediainfo0v5', 'libpoppler126', 'libzip4', 'libpugixml1v5', "
         "'libtomlplusplus3']\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        absent = c.absent;
        probed.clear();
        installer_calls.clear();
        out_buf.str("");
        // Emptying the buffer's text leaves the flushed copy as it was, so it is reset separately.
        out_buf.flushed.clear();
        ::unsetenv(RESTART_MARK);  // left by the previous case's restart

        EXPECT_EQ(run(), End::Restarted);
        EXPECT_EQ(probed, all_sonames());  // every probe runs
        EXPECT_EQ(out_buf.str(), c.line);
        EXPECT_EQ(shown_at_install, c.line);  // on the console before the installer
        // There is no sudo in front because as_root keeps its default of true.
        Strings command{"apt-get", "install"};
        command.insert(command.end(), c.packages.begin(), c.packages.end());
        // One call carries all packages; a call per package would fail here.
        EXPECT_EQ(installer_calls, std::vector<Strings>{command});
        EXPECT_EQ(restarted_with, args);
        EXPECT_TRUE(marked_at_restart);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(InstallerCommand, GoesThroughSudoUnlessRoot)
{
    const Strings packages{"libzip4", "libpugixml1v5"};
    EXPECT_EQ(tavrel::installer_command(packages, true),
              (Strings{"apt-get", "install", "libzip4", "libpugixml1v5"}));
    EXPECT_EQ(tavrel::installer_command(packages, false),
              (Strings{"sudo", "apt-get", "install", "libzip4", "libpugixml1v5"}));
}

TEST_F(Bootstrap, FailedInstallerOrRestartEndsWithTheCriticalLineAndStatusOne)
{
    struct Case {
        const char* name;
        bool as_root;
        std::function<int(const Strings&)> installer;
        std::string restart_error;
        std::string error_line;
    };
    // The installer's own status is visible in the message alone: 100 in the first case still ends
    // the program with 1.
    const Case cases[] = {
        {"non-zero status", true, [](const Strings&) { return 100; }, "",
         "[Critical] Bootstrap failed: command \"apt-get install libzip4\" ended with exit "
         "status 100\n"},
        {"non-zero status through sudo", false, [](const Strings&) { return 1; }, "",
         "[Critical] Bootstrap failed: command \"sudo apt-get install libzip4\" ended with "
         "exit status 1\n"},
        {"cannot start", false,
         [](const Strings&) -> int {
             throw std::runtime_error("cannot start sudo: No such file or directory");
         },
         "", "[Critical] Bootstrap failed: cannot start sudo: No such file or directory\n"},
        {"restart fails", true, [](const Strings&) { return 0; },
         "cannot start the program again: Permission denied",
         "[Critical] Bootstrap failed: cannot start the program again: Permission denied\n"},
    };
    absent = {"libzip.so.4"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        as_root = c.as_root;
        installer = c.installer;
        restart_error = c.restart_error;
        installer_calls.clear();
        // Reset so that a 1 from the previous case cannot pass for this one.
        exit_status = -1;
        out_buf.str("");
        err.str("");

        EXPECT_EQ(run(), End::Exited);
        EXPECT_EQ(exit_status, 1);
        EXPECT_EQ(installer_calls.size(), 1u);
        EXPECT_EQ(out_buf.str(), "[Bootstrap] Installing: ['libzip4']\n");
        EXPECT_EQ(err.str(), c.error_line);
        // In the last case the mark had already been set for the restart and must be taken back
        // when that fails. This also lets the next case begin unmarked.
        EXPECT_EQ(std::getenv(RESTART_MARK), nullptr);
    }
}

TEST_F(Bootstrap, RestartedStartThatStillMissesAComponentFailsWithoutInstallingAgain)
{
    ::setenv(RESTART_MARK, "1", 1);
    // With the mark set, a missing library ends the program instead of starting another round of
    // install and restart. The message names the packages, not these sonames.
    absent = {"libmediainfo.so.0", "libzip.so.4"};
    EXPECT_EQ(run(), End::Exited);
    EXPECT_EQ(exit_status, 1);
    EXPECT_TRUE(installer_calls.empty());
    EXPECT_EQ(out_buf.str(), "");
    EXPECT_EQ(err.str(),
              "[Critical] Bootstrap failed: still missing after installation: "
              "libmediainfo0v5, libzip4\n");
    EXPECT_EQ(std::getenv(RESTART_MARK), nullptr);
}

TEST(RunChildProcess, ReportsTheExitStatusAndFailsWhenThereIsNone)
{
    struct Case {
        Strings command;
        int status;
    };
    // In the last command the second "sh" becomes $0, so "a b;*" is $1 and the empty string is $2.
    const Case cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "exit 3"}, 3},
        // Arguments reach the child as they are, with no shell in between.
        {{"sh", "-c", "test \"$1\" = 'a b;*' && test \"$2\" = ''", "sh", "a b;*", ""}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrel::run_child_process(c.command), c.status) << c.command.back();

    // Turns the exception into its text; a command that unexpectedly succeeds gives "no failure",
    // which matches neither expectation.
    const auto failure = [](const Strings& command) {
        try {
            tavrel::run_child_process(command);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure({"tavrel-no-such-installer"}),
              "cannot start tavrel-no-such-installer: No such file or directory");
    // The shell expands $$ to its own process id and kills itself, so it ends by a signal and has
    // no exit status to report.
    EXPECT_EQ(failure({"sh", "-c", "kill -9 $$"}),
              "command \"sh -c kill -9 $$\" was ended by signal 9");
}

TEST(ProgramArguments, AreThisProcessesArgv)
{
    // The test runner passes gtest flags, which InitGoogleTest keeps a copy of.
    EXPECT_EQ(tavrel::program_arguments(), ::testing::internal::GetArgvs());
}

TEST(RestartProgram, StartsThisProgramsOwnFileAgainWithTheGivenArguments)
{
    // An empty list comes back as an error text, so this call can be made in the test process
    // itself.
    EXPECT_EQ(tavrel::restart_program({}),
              "cannot start the program again: its arguments are unknown");

    // The new start is this test program, asked to list this very test.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // A successful restart replaces the running process, so it is tried in a child whose standard
    // output goes into the pipe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        // The first argument names no real program, so the start works only if the file is found
        // some other way. Should the call return, _exit(99) ends the child at once and the status
        // check below fails.
        tavrel::restart_program({"renamed-argv0", "--gtest_list_tests",
                                 "--gtest_filter=RestartProgram.*"});
        ::_exit(99);
    }
    ::close(pipe_ends[1]);
    std::string listing;
    char chunk[4096];
    // Ends at 0, when no write end is open any more; that is why the parent closed its own copy
    // first.
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        listing.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    // Waiting comes after reading, since a child blocked on a full pipe would never end.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(listing,
              "RestartProgram.\n  StartsThisProgramsOwnFileAgainWithTheGivenArguments\n");
}

TEST(LibraryLoads, TellsPresentFromAbsentLibraries)
{
    EXPECT_TRUE(tavrel::library_loads("libc.so.6"));
    EXPECT_FALSE(tavrel::library_loads("libtavrel-no-such-library.so.0"));
}

}  // namespace
