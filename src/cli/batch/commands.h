#pragma once

#include <string>
#include <vector>

namespace tavrel::batch {

// The three commands of tavrel-batch, each with the arguments after its
// name; each returns the exit status.
int submit(const std::vector<std::string>& args);
int status(const std::vector<std::string>& args);
int merge(const std::vector<std::string>& args);

// Prints "tavrel-batch: PROBLEM" and the usage on standard error; returns 2.
int usage_error(const std::string& problem);

}  // namespace tavrel::batch
