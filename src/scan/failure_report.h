#pragma once

#include "scan/scan_client.h"

#include <string>

namespace tavrel {

// Fills the result of a file whose worker did not finish it, from one status
// reading of the path and nothing else (the file is never opened here):
// - metadata: the File group as the engine writes it, then "System:Error" =
//   `failure` and, last as always, "System:Status" = "Engine Error";
// - integrity: "System:Readability" and "System:File Size Validation" as the
//   scan writes them once it has the size, then "Scan:Status" =
//   "ENGINE CRASH ❌" and "Scan:ErrorMessage" = `failure`;
// - preview: the status page with "No preview available: {failure}".
// A path whose status cannot be read gets neither File group nor size rows.
void fill_failure_result(ScanResult& result, const std::string& failure);

}  // namespace tavrel
