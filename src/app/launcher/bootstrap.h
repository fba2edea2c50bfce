#pragma once

// The component check that runs before anything of the viewer is loaded. It
// lives in the launcher, which links none of the components, so that a missing
// library can still be reported and installed instead of failing the start.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tavrel {

// One outside component: the package that provides it and the libraries that
// must all load for it to count as present.
struct Component {
    std::string package;
    std::vector<std::string> sonames;
};

// The two optional readers, probed again after the check to settle the flags.
inline constexpr const char* DOCUMENT_READER_LIBRARY = "libpugixml.so.1";
inline constexpr const char* TOML_PARSER_LIBRARY = "libtomlplusplus.so.3";

// Set on the start that follows an installation, so that a component the
// installer did not bring cannot lead to installing and restarting forever.
inline constexpr const char* RESTART_MARK = "TAVREL_BOOTSTRAP_RESTARTED";

// The seven components in probe order.
std::vector<Component> component_table();

// Whether the library loads (it is unloaded again at once, never used).
bool library_loads(const std::string& soname);

// The installer's command line: apt-get directly as root, else through sudo.
std::vector<std::string> installer_command(const std::vector<std::string>& packages,
                                           bool as_root);

// Runs a child on the same console without a shell and waits for it. Returns
// its exit status; throws std::runtime_error when it cannot be started or
// ends without one (killed by a signal).
int run_child_process(const std::vector<std::string>& command);

// This process's own arguments, argv[0] included.
std::vector<std::string> program_arguments();

// Replaces the process by a new start of the program's own file with `args`.
// Returns only on failure, with its description.
std::string restart_program(const std::vector<std::string>& args);

// Everything the check touches outside itself, so that tests can hand in a
// probe table, an installer and a restart that do nothing real.
struct BootstrapEnv {
    std::vector<Component> components;
    std::function<bool(const std::string& soname)> library_loads;
    bool as_root = false;
    std::function<int(const std::vector<std::string>& command)> run_installer;
    std::vector<std::string> args;  // handed to the new start
    std::function<std::string(const std::vector<std::string>& args)> restart;
    std::function<void(int status)> exit;
    std::ostream& out;
    std::ostream& err;
};

// Returns when every component loads. Otherwise installs the missing ones and
// starts the program again, or ends the process with status 1.
void _bootstrap(const BootstrapEnv& env);
void _bootstrap();

}  // namespace tavrel
