#pragma once

#include "integrity/integrity.h"

#include <string>
#include <utility>

// A scan's status and its one explanation: the error message or the analysis
// (a report never holds both), "none" when it has neither.
inline std::pair<std::string, std::string> outcome(const std::string& path)
{
    const auto report = tavrel::run_integrity_engine(path);
    const auto* message = report.find("Scan:ErrorMessage");
    const auto* analysis = report.find("Analysis:Structure Matrix");
    return {*report.find("Scan:Status"), message ? *message : analysis ? *analysis : "none"};
}
