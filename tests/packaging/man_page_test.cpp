/*
 * Checks the generated manual page against the program. readManPage walks the roff source once,
 * tracking the current .SH section and .SS subsection, and collects the section names, the options
 * shown in bold on item heading lines, and the exit statuses listed under the exit-status
 * subsection. Each test skips when no page was built. It then compares one of those collections
 * with the option table, with a fixed set of statuses, or with the sections that must be kept.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct ManPage {
    // The .SH headings in page order, with their quotes removed, so that `.SH "SEE ALSO"` is
    // stored as SEE ALSO.
    std::vector<std::string> sections;
    // The options named in the headings of the option list, "--album" and so on.
    std::set<std::string> listedOptions;
    // The headings of the list under "Exit status:", "0" and so on.
    std::set<std::string> exitStatuses;
};

// Reads a page as help2man writes it: an option list is a run of `.TP` or `.HP` items whose
// heading line names the options in bold (\fB\-\-album\fR DIR).
ManPage readManPage(const std::string& path) {
    std::ifstream in(path);
    ManPage page;
    // Captures a bold run that starts with one or more escaped hyphens, so \fB\-\-album\fR yields
    // \-\-album.
    const std::regex bold(R"(\\fB((?:\\-)+[A-Za-z0-9\\-]+)\\fR)");
    std::string line;
    std::string section;
    std::string subsection;
    // True only on the single line that follows a .TP or .HP, which is that item's heading line.
    bool heading = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            section.erase(std::remove(section.begin(), section.end(), '"'), section.end());
            page.sections.push_back(section);
            subsection.clear();
            continue;
        }
        if (line.rfind(".SS ", 0) == 0) {
            // Unlike section names, subsections keep their quotes, which is why the exit-status
            // check below compares against the quoted text.
            subsection = line.substr(4);
            continue;
        }
        // This is tested before the .TP check and before heading is reset, so the heading line
        // itself, such as 130, is what gets recorded.
        if (heading && subsection == "\"Exit status:\"")
            page.exitStatuses.insert(line);
        if (line == ".TP" || line == ".HP") {
            heading = true;
            continue;
        }
        if (heading && (section == "DESCRIPTION" || section == "OPTIONS")) {
            for (std::sregex_iterator it(line.begin(), line.end(), bold), end; it != end; ++it) {
                std::string name = (*it)[1];
                // Turns each escaped hyphen into a plain one, so \-\-album becomes --album and can
                // be compared with the option table's names.
                for (std::size_t at; (at = name.find("\\-")) != std::string::npos;)
                    name.replace(at, 2, "-");
                page.listedOptions.insert(name);
            }
        }
        heading = false;
    }
    return page;
}

TEST(ManPage, ListsExactlyTheOptionTable) {
    std::ifstream probe(OMBREL_MAN_PAGE);
    if (!probe)
        GTEST_SKIP() << "no manual page at " << OMBREL_MAN_PAGE
                     << " (made where help2man is installed, in builds without sanitizers)";
    const ManPage page = readManPage(OMBREL_MAN_PAGE);
    const std::vector<std::string> names = ombrel::cli::optionNames();
    // The check runs both ways, so an option missing from the page and an option the page lists
    // beyond the table each fail.
    const std::set<std::string> table(names.begin(), names.end());
    for (const std::string& name : table)
        EXPECT_TRUE(page.listedOptions.count(name)) << name << " is missing from the page";
    for (const std::string& name : page.listedOptions)
        EXPECT_TRUE(table.count(name)) << name << " is on the page but not in the option table";
}

// A script's author looks up what a status means on the page.
TEST(ManPage, ListsEveryExitStatus) {
    std::ifstream probe(OMBREL_MAN_PAGE);
    if (!probe)
        GTEST_SKIP() << "no manual page at " << OMBREL_MAN_PAGE
                     << " (made where help2man is installed, in builds without sanitizers)";
    const ManPage page = readManPage(OMBREL_MAN_PAGE);
    EXPECT_EQ(page.exitStatuses, (std::set<std::string>{"0", "1", "2", "130", "143"}));
}

TEST(ManPage, KeepsTheHandWrittenSections) {
    std::ifstream probe(OMBREL_MAN_PAGE);
    if (!probe)
        GTEST_SKIP() << "no manual page at " << OMBREL_MAN_PAGE
                     << " (made where help2man is installed, in builds without sanitizers)";
    const ManPage page = readManPage(OMBREL_MAN_PAGE);
    for (const char* wanted : {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES",
                               "EXAMPLES", "COPYRIGHT", "SEE ALSO"})
        EXPECT_NE(std::find(page.sections.begin(), page.sections.end(), wanted),
                  page.sections.end())
            << wanted;
}

} // namespace
