#pragma once

#include "support/temp_dir.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

// Puts LC_NUMERIC under a German locale (decimal comma) for the life of the
// object, compiled into a folder of the test's own so the machine needs no
// generated locales. `active()` is false when localedef is missing.
class GermanNumericLocale {
public:
    GermanNumericLocale()
    {
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + dir_.path("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        ::setenv("LOCPATH", dir_.root().c_str(), 1);
        before_ = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            return;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        active_ = std::string(probe) == "1,5";  // the locale is really in force
    }
    ~GermanNumericLocale()
    {
        if (!before_.empty())
            std::setlocale(LC_NUMERIC, before_.c_str());
        ::unsetenv("LOCPATH");
    }
    GermanNumericLocale(const GermanNumericLocale&) = delete;
    GermanNumericLocale& operator=(const GermanNumericLocale&) = delete;

    bool active() const { return active_; }

private:
    TempDir dir_;
    std::string before_;
    bool active_ = false;
};
