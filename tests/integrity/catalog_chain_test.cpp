/*
 * Holds the registered chain of integrity checks against a frozen table, FORMAT_OUTCOMES, which
 * names the link expected for each extension key. The chain is asked directly through each link's
 * applies, while blocked keys, which it never sees, go through the whole engine. Both directions
 * are covered: table keys must reach their link, and keys listed by links must be in the catalog.
 */
#include "integrity/integrity.h"

#include "core/format_catalog.h"
#include "support/format_outcomes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The link of the registered chain that answers for `key`: the first that
// applies.
std::string_view answering_link(std::string_view key, const tavrel::Availability& flags)
{
    const auto chain = tavrel::integrity_checks();
    const auto link = std::find_if(chain.begin(), chain.end(),
                                   [&](const tavrel::IntegrityCheck& c) { return c.applies(key, flags); });
    return link == chain.end() ? "" : link->name;
}

// Switches off one named flag and leaves the other on. "toml" gives {true, false}; a name that is
// neither leaves both on.
tavrel::Availability without(std::string_view flag)
{
    return {flag != "docx", flag != "toml"};
}

TEST(CatalogChain, EachKeyIsAnsweredByItsFrozenLink)
{
    TempDir dir;
    for (const FormatOutcome& expected : FORMAT_OUTCOMES) {
        if (expected.check == "blocked") {
            // Refused before the chain is asked.
            const auto report = tavrel::run_integrity_engine(dir.write("x." + std::string(expected.key), "MZ"));
            EXPECT_EQ(*report.find("Scan:Status"), "BLOCKED ⚠️") << expected.key;
            continue;
        }
        EXPECT_EQ(answering_link(expected.key, {}), expected.check) << '"' << expected.key << '"';
        // A key that depends on a flag must lose its answer when that flag is off, with no later
        // link stepping in. A key without one is tried with docx off and must keep its link.
        EXPECT_EQ(answering_link(expected.key, without(expected.flag.empty() ? "docx" : expected.flag)),
                  expected.flag.empty() ? expected.check : "")
            << '"' << expected.key << '"';
    }
}

TEST(CatalogChain, NothingElseIsBlocked)
{
    TempDir dir;
    for (const FormatOutcome& expected : FORMAT_OUTCOMES) {
        if (expected.check == "blocked" || expected.check == "media")
            continue;  // media keys would reach MediaInfo; blocked ones are above
        const auto report = tavrel::run_integrity_engine(dir.write("x." + std::string(expected.key), "MZ"));
        EXPECT_NE(*report.find("Scan:Status"), "BLOCKED ⚠️") << expected.key;
    }
}

TEST(CatalogChain, EveryKeyTheChainListsIsInTheCatalog)
{
    for (const tavrel::IntegrityCheck& link : tavrel::integrity_checks())
        for (std::string_view key : link.extensions)
            EXPECT_NE(tavrel::find_format(key), nullptr) << link.name << ": " << key;
}

}  // namespace
