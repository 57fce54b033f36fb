// Jobs the script editor refuses, and jobs it asks about first.

#include "administrator/core/job_check.h"

#include <gtest/gtest.h>

namespace halvora::admin {
namespace {

// The braces fill ScriptJob by position, so the values must follow the order of its members. Both
// flags stay false, as no case here depends on them.
ScriptJob Job(std::string source, std::string destination, std::string log = "",
              FilterChoice filter = FilterChoice::AllFiles, std::string extensions = "") {
    return {std::move(source),    std::move(destination), false, false, std::move(log), filter,
            std::move(extensions)};
}

// A job can end in one of three ways: a refused field, a question, or None in both columns when it
// may be saved straight away.
struct CheckCase {
    const char* what;
    ScriptJob job;
    JobField refused;
    JobQuestion question;
};

TEST(JobCheck, RefusesValuesTheRuntimeWouldReadDifferently) {
    // A blank or line break directly before a slash is refused, since the runtime could take the
    // slash for the start of a new switch: "/x\n/S:/etc" would bring its own /S. "/a b/c" and "/d/
    // e" pass because the two never meet in that order. Source and destination may not end in a
    // blank either, which is why " " is refused while "" only raises a question. Overlaps are
    // compared after tidying the path and by whole folder names, so "/srv/ab" does not lie inside
    // "/srv/a".
    const CheckCase cases[] = {
        {"plain job", Job("/home/ann/My Docs", "/srv/backup/$COMPUTERNAME$/"), JobField::None,
         JobQuestion::None},
        {"blank and slash in the source", Job("/home/ann/My Docs /old", "/srv/b"), JobField::Source,
         JobQuestion::None},
        {"blank and slash in the destination", Job("/a", "/srv/b /c"), JobField::Destination,
         JobQuestion::None},
        {"blank and slash in the log", Job("/a", "/b", "/var/log /x.log"), JobField::LogFile,
         JobQuestion::None},
        {"blank and slash in the list", Job("/a", "/b", "", FilterChoice::SkipListed, "tmp /x"),
         JobField::Extensions, JobQuestion::None},
        {"a list not written is not checked", Job("/a", "/b", "", FilterChoice::AllFiles, "tmp /x"),
         JobField::None, JobQuestion::None},
        {"source ending with a blank", Job("/srv/data ", "/b"), JobField::Source,
         JobQuestion::None},
        {"destination ending with a tab", Job("/a", "/b\t"), JobField::Destination,
         JobQuestion::None},
        {"a line break in the log", Job("/a", "/b", "/x\n/S:/etc /D:/tmp"), JobField::LogFile,
         JobQuestion::None},
        {"a list may end with a blank", Job("/a", "/b", "", FilterChoice::OnlyListed, "doc "),
         JobField::None, JobQuestion::None},
        {"blanks and slashes apart are fine", Job("/a b/c", "/d/ e"), JobField::None,
         JobQuestion::None},
        {"refusal comes before questions", Job("", "/b /c"), JobField::Destination,
         JobQuestion::None},
        {"empty source", Job("", "/b"), JobField::None, JobQuestion::EmptyFolder},
        {"blank destination", Job("/a", " "), JobField::Destination, JobQuestion::None},
        {"empty destination", Job("/a", ""), JobField::None, JobQuestion::EmptyFolder},
        {"destination inside source", Job("/home/ann", "/home/ann/backup"), JobField::None,
         JobQuestion::Overlapping},
        {"same folder spelled differently", Job("/srv/data/", "/srv/./data"), JobField::None,
         JobQuestion::Overlapping},
        {"source inside destination", Job("/srv/b/x", "/srv/b"), JobField::None,
         JobQuestion::Overlapping},
        {"root as source", Job("/", "/srv/b"), JobField::None, JobQuestion::Overlapping},
        {"a name that only begins alike", Job("/srv/a", "/srv/ab"), JobField::None,
         JobQuestion::None},
    };
    for (const CheckCase& c : cases) {
        // Both results are compared in each case, so a refusal that also raised a question would
        // fail, as would a question that also named a field.
        JobCheck check = CheckJob(c.job);
        EXPECT_EQ(check.RefusedField, c.refused) << c.what;
        EXPECT_EQ(check.Question, c.question) << c.what;
    }
}

}  // namespace
}  // namespace halvora::admin
