#pragma once

namespace tavrel {

// Whether the document reader and the TOML parser can be used. Settled once at
// start-up and handed to the engines; where a flag is false every branch for
// that format is skipped as if the extension had not matched.
struct Availability {
    bool has_docx = true;
    bool has_toml = true;
};

}  // namespace tavrel
